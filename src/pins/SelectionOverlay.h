#pragma once

// The selection overlay: the prompt at the top of every screen, and an
// outline around the element under the pointer with its name above it. It
// is made of small windows that cover only what they draw (never the
// element itself, so the element under the pointer stays the one that is
// looked up), and none of them takes input (an empty input shape), so every
// click reaches what is underneath.

#include "pins/PinCoordinator.h"

#include "look/MotionTimer.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace quorva {

// One piece of the overlay: a filled box with an optional line of plain
// text, and for the prompt a quieter hint after it and a spinner before it.
class SelectionOverlayPiece final : public QWidget {
    Q_OBJECT
public:
    SelectionOverlayPiece(QColor fill, QString text = {});
    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setHint(const QString& hint);
    const QString& hint() const { return hint_; }
    // A turning spinner before the text (the picked element is being read);
    // a still ring while motion is reduced.
    void setSpinning(bool on);
    bool isSpinning() const { return spinning_; }
    // The size the piece needs for its text, hint and spinner.
    QSize idealSize(int padX, int padY) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QString text_;
    QString hint_;
    bool spinning_ = false;
    MotionTimer spin_{50, this};
    int angle_ = 0;
};

class SelectionOverlay final : public PinOverlay {
public:
    static constexpr int kOutline = 3;
    static constexpr const char* kHint = "Esc to cancel";
    // The outline's and the tag's orange.
    static const QColor& accent();
    // Where the tag above an element goes: just above its outline, but never
    // above the top edge of the element's screen (`screenTop`).
    static int tagTop(const QRect& element, int tagHeight, int screenTop);

    ~SelectionOverlay() override;
    void show(const PinOverlayModel& model) override;
    void update(const PinOverlayModel& model) override;
    void hide() override;
    bool isVisible() const { return !banners_.empty(); }

private:
    void place(const PinOverlayModel& model);

    std::vector<QPointer<SelectionOverlayPiece>> banners_;
    std::vector<QPointer<SelectionOverlayPiece>> edges_;
    QPointer<SelectionOverlayPiece> label_;
};

} // namespace quorva
