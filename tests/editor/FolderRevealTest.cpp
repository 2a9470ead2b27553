// The desktop's folder reveal: FileManager1 ShowItems over the session bus,
// never waited for; with no file manager on the bus the caller is told, and
// nothing else is opened. On a private bus with a stand-in file manager.

#include "editor/FolderReveal.h"

#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorva::folder_reveal_test {

using test::PrivateBus;

class StandInFileManager final : public QDBusVirtualObject {
public:
    QStringList shown;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != "org.freedesktop.FileManager1" || message.member() != "ShowItems")
            return false;
        shown = message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

TEST(FolderReveal, AFileManagerShowsTheFolderElseTheCallerIsTold)
{
    const PrivateBus privateBus;
    if (privateBus.address().empty())
        GTEST_SKIP() << "no dbus-daemon";
    const std::string busAddress = privateBus.address();
    const QString name = "quorva_folder_reveal_bus";
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), name);
    ASSERT_TRUE(bus.isConnected());
    // The reveal speaks on the session bus: this private one for the test.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
    const QDBusConnection session = QDBusConnection::sessionBus();
    ASSERT_TRUE(session.isConnected());
    ASSERT_EQ(session.baseService().isEmpty(), false);

    // A file manager answers: it is asked to show the folder, and no one is told otherwise.
    StandInFileManager manager;
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
    int notRevealed = 0;
    FolderReveal::desktop().showItems("/tmp/quorva sessions/A #1", [&] { ++notRevealed; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 20000));
    EXPECT_EQ(manager.shown, QStringList{"file:///tmp/quorva sessions/A %231"});
    QCoreApplication::processEvents();
    EXPECT_EQ(notRevealed, 0);

    // None answers: the caller is told (once), later, on this thread.
    bus.unregisterObject("/org/freedesktop/FileManager1");
    ASSERT_TRUE(bus.unregisterService("org.freedesktop.FileManager1"));
    FolderReveal::desktop().showItems("/tmp/quorva sessions/B", [&] { ++notRevealed; });
    EXPECT_EQ(notRevealed, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notRevealed > 0; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(notRevealed, 1);
    EXPECT_EQ(notShownTitle(), "No file manager answered");
    EXPECT_EQ(notShownMessage("/tmp/quorva sessions/B"),
              "It couldn’t be shown in a file manager. You’ll find it at /tmp/quorva sessions/B");

    QDBusConnection::disconnectFromBus(name);
}

} // namespace quorva::folder_reveal_test
