// The tray icon on the session bus, with a panel's watcher and host played
// over the real bus: an item published before any tray exists registers as
// soon as a watcher appears, serves its icon, tooltip and menu, reports the
// panel's clicks, and registers again when the panel comes back.

#include "platform/StatusNotifierItem.h"

#include "support/FakeTrayWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QImage>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace quorva {
namespace {

void ensureSniTestApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorva_platform_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

bool waitForSni(const std::function<bool()>& condition, int milliseconds = 60000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// One round trip over the item's own connection: everything the bus sent it
// before (answers to its own questions) has been handled once this returns.
void sniRoundTrip()
{
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
    waitForSni([&] { return pending.isFinished(); });
    QCoreApplication::processEvents();
}

class StatusNotifierItemDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureSniTestApplication();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under desktop-run)";
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered("org.kde.StatusNotifierWatcher"))
            GTEST_SKIP() << "this session already has a tray watcher";
    }
};

TEST_F(StatusNotifierItemDesktop, ATrayThatStartsLaterGetsTheItemAndItsMenu)
{
    StatusNotifierItem item("quorva", "Quorva");
    QImage icon(44, 44, QImage::Format_ARGB32);
    icon.fill(QColor(255, 0, 0));
    item.setIcon(icon);
    item.setToolTip("Quorva", "Recording 0:05");
    using Entry = StatusNotifierItem::MenuEntry;
    item.setMenu({Entry{Entry::Kind::button, "Start Recording", true}, Entry{Entry::Kind::divider, "", true},
                  Entry{Entry::Kind::button, "Pinned_Guides…", true}, Entry{Entry::Kind::button, "Open", false},
                  Entry{Entry::Kind::text, "Shortcut: Ctrl+Alt+R", true}});
    QSignalSpy registered(&item, &StatusNotifierItem::registeredChanged);
    QSignalSpy chosen(&item, &StatusNotifierItem::entryChosen);
    QSignalSpy activated(&item, &StatusNotifierItem::activated);
    ASSERT_TRUE(item.start());
    ASSERT_TRUE(item.serviceName().startsWith("org.kde.StatusNotifierItem-"));
    sniRoundTrip();
    EXPECT_FALSE(item.registered()) << "no tray yet";
    EXPECT_EQ(registered.count(), 0);

    // The panel starts after the application.
    test::FakeTrayWatcher panel;
    ASSERT_TRUE(panel.connected());
    ASSERT_TRUE(panel.start());
    ASSERT_TRUE(waitForSni([&] { return item.registered(); }));
    ASSERT_EQ(panel.registrations().size(), 1u);
    EXPECT_EQ(panel.registrations()[0].service, item.serviceName());
    EXPECT_EQ(registered.count(), 1);

    // What the panel reads: the picture, the tooltip, the menu's place.
    const QString service = item.serviceName();
    const QString path = StatusNotifierItem::itemPath();
    EXPECT_EQ(panel.property(service, path, "org.kde.StatusNotifierItem", "Id").toString(), "quorva");
    EXPECT_EQ(panel.property(service, path, "org.kde.StatusNotifierItem", "Status").toString(), "Active");
    const QVariant pixmaps = panel.property(service, path, "org.kde.StatusNotifierItem", "IconPixmap");
    {
        const QDBusArgument list = pixmaps.value<QDBusArgument>();
        ASSERT_EQ(list.currentSignature(), "a(iiay)");
        int count = 0;
        list.beginArray();
        while (!list.atEnd()) {
            int width = 0, height = 0;
            QByteArray bytes;
            list.beginStructure();
            list >> width >> height >> bytes;
            list.endStructure();
            ASSERT_EQ(bytes.size(), width * height * 4);
            // Network byte order ARGB: opaque red.
            EXPECT_EQ(quint8(bytes[0]), 255);
            EXPECT_EQ(quint8(bytes[1]), 255);
            EXPECT_EQ(quint8(bytes[2]), 0);
            EXPECT_EQ(quint8(bytes[3]), 0);
            ++count;
        }
        list.endArray();
        EXPECT_EQ(count, 2);
    }
    {
        const QDBusArgument tip = panel.property(service, path, "org.kde.StatusNotifierItem", "ToolTip")
                                      .value<QDBusArgument>();
        ASSERT_EQ(tip.currentSignature(), "(sa(iiay)ss)");
        QString iconName, title, text;
        tip.beginStructure();
        tip >> iconName;
        tip.beginArray();
        while (!tip.atEnd()) {
            int w = 0, h = 0;
            QByteArray b;
            tip.beginStructure();
            tip >> w >> h >> b;
            tip.endStructure();
        }
        tip.endArray();
        tip >> title >> text;
        tip.endStructure();
        EXPECT_EQ(title, "Quorva");
        EXPECT_EQ(text, "Recording 0:05");
    }
    const QVariant menuPlace = panel.property(service, path, "org.kde.StatusNotifierItem", "Menu");
    ASSERT_EQ(menuPlace.value<QDBusObjectPath>().path(), StatusNotifierItem::menuPath());

    unsigned revision = 0;
    const auto entries = panel.menu(service, StatusNotifierItem::menuPath(), &revision);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].label, "Start Recording");
    EXPECT_TRUE(entries[0].enabled);
    EXPECT_EQ(entries[1].type, "separator");
    EXPECT_EQ(entries[2].label, "Pinned__Guides…") << "an underscore is doubled, not taken for a mnemonic";
    EXPECT_FALSE(entries[3].enabled);
    EXPECT_EQ(entries[4].label, "Shortcut: Ctrl+Alt+R");
    EXPECT_FALSE(entries[4].enabled) << "a line of text is not a button";

    // The panel's clicks: an enabled button is chosen, the others are not.
    ASSERT_EQ(panel.click(service, StatusNotifierItem::menuPath(), entries[2].id).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitForSni([&] { return chosen.count() == 1; }));
    EXPECT_EQ(chosen[0][0].toInt(), 2);
    panel.click(service, StatusNotifierItem::menuPath(), entries[3].id);
    panel.click(service, StatusNotifierItem::menuPath(), entries[4].id);
    sniRoundTrip();
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen.count(), 1);
    panel.call(service, path, "org.kde.StatusNotifierItem", "Activate", {10, 10});
    ASSERT_TRUE(waitForSni([&] { return activated.count() == 1; }));

    // A changed menu is announced with a new revision and read anew.
    item.setMenu({Entry{Entry::Kind::button, "Stop Recording  (0:06)", true}});
    unsigned later = 0;
    const auto changed = panel.menu(service, StatusNotifierItem::menuPath(), &later);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].label, "Stop Recording  (0:06)");
    EXPECT_GT(later, revision);

    // The panel quits: the item is no longer shown. It comes back: the item
    // registers again.
    panel.stop();
    ASSERT_TRUE(waitForSni([&] { return !item.registered(); }));
    ASSERT_TRUE(panel.start());
    ASSERT_TRUE(waitForSni([&] { return item.registered(); }));
    EXPECT_EQ(panel.registrations().size(), 2u);
    panel.stop();
    ASSERT_TRUE(waitForSni([&] { return !item.registered(); }));
}

} // namespace
} // namespace quorva
