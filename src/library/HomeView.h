#pragma once

// The library window's home: the sidebar with the search field beside the
// guide table of the current collection (or an empty state), a status line,
// the toolbar, the rename and delete dialogs, and the settings in place of
// both columns while a settings page is open.

#include "library/HomeModel.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace quorva {

class EmptyLibraryView;
class GuideTableView;
class HomeSidebar;
class HomeTableHeader;
class LibraryHost;
class RecordButtonBase;
class ThumbnailLoader;

class HomeView : public QWidget {
    Q_OBJECT
public:
    // Makes the settings pages for the slot beside the library; `back`
    // returns to the library. None: a plain page with the way back.
    using SettingsFactory = std::function<QWidget*(QWidget* parent, std::function<void()> back)>;

    explicit HomeView(LibraryHost& host, SettingsFactory settings = {}, QWidget* parent = nullptr);
    ~HomeView() override;

    // Reads everything shown again from the host.
    void refresh();
    // Starts the screen afresh, as after the editor closes: Collections, no
    // search, newest first, no settings; the checked guides stay.
    void startAfresh();

    HomeModel& model() { return model_; }
    GuideTableView* table() const { return table_; }
    HomeSidebar* sidebar() const { return sidebar_; }
    EmptyLibraryView* emptyView() const { return empty_; }
    QLineEdit* searchField() const { return search_; }
    QLabel* statusLine() const { return status_; }
    ThumbnailLoader& thumbnails() { return *thumbnails_; }
    bool showsSettings() const;

    // The dialogs, opened by the model's state (public for tests).
    void presentRename();
    void presentDelete();

private:
    void afterAction();
    void setSidebarShown(bool shown);

    LibraryHost& host_;
    HomeModel model_;
    SettingsFactory settingsFactory_;
    std::unique_ptr<ThumbnailLoader> thumbnails_;
    QWidget* sidebarColumn_ = nullptr;
    HomeSidebar* sidebar_ = nullptr;
    QLineEdit* search_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* library_ = nullptr;
    QWidget* settings_ = nullptr;
    QStackedWidget* tableArea_ = nullptr;
    QWidget* tablePage_ = nullptr;
    HomeTableHeader* header_ = nullptr;
    GuideTableView* table_ = nullptr;
    EmptyLibraryView* empty_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* status_ = nullptr;
    RecordButtonBase* toolbarRecord_ = nullptr;
    QToolButton* sidebarToggle_ = nullptr;
    bool presenting_ = false;
};

} // namespace quorva
