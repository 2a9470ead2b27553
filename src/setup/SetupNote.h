#pragma once

// A bordered note row: a symbol, then a bold lead and the rest of the
// sentence, in one tint on a light fill.

#include <QColor>
#include <QWidget>

namespace quorva {

class SetupNote : public QWidget {
public:
    SetupNote(const QString& symbol, const QString& lead, const QString& text, QColor tint, QColor fill,
              QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor tint_, fill_;
};

} // namespace quorva
