// Revealing a finished export: FileManager1 ShowItems over the session bus
// when a file manager answers, else the caller is told (and gives the path in
// its finished message); the folder is never opened by the default handler.
// On a private bus with a stand-in file manager.

#include "export/FileReveal.h"

#include "ExportTestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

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
    }
    return true;
}

class FileReveal : public GuiTest {
protected:
    void SetUp() override
    {
        home_ = std::filesystem::temp_directory_path() / ("quorva-reveal-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home_);
        const auto config = home_ / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        const std::string command =
            "dbus-daemon --config-file=" + config.string() + " --fork --print-address=1 --print-pid=1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char address[512] = {}, pidText[32] = {};
        const bool read = std::fgets(address, sizeof address, pipe) && std::fgets(pidText, sizeof pidText, pipe);
        ::pclose(pipe);
        if (!read)
            GTEST_SKIP() << "no dbus-daemon";
        std::string bus = address;
        bus.erase(bus.find_last_not_of("\n") + 1);
        busPid_ = std::atoi(pidText);
        // Each test runs in its own process: the session bus is this one.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    }
    void TearDown() override
    {
        if (busPid_ > 0)
            ::kill(busPid_, SIGTERM);
        std::filesystem::remove_all(home_);
    }

    std::filesystem::path home_;
    pid_t busPid_ = 0;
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
