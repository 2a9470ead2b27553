#pragma once

// A tray's watcher and host on the session bus, for tests: it owns
// "org.kde.StatusNotifierWatcher" on a connection of its own (so the
// program under test talks to it through the bus, as to a real panel),
// counts the items that register, and reads and clicks an item as a panel
// does. Every call it makes is sent without blocking and waited for while
// the event loop runs, so an item served by the same thread can answer.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

namespace quorva::test {

class FakeTrayWatcher {
public:
    struct Registration {
        QString service; // as the item named itself
        QString sender;  // the item's connection
    };
    struct MenuEntry {
        int id = 0;
        QString type; // "separator" or empty
        QString label;
        bool enabled = true;
    };

    FakeTrayWatcher() : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, nextName()))
    {
        object_ = std::make_unique<Object>(*this);
    }
    ~FakeTrayWatcher()
    {
        stop();
        QDBusConnection::disconnectFromBus(connection_.name());
    }

    bool connected() const { return connection_.isConnected(); }

    // Takes the watcher's name and serves it: a tray that appears.
    bool start()
    {
        if (running_)
            return true;
        if (!connection_.registerVirtualObject("/StatusNotifierWatcher", object_.get()))
            return false;
        running_ = connection_.registerService("org.kde.StatusNotifierWatcher");
        return running_;
    }
    // Gives the name back: the tray goes away (its panel quits).
    void stop()
    {
        if (!running_)
            return;
        connection_.unregisterService("org.kde.StatusNotifierWatcher");
        connection_.unregisterObject("/StatusNotifierWatcher");
        running_ = false;
    }

    const std::vector<Registration>& registrations() const { return registrations_; }

    // A call to the item, waited for (up to 60 s) while events run.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, member);
        message.setArguments(arguments);
        QDBusPendingCall pending = connection_.asyncCall(message, 60000);
        const QDeadlineTimer deadline(65000);
        while (!pending.isFinished() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return pending.reply();
    }
    QVariant property(const QString& service, const QString& path, const QString& interface, const QString& name)
    {
        const QDBusMessage reply =
            call(service, path, "org.freedesktop.DBus.Properties", "Get", {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    // The menu's top level as a panel reads it (GetLayout from the root).
    std::vector<MenuEntry> menu(const QString& service, const QString& path, unsigned* revision = nullptr)
    {
        std::vector<MenuEntry> entries;
        const QDBusMessage reply =
            call(service, path, "com.canonical.dbusmenu", "GetLayout", {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return entries;
        if (revision)
            *revision = reply.arguments()[0].toUInt();
        const QDBusArgument root = reply.arguments()[1].value<QDBusArgument>();
        int rootId = 0;
        QVariantMap rootProperties;
        root.beginStructure();
        root >> rootId >> rootProperties;
        root.beginArray();
        while (!root.atEnd()) {
            QDBusVariant childVariant;
            root >> childVariant;
            const QDBusArgument child = childVariant.variant().value<QDBusArgument>();
            MenuEntry entry;
            QVariantMap properties;
            child.beginStructure();
            child >> entry.id >> properties;
            child.beginArray();
            while (!child.atEnd()) {
                QDBusVariant grandChild;
                child >> grandChild;
            }
            child.endArray();
            child.endStructure();
            entry.type = properties.value("type").toString();
            entry.label = properties.value("label").toString();
            entry.enabled = properties.value("enabled", true).toBool();
            entries.push_back(entry);
        }
        root.endArray();
        root.endStructure();
        return entries;
    }

    // A click on a menu entry, as a panel sends it.
    QDBusMessage click(const QString& service, const QString& path, int id)
    {
        return call(service, path, "com.canonical.dbusmenu", "Event",
                    {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
    }

private:
    class Object : public QDBusVirtualObject {
    public:
        explicit Object(FakeTrayWatcher& owner) : owner_(owner) {}
        QString introspect(const QString&) const override
        {
            return "<interface name=\"org.kde.StatusNotifierWatcher\">"
                   "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/>"
                   "</method><method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
                   "direction=\"in\"/></method>"
                   "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
                   "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
                   "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/></interface>";
        }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            if (message.member() == "RegisterStatusNotifierItem" && !message.arguments().isEmpty()) {
                owner_.registrations_.push_back({message.arguments()[0].toString(), message.service()});
                return connection.send(message.createReply());
            }
            if (message.member() == "RegisterStatusNotifierHost")
                return connection.send(message.createReply());
            if (message.member() == "Get" && message.arguments().size() == 2) {
                const QString name = message.arguments()[1].toString();
                QVariant value;
                if (name == "IsStatusNotifierHostRegistered")
                    value = true;
                else if (name == "ProtocolVersion")
                    value = 0;
                else if (name == "RegisteredStatusNotifierItems") {
                    QStringList items;
                    for (const auto& r : owner_.registrations_)
                        items << r.service;
                    value = items;
                }
                if (value.isValid())
                    return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            }
            return false;
        }

    private:
        FakeTrayWatcher& owner_;
    };

    static QString nextName()
    {
        static int count = 0;
        return QStringLiteral("quorva-fake-tray-watcher-%1").arg(++count);
    }

    QDBusConnection connection_;
    std::unique_ptr<Object> object_;
    std::vector<Registration> registrations_;
    bool running_ = false;
};

} // namespace quorva::test
