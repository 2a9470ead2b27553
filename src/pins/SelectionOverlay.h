#pragma once

// The selection overlay: the prompt at the top of every screen, and an
// outline around the element under the pointer with its name above it. It
// is made of small windows that cover only what they draw (never the
// element itself, so the element under the pointer stays the one that is
// looked up), and none of them takes input (an empty input shape), so every
// click reaches what is underneath.

#include "pins/PinCoordinator.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace quorva {

// One piece of the overlay: a filled box with an optional line of plain text.
class SelectionOverlayPiece final : public QWidget {
    Q_OBJECT
public:
    SelectionOverlayPiece(QColor fill, QString text = {});
    void setText(const QString& text);
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QString text_;
};

class SelectionOverlay final : public PinOverlay {
public:
    static constexpr int kOutline = 3;
    static const QColor& accent();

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
