#pragma once

// One row of the sidebar's collection list (a symbol, a name, a count) and
// the rounded highlight every sidebar row wears. A row that takes drops
// accepts only the application's own guide drags, naming guides of the library.

#include <QAbstractButton>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "model/Uuid.h"

namespace quorva {

// Paints the sidebar row highlight: solid when current or pressed, lighter on hover.
void paintSidebarRowHighlight(QPainter& p, const QRectF& rect, bool isCurrent, bool pressed, bool hovering);

class FolderRow : public QAbstractButton {
    Q_OBJECT
public:
    FolderRow(QString name, QString symbol, QWidget* parent = nullptr);

    void setCount(std::optional<long long> count);
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }
    void setMuted(bool muted);
    // Accept drops: `library` gives the guides that may be dropped, `drop`
    // takes the dropped ones in their order.
    void acceptGuides(std::function<std::set<Uuid>()> library, std::function<void(std::vector<Uuid>)> drop);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString symbol_;
    std::optional<long long> count_;
    bool current_ = false;
    bool muted_ = false;
    bool hovering_ = false;
    std::function<std::set<Uuid>()> library_;
    std::function<void(std::vector<Uuid>)> drop_;
};

} // namespace quorva
