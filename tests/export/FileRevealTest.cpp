// Revealing a finished export: FileManager1 ShowItems over the session bus
// when a file manager answers, else the caller is told (and gives the path in
// its finished message); the folder is never opened by the default handler.
// On a private bus with a stand-in file manager.

#include "export/FileReveal.h"

#include "ExportTestSupport.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorva::test {

class FileManagerStandIn final : public QDBusVirtualObject {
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

template <class Check>
bool waitFor(Check check, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!check()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class FileReveal : public GuiTest {
protected:
    void SetUp() override
    {
        if (bus_.address().empty())
            GTEST_SKIP() << "no dbus-daemon";
        // Each test runs in its own process: the session bus is this one.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
    }

    PrivateBus bus_;
};

TEST_F(FileReveal, AFileManagerShowsTheFile)
{
    FileManagerStandIn manager;
    auto session = QDBusConnection::sessionBus();
    ASSERT_TRUE(session.isConnected());
    ASSERT_TRUE(session.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(session.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
    int notRevealed = 0;
    revealFile("/tmp/quorva exports/Guide #1.pdf", [&] { ++notRevealed; });
    ASSERT_TRUE(waitFor([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{"file:///tmp/quorva exports/Guide %231.pdf"});
    QCoreApplication::processEvents();
    EXPECT_EQ(notRevealed, 0);
    session.unregisterObject("/org/freedesktop/FileManager1");
    session.unregisterService("org.freedesktop.FileManager1");
}

TEST_F(FileReveal, WithoutAFileManagerTheCallerGivesThePath)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    int notRevealed = 0;
    revealFile("/tmp/quorva exports/Guide.pdf", [&] { ++notRevealed; });
    ASSERT_TRUE(waitFor([&] { return notRevealed > 0; }));
    EXPECT_EQ(notRevealed, 1);
    EXPECT_EQ(notRevealedTitle(), "Export finished");
    EXPECT_EQ(notRevealedMessage("/tmp/quorva exports/Guide.pdf"),
              "Saved to /tmp/quorva exports/Guide.pdf\n\nNo file manager answered, so its folder wasn’t opened.");
}

} // namespace
} // namespace quorva::test
