#pragma once

// The guide table: the header with the sort button above a list of one row
// per visible recording (thumbnail, application icon, title with the pin
// badge, summary line, date, status pill, export button and "More actions").
// Rows are painted as they scroll into view; clicks, keys, drags and menus
// go to the home model.

#include "model/SessionStore.h"

#include <QListView>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QPushButton;

namespace quorva {

class MotionTimer;

class HomeModel;
class LibraryHost;
class ThumbnailLoader;
class GuideListModel;

// The column titles and the sort button.
class HomeTableHeader : public QWidget {
    Q_OBJECT
public:
    explicit HomeTableHeader(QWidget* parent = nullptr);
    void setNewestFirst(bool newestFirst);
    QAbstractButton* sortButton() const;

signals:
    void sortToggled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* sort_ = nullptr;
    bool newestFirst_ = true;
};

class GuideTableView : public QListView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 58;

    GuideTableView(HomeModel& model, LibraryHost& host, ThumbnailLoader& thumbnails, QWidget* parent = nullptr);
    ~GuideTableView() override;

    // Shows these recordings, in this order.
    void setSessions(std::vector<SessionSummary> sessions);
    const std::vector<SessionSummary>& sessions() const;
    // The rectangle of a row in viewport coordinates (tests drive clicks with it).
    QRect rowRect(int row) const;
    // The export and "More actions" buttons of a row.
    QRect exportRect(int row) const;
    QRect moreRect(int row) const;
    // "Open" for assistive technology: the same gate as every other way.
    void openRow(int row);

signals:
    // A command changed what the window shows (checks, dialogs, folders).
    void acted();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showMenu(int row, const QPoint& globalPos);
    void startDrag(int row);

    HomeModel& model_;
    LibraryHost& host_;
    ThumbnailLoader& thumbnails_;
    GuideListModel* list_ = nullptr;
    MotionTimer* spinner_ = nullptr;
    int pressedRow_ = -1;
    QPoint pressPos_;
    bool dragging_ = false;
};

} // namespace quorva
