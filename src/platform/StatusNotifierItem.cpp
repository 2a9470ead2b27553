#include "platform/StatusNotifierItem.h"

#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusServiceWatcher>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

#include <atomic>

namespace quorva::sni_detail {

// a(iiay): a picture as the tray hosts read it, ARGB32 in network byte order.
struct Pixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using Pixmaps = QList<Pixmap>;

// (sa(iiay)ss)
struct ToolTip {
    QString iconName;
    Pixmaps pixmaps;
    QString title;
    QString text;
};

// (ia{sv}av): a menu entry and its children, each child in a variant.
struct MenuLayout {
    int id = 0;
    QVariantMap properties;
    QVariantList children;
};

// (ia{sv})
struct MenuProperties {
    int id = 0;
    QVariantMap properties;
};
using MenuPropertiesList = QList<MenuProperties>;

} // namespace quorva::sni_detail

Q_DECLARE_METATYPE(quorva::sni_detail::Pixmap)
Q_DECLARE_METATYPE(quorva::sni_detail::ToolTip)
Q_DECLARE_METATYPE(quorva::sni_detail::MenuLayout)
Q_DECLARE_METATYPE(quorva::sni_detail::MenuProperties)

namespace quorva::sni_detail {

QDBusArgument& operator<<(QDBusArgument& a, const Pixmap& p)
{
    a.beginStructure();
    a << p.width << p.height << p.bytes;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Pixmap& p)
{
    a.beginStructure();
    a >> p.width >> p.height >> p.bytes;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const ToolTip& t)
{
    a.beginStructure();
    a << t.iconName << t.pixmaps << t.title << t.text;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ToolTip& t)
{
    a.beginStructure();
    a >> t.iconName >> t.pixmaps >> t.title >> t.text;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const MenuLayout& m)
{
    a.beginStructure();
    a << m.id << m.properties;
    a.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const QVariant& child : m.children)
        a << QDBusVariant(child);
    a.endArray();
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuLayout& m)
{
    a.beginStructure();
    a >> m.id >> m.properties;
    a.beginArray();
    while (!a.atEnd()) {
        QDBusVariant child;
        a >> child;
        m.children << child.variant();
    }
    a.endArray();
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const MenuProperties& m)
{
    a.beginStructure();
    a << m.id << m.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuProperties& m)
{
    a.beginStructure();
    a >> m.id >> m.properties;
    a.endStructure();
    return a;
}

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

void registerSniTypes()
{
    static const bool done = [] {
        qDBusRegisterMetaType<Pixmap>();
        qDBusRegisterMetaType<Pixmaps>();
        qDBusRegisterMetaType<ToolTip>();
        qDBusRegisterMetaType<MenuLayout>();
        qDBusRegisterMetaType<MenuProperties>();
        qDBusRegisterMetaType<MenuPropertiesList>();
        return true;
    }();
    (void)done;
}

Pixmaps pixmapsOf(const QImage& image)
{
    Pixmaps list;
    if (image.isNull())
        return list;
    for (int size : {22, 44}) {
        const QImage scaled = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        Pixmap p;
        p.width = scaled.width();
        p.height = scaled.height();
        p.bytes.reserve(p.width * p.height * 4);
        for (int y = 0; y < scaled.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
            for (int x = 0; x < scaled.width(); ++x) {
                const QRgb c = line[x];
                p.bytes.append(char(qAlpha(c)));
                p.bytes.append(char(qRed(c)));
                p.bytes.append(char(qGreen(c)));
                p.bytes.append(char(qBlue(c)));
            }
        }
        list << p;
    }
    return list;
}

// An underscore marks a mnemonic in a dbusmenu label; a literal one is doubled.
QString menuLabel(const QString& text)
{
    QString label = text;
    label.replace('_', "__");
    label.remove('&');
    return label;
}

} // namespace

// The item's object: its properties and the host's clicks.
class ItemObject : public QDBusVirtualObject {
public:
    explicit ItemObject(StatusNotifierItem& owner) : owner_(owner) {}

    QVariant property(const QString& name) const
    {
        static const Pixmaps none;
        if (name == "Category")
            return QStringLiteral("ApplicationStatus");
        if (name == "Id")
            return owner_.id_;
        if (name == "Title")
            return owner_.title_;
        if (name == "Status")
            return QStringLiteral("Active");
        if (name == "WindowId")
            return 0;
        if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName"
            || name == "AttentionMovieName" || name == "IconThemePath")
            return QString();
        if (name == "IconPixmap")
            return QVariant::fromValue(pixmapsOf(owner_.icon_));
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
            return QVariant::fromValue(none);
        if (name == "ToolTip")
            return QVariant::fromValue(ToolTip{QString(), Pixmaps(), owner_.toolTipTitle_, owner_.toolTipText_});
        if (name == "ItemIsMenu")
            return false;
        if (name == "Menu")
            return QVariant::fromValue(QDBusObjectPath(StatusNotifierItem::menuPath()));
        return {};
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierItem\">"
            "<property name=\"Category\" type=\"s\" access=\"read\"/>"
            "<property name=\"Id\" type=\"s\" access=\"read\"/>"
            "<property name=\"Title\" type=\"s\" access=\"read\"/>"
            "<property name=\"Status\" type=\"s\" access=\"read\"/>"
            "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
            "<property name=\"IconThemePath\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>"
            "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
            "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
            "<property name=\"Menu\" type=\"o\" access=\"read\"/>"
            "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
            "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewAttentionIcon\"/>"
            "<signal name=\"NewOverlayIcon\"/><signal name=\"NewToolTip\"/>"
            "<signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.interface() == kPropertiesInterface) {
            if (member == "Get" && args.size() == 2) {
                const QVariant value = property(args[1].toString());
                if (!value.isValid())
                    return connection.send(message.createErrorReply(QDBusError::InvalidArgs, "No such property"));
                return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            }
            if (member == "GetAll") {
                QVariantMap all;
                for (const char* name : {"Category", "Id", "Title", "Status", "WindowId", "IconThemePath", "IconName",
                                         "IconPixmap", "OverlayIconName", "OverlayIconPixmap", "AttentionIconName",
                                         "AttentionIconPixmap", "AttentionMovieName", "ToolTip", "ItemIsMenu", "Menu"})
                    all.insert(QString::fromLatin1(name), property(QString::fromLatin1(name)));
                return connection.send(message.createReply(QVariant::fromValue(all)));
            }
            return connection.send(message.createErrorReply(QDBusError::PropertyReadOnly, "Read-only"));
        }
        if (member == "Activate")
            QMetaObject::invokeMethod(&owner_, [o = &owner_] { emit o->activated(); }, Qt::QueuedConnection);
        else if (member == "ContextMenu" && args.size() == 2)
            QMetaObject::invokeMethod(
                &owner_, [o = &owner_, x = args[0].toInt(), y = args[1].toInt()] { emit o->contextMenuRequested(x, y); },
                Qt::QueuedConnection);
        else if (member != "SecondaryActivate" && member != "Scroll")
            return false;
        return connection.send(message.createReply());
    }

private:
    StatusNotifierItem& owner_;
};

// The menu's object, as com.canonical.dbusmenu: one level under the root.
class MenuObject : public QDBusVirtualObject {
public:
    explicit MenuObject(StatusNotifierItem& owner) : owner_(owner) {}

    QVariantMap entryProperties(int id) const
    {
        QVariantMap p;
        if (id == 0) {
            p.insert("children-display", QStringLiteral("submenu"));
            return p;
        }
        const auto& e = owner_.entries_[std::size_t(id - 1)];
        if (e.kind == StatusNotifierItem::MenuEntry::Kind::divider) {
            p.insert("type", QStringLiteral("separator"));
            return p;
        }
        p.insert("label", menuLabel(e.label));
        p.insert("enabled", e.kind == StatusNotifierItem::MenuEntry::Kind::button && e.enabled);
        p.insert("visible", true);
        return p;
    }
    bool exists(int id) const { return id >= 0 && id <= int(owner_.entries_.size()); }

    MenuLayout layout(int id) const
    {
        MenuLayout m{id, entryProperties(id), {}};
        if (id == 0)
            for (int i = 1; i <= int(owner_.entries_.size()); ++i)
                m.children << QVariant::fromValue(MenuLayout{i, entryProperties(i), {}});
        return m;
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"com.canonical.dbusmenu\">"
            "<property name=\"Version\" type=\"u\" access=\"read\"/>"
            "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
            "<property name=\"Status\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
            "<method name=\"GetLayout\"><arg type=\"i\" name=\"parentId\" direction=\"in\"/>"
            "<arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>"
            "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
            "<arg type=\"u\" name=\"revision\" direction=\"out\"/>"
            "<arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/></method>"
            "<method name=\"GetGroupProperties\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
            "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
            "<arg type=\"a(ia{sv})\" name=\"properties\" direction=\"out\"/></method>"
            "<method name=\"GetProperty\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
            "<arg type=\"s\" name=\"name\" direction=\"in\"/><arg type=\"v\" name=\"value\" direction=\"out\"/></method>"
            "<method name=\"Event\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
            "<arg type=\"s\" name=\"eventId\" direction=\"in\"/><arg type=\"v\" name=\"data\" direction=\"in\"/>"
            "<arg type=\"u\" name=\"timestamp\" direction=\"in\"/></method>"
            "<method name=\"EventGroup\"><arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>"
            "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
            "<method name=\"AboutToShow\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
            "<arg type=\"b\" name=\"needUpdate\" direction=\"out\"/></method>"
            "<method name=\"AboutToShowGroup\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
            "<arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/>"
            "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
            "<signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\" name=\"updatedProps\"/>"
            "<arg type=\"a(ias)\" name=\"removedProps\"/></signal>"
            "<signal name=\"LayoutUpdated\"><arg type=\"u\" name=\"revision\"/><arg type=\"i\" name=\"parent\"/></signal>"
            "<signal name=\"ItemActivationRequested\"><arg type=\"i\" name=\"id\"/><arg type=\"u\" name=\"timestamp\"/>"
            "</signal></interface>");
    }

    void clicked(int id)
    {
        if (id < 1 || id > int(owner_.entries_.size()))
            return;
        const auto& e = owner_.entries_[std::size_t(id - 1)];
        if (e.kind != StatusNotifierItem::MenuEntry::Kind::button || !e.enabled)
            return;
        // Acted on after the reply, from the event loop.
        QMetaObject::invokeMethod(&owner_, [o = &owner_, index = id - 1] { emit o->entryChosen(index); },
                                  Qt::QueuedConnection);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.interface() == kPropertiesInterface) {
            QVariantMap all{{"Version", 3u},
                            {"TextDirection", QStringLiteral("ltr")},
                            {"Status", QStringLiteral("normal")},
                            {"IconThemePath", QStringList()}};
            if (member == "Get" && args.size() == 2 && all.contains(args[1].toString()))
                return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all[args[1].toString()]))));
            if (member == "GetAll")
                return connection.send(message.createReply(QVariant::fromValue(all)));
            return connection.send(message.createErrorReply(QDBusError::InvalidArgs, "No such property"));
        }
        if (member == "GetLayout" && !args.isEmpty()) {
            const int parent = args[0].toInt();
            if (!exists(parent))
                return connection.send(message.createErrorReply(QDBusError::InvalidArgs, "No such menu entry"));
            return connection.send(
                message.createReply(QVariantList{QVariant::fromValue(owner_.revision_), QVariant::fromValue(layout(parent))}));
        }
        if (member == "GetGroupProperties" && !args.isEmpty()) {
            QList<int> ids = qdbus_cast<QList<int>>(args[0]);
            if (ids.isEmpty())
                for (int i = 0; i <= int(owner_.entries_.size()); ++i)
                    ids << i;
            MenuPropertiesList list;
            for (int id : ids)
                if (exists(id))
                    list << MenuProperties{id, entryProperties(id)};
            return connection.send(message.createReply(QVariant::fromValue(list)));
        }
        if (member == "GetProperty" && args.size() == 2) {
            const int id = args[0].toInt();
            const QVariantMap p = exists(id) ? entryProperties(id) : QVariantMap();
            if (!p.contains(args[1].toString()))
                return connection.send(message.createErrorReply(QDBusError::InvalidArgs, "No such property"));
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(p[args[1].toString()]))));
        }
        if (member == "Event" && args.size() >= 2) {
            if (args[1].toString() == "clicked")
                clicked(args[0].toInt());
            return connection.send(message.createReply());
        }
        if (member == "EventGroup" && !args.isEmpty()) {
            const QDBusArgument events = args[0].value<QDBusArgument>();
            events.beginArray();
            while (!events.atEnd()) {
                int id = 0;
                QString eventId;
                QDBusVariant data;
                uint timestamp = 0;
                events.beginStructure();
                events >> id >> eventId >> data >> timestamp;
                events.endStructure();
                if (eventId == "clicked")
                    clicked(id);
            }
            events.endArray();
            return connection.send(message.createReply(QVariant::fromValue(QList<int>())));
        }
        if (member == "AboutToShow")
            return connection.send(message.createReply(false));
        if (member == "AboutToShowGroup")
            return connection.send(
                message.createReply(QVariantList{QVariant::fromValue(QList<int>()), QVariant::fromValue(QList<int>())}));
        return false;
    }

private:
    StatusNotifierItem& owner_;
};

} // namespace quorva::sni_detail

namespace quorva {

StatusNotifierItem::StatusNotifierItem(QString id, QString title, QObject* parent)
    : QObject(parent), id_(std::move(id)), title_(std::move(title))
{
    sni_detail::registerSniTypes();
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (started_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(itemPath());
        bus.unregisterObject(menuPath());
        // Released without waiting: the watcher drops the item when its name goes.
        bus.send(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                "ReleaseName")
                 << serviceName_);
    }
    delete item_;
    delete menuObject_;
}

QString StatusNotifierItem::itemPath()
{
    return QStringLiteral("/StatusNotifierItem");
}

QString StatusNotifierItem::menuPath()
{
    return QStringLiteral("/MenuBar");
}

bool StatusNotifierItem::start()
{
    if (started_)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    static std::atomic<int> counter{0};
    serviceName_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++counter);
    item_ = new sni_detail::ItemObject(*this);
    menuObject_ = new sni_detail::MenuObject(*this);
    if (!bus.registerVirtualObject(itemPath(), item_) || !bus.registerVirtualObject(menuPath(), menuObject_)) {
        bus.unregisterObject(itemPath());
        delete item_;
        delete menuObject_;
        item_ = nullptr;
        menuObject_ = nullptr;
        return false;
    }
    started_ = true;
    // The name is asked for without waiting for the bus's answer; the
    // bus handles this connection's messages in order, so the name is
    // owned before any watcher hears of it.
    bus.send(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "RequestName")
             << serviceName_ << 4u /* do not queue */);
    watcher_ = new QDBusServiceWatcher(sni_detail::kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty())
                    setRegistered(false);
                else
                    registerWithWatcher();
            });
    askNameOwner();
    return true;
}

void StatusNotifierItem::askNameOwner()
{
    const auto call = QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "NameHasOwner")
        << sni_detail::kWatcherService);
    auto* pending = new QDBusPendingCallWatcher(call, this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<bool> reply = *w;
        if (!reply.isError() && reply.value())
            registerWithWatcher();
    });
}

void StatusNotifierItem::registerWithWatcher()
{
    const auto call = QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(sni_detail::kWatcherService, sni_detail::kWatcherPath,
                                       sni_detail::kWatcherService, "RegisterStatusNotifierItem")
        << serviceName_);
    auto* pending = new QDBusPendingCallWatcher(call, this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        setRegistered(!w->isError());
    });
}

void StatusNotifierItem::setRegistered(bool value)
{
    if (registered_ == value)
        return;
    registered_ = value;
    emit registeredChanged(value);
}

void StatusNotifierItem::emitItemSignal(const char* name)
{
    if (!started_)
        return;
    QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal(itemPath(), sni_detail::kItemInterface, QString::fromLatin1(name)));
}

void StatusNotifierItem::emitMenuLayoutUpdated()
{
    ++revision_;
    if (!started_)
        return;
    QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal(menuPath(), sni_detail::kMenuInterface, "LayoutUpdated") << revision_ << 0);
}

void StatusNotifierItem::setIcon(const QImage& image)
{
    icon_ = image;
    emitItemSignal("NewIcon");
}

void StatusNotifierItem::setToolTip(const QString& title, const QString& text)
{
    if (title == toolTipTitle_ && text == toolTipText_)
        return;
    toolTipTitle_ = title;
    toolTipText_ = text;
    emitItemSignal("NewToolTip");
}

void StatusNotifierItem::setMenu(std::vector<MenuEntry> entries)
{
    if (entries == entries_)
        return;
    entries_ = std::move(entries);
    emitMenuLayoutUpdated();
}

} // namespace quorva
