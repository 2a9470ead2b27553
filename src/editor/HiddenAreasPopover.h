#pragma once

// The list of what is hidden on a step, hanging from the count badge of the
// privacy row: a bubble beside the badge with its arrow at the badge's
// leading edge, the heading "Hidden on this step" and one line per item with
// a lock (hidden by Quorva) or a struck-through eye (an area the user hid).
// A press outside closes it, as does Esc; a press on the badge itself only
// closes it (the badge's click is not replayed), so the badge toggles it.

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace quorva {

class HiddenAreasPopover : public QWidget {
    Q_OBJECT

public:
    HiddenAreasPopover(const QStringList& items, QWidget* badge);

    // Places the bubble beside the badge and shows it.
    void open();
    const QStringList& items() const { return items_; }
    // The bubble (without the arrow), in this widget.
    QRectF bubbleRect() const;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void drawIcons();

    QStringList items_;
    QPointer<QWidget> badge_;
};

// A lock for areas Quorva hid, an eye struck through for areas the user hid,
// in the secondary ink of the appearance now.
QPixmap hiddenAreaIcon(bool lock);

} // namespace quorva
