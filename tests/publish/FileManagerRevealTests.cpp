// Showing a shared PDF in the file manager: FileManager1 ShowItems over the
// session bus, answered here by a stand-in file manager on a private bus.

#include "PublishTestApp.h"

#include "publish/ShareGuidePDF.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorva::test {

// Answers ShowItems and writes down what it was asked to show.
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

namespace {

TEST(FileManagerReveal, ShowItemsNamesTheSharedFile)
{
    const PrivateBus bus;
    if (bus.address().empty())
        GTEST_SKIP() << "no dbus-daemon";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ensureApplication();

    StandInFileManager manager;
    auto session = QDBusConnection::sessionBus();
    ASSERT_TRUE(session.isConnected());
    ASSERT_TRUE(session.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(session.registerVirtualObject("/org/freedesktop/FileManager1", &manager));

    const std::filesystem::path file = "/tmp/quorva share/Guide #1.pdf";
    auto desktop = makeQtDesktopHandoff();
    // Asked without waiting for the answer (the call used to block the
    // interface thread for up to 3 s): the request is there once the loop
    // turns (a stand-in in this very process may take it at once).
    EXPECT_TRUE(desktop->revealFile(file));
    QElapsedTimer waited;
    waited.start();
    while (manager.shown.isEmpty() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_EQ(manager.shown, QStringList{"file:///tmp/quorva share/Guide %231.pdf"});

    // No file manager: the request is sent all the same; its error answer changes nothing.
    session.unregisterService("org.freedesktop.FileManager1");
    manager.shown.clear();
    EXPECT_TRUE(desktop->revealFile(file));
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_TRUE(manager.shown.isEmpty());
}

} // namespace
} // namespace quorva::test

