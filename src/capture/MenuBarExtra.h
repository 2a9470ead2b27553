#pragma once

#include "capture/MenuBarModel.h"

#include <QIcon>
#include <QObject>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace quorva {

// The tray icon and its menu. Reads only what it is given and asks its
// owner, through signals, to act. Main thread only.
class MenuBarExtra : public QObject {
    Q_OBJECT

public:
    explicit MenuBarExtra(QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // Redraws the menu and the icon when something they show changed.
    void setInputs(const MenuBarInputs& inputs);
    // Shows the tray icon when the desktop has a tray.
    void show();

    QMenu* menu() const { return menu_.get(); }
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    const std::vector<MenuBarItem>& items() const { return items_; }
    const MenuBarLabel& label() const { return label_; }

    // The icon for a label (drawn here, no asset files needed).
    static QIcon iconFor(const MenuBarLabel& label);

signals:
    void toggleRecordingRequested();
    void openLibraryRequested();
    void openPinsRequested();
    // Sent after the quit flag is set; the owner ends the application.
    void quitRequested();

private:
    void rebuildMenu();
    void updateMenu();
    void run(MenuBarItem::Action action);

    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::vector<MenuBarItem> items_;
    MenuBarLabel label_;
    bool hasInputs_ = false;
};

} // namespace quorva
