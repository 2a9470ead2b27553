#pragma once

// The tray icon as a StatusNotifierItem on the session bus, with its menu
// served over com.canonical.dbusmenu. Desktops whose tray is a D-Bus host
// (KDE Plasma, GNOME with its tray extension, most Wayland panels) show it.
// The item follows the tray's watcher: when a watcher appears, later than
// this application or again after a panel restart, the item registers with
// it. Nothing here waits for the bus: every call to another program is sent
// without waiting, and their answers come back as signals. Main thread only.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class QDBusServiceWatcher;

namespace quorva {

namespace sni_detail {
class ItemObject;
class MenuObject;
} // namespace sni_detail

class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    // One entry of the menu.
    struct MenuEntry {
        enum class Kind { button, text, divider };
        Kind kind = Kind::button;
        QString label;
        bool enabled = true;
        bool operator==(const MenuEntry&) const = default;
    };

    // `id` names the item to the host ("quorva"), `title` is shown to people.
    StatusNotifierItem(QString id, QString title, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Publishes the item on the session bus and starts following the
    // watcher. False when there is no session bus.
    bool start();
    // Whether a watcher has taken the item (it asked, and the watcher answered).
    bool registered() const { return registered_; }
    // The bus name the item is published under (empty before start()).
    QString serviceName() const { return serviceName_; }

    void setIcon(const QImage& image);
    void setToolTip(const QString& title, const QString& text);
    void setMenu(std::vector<MenuEntry> entries);
    const std::vector<MenuEntry>& menu() const { return entries_; }

    // The object paths, for the host's calls.
    static QString itemPath();
    static QString menuPath();

signals:
    // The host took the item, or lost it (its watcher went away).
    void registeredChanged(bool registered);
    // A plain click on the icon.
    void activated();
    // The host asks for a menu at a screen point (hosts without dbusmenu).
    void contextMenuRequested(int x, int y);
    // A menu entry was chosen (its index in setMenu's list).
    void entryChosen(int index);

private:
    friend class sni_detail::ItemObject;
    friend class sni_detail::MenuObject;

    void askNameOwner();
    void registerWithWatcher();
    void setRegistered(bool value);
    void emitItemSignal(const char* name);
    void emitMenuLayoutUpdated();

    QString id_;
    QString title_;
    QString serviceName_;
    QImage icon_;
    QString toolTipTitle_;
    QString toolTipText_;
    std::vector<MenuEntry> entries_;
    unsigned revision_ = 1;
    bool started_ = false;
    bool registered_ = false;
    sni_detail::ItemObject* item_ = nullptr;
    sni_detail::MenuObject* menuObject_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
};

} // namespace quorva
