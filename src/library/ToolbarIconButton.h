#pragma once

// The small square icon buttons of the library window: no bezel, a rounded
// fill on hover and on press, a dimmed symbol when disabled.

#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace quorva {

// The fill of a toolbar icon button (none: clear) and its symbol colour.
struct ToolbarIconLook {
    std::optional<QColor> fill;
    QColor symbol;
    static ToolbarIconLook make(bool enabled, bool hovering, bool pressed);
};

class ToolbarIconButton : public QAbstractButton {
    Q_OBJECT
public:
    ToolbarIconButton(QString symbol, int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbol_;
    int size_;
    bool hovering_ = false;
};

} // namespace quorva
