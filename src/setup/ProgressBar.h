#pragma once

// A thin capsule bar: the track and, over it from the leading edge, the
// filled share (clamped to 0…1) in a colour.

#include <QColor>
#include <QWidget>

class QPainter;

namespace quorva {

class ProgressBar : public QWidget {
public:
    ProgressBar(double value, QColor color, QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return value_; }

    // The filled width for a value: none below 0, the whole width above 1.
    static double fillWidth(double width, double value);
    static void paint(QPainter& painter, const QRectF& rect, double value, const QColor& color, bool dark);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double value_;
    QColor color_;
};

} // namespace quorva
