// Showing a shared PDF in the file manager: FileManager1 ShowItems over the
// session bus, answered here by a stand-in file manager on a private bus.

#include "PublishTestApp.h"

#include "publish/ShareGuidePDF.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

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
    const auto home = std::filesystem::temp_directory_path() / ("quorva-fm-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    const auto config = home / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    const std::string command = "dbus-daemon --config-file=" + config.string() + " --fork --print-address=1 --print-pid=1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char address[512] = {}, pidText[32] = {};
    const bool read = std::fgets(address, sizeof address, pipe) && std::fgets(pidText, sizeof pidText, pipe);
    ::pclose(pipe);
    if (!read)
        GTEST_SKIP() << "no dbus-daemon";
    std::string bus = address;
    bus.erase(bus.find_last_not_of("\n") + 1);
    const pid_t busPid = std::atoi(pidText);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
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
    while (manager.shown.isEmpty() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(manager.shown, QStringList{"file:///tmp/quorva share/Guide %231.pdf"});

    // No file manager: the request is sent all the same; its error answer changes nothing.
    session.unregisterService("org.freedesktop.FileManager1");
    manager.shown.clear();
    EXPECT_TRUE(desktop->revealFile(file));
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(manager.shown.isEmpty());
    ::kill(busPid, SIGTERM);
    std::filesystem::remove_all(home);
}

} // namespace
} // namespace quorva::test

