#pragma once

#include "capture/MenuBarModel.h"

#include <QIcon>
#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace quorva {

class StatusNotifierItem;

// The tray icon and its menu. Reads only what it is given and asks its
// owner, through signals, to act. Main thread only.
class MenuBarExtra : public QObject {
    Q_OBJECT

public:
    explicit MenuBarExtra(QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // Redraws the menu and the icon when something they show changed.
    void setInputs(const MenuBarInputs& inputs);
    // Shows the tray icon whenever the desktop has a tray. A D-Bus tray
    // (StatusNotifierItem) gets the icon as soon as its watcher appears,
    // however late; an XEmbed tray is looked for again every `pollMs`, so one
    // that starts later (or comes back after a restart) gets the icon too.
    void show(int pollMs = 2000);
    // Whether a tray holds the icon now (as of the last look).
    bool trayAvailable() const { return trayAvailable_; }
    // The icon as published on the session bus (null when there is no bus).
    StatusNotifierItem* statusNotifierItem() const { return sni_.get(); }
    // Replaces the look-up for a tray (tests); the default asks Qt.
    void setTrayProbe(std::function<bool()> probe) { probe_ = std::move(probe); }
    // Looks for the tray now.
    void checkTray();
    // What the menu's "Quit Quorva" does (also Ctrl+Q in every window).
    void quit() { run(MenuBarItem::Action::quit); }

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
    // A tray appeared or went away: without one, the menu's items are
    // offered elsewhere.
    void trayAvailabilityChanged(bool available);

private:
    void rebuildMenu();
    void updateMenu();
    void run(MenuBarItem::Action action);
    // Hands the menu, icon and tooltip to the icon on the session bus.
    void publishToBus();
    QString toolTip() const;

    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<StatusNotifierItem> sni_;
    std::vector<MenuBarItem> items_;
    MenuBarLabel label_;
    bool hasInputs_ = false;
    bool shown_ = false;
    bool trayAvailable_ = false;
    std::function<bool()> probe_;
    QTimer* poll_ = nullptr;
};

} // namespace quorva
