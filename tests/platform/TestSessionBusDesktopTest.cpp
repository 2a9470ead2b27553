// The session buses the tests run on activate nothing of the machine's: a
// developer's desktop has a file manager, a keyring, a notification daemon,
// portals and more installed, and a test that one of them answered would
// fail there (or pass only there). The test script's desktops offer dconf
// alone and have their accessibility bus started beside them; the buses
// tests start themselves offer nothing, or what a test desktop offers.

#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quorva::test {
namespace {

void ensureBusTestApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorva_platform_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// What a developer's desktop offers on its session bus, and none of the
// tests' buses may start.
const char* const kMachineServices[] = {
    "org.freedesktop.FileManager1",   // Thunar, Nautilus
    "org.freedesktop.Notifications",  // a notification daemon
    "org.freedesktop.secrets",        // gnome-keyring
    "org.gnome.keyring",
    "org.kde.kwalletd5",
    "org.freedesktop.portal.Desktop", // desktop portals
    "org.freedesktop.impl.portal.desktop.gtk",
    "org.gtk.vfs.Daemon",             // GVfs
    "org.gtk.vfs.Metadata",
    "org.xfce.Tumbler.Thumbnailer1",  // thumbnails
    "org.freedesktop.Tracker3.Miner.Files", // indexing
    "org.xfce.Xfconf",                // a desktop's settings
    "org.kde.StatusNotifierWatcher",  // a panel's tray
    "org.a11y.Bus",                   // started beside the bus, never on demand
    "org.gnome.TextEditor",           // applications that start on demand
    "org.freedesktop.systemd1",
};

// The names in order, one string (a failure shows it whole).
std::string sorted(QStringList names)
{
    names.sort();
    return names.join(", ").toStdString();
}

// Asks the bus to start each of the machine's services: it knows none of them.
void expectNoMachineServiceStarts(const QDBusConnection& bus)
{
    for (const char* service : kMachineServices) {
        const QDBusReply<void> started = bus.interface()->startService(service);
        EXPECT_FALSE(started.isValid()) << service << " was started on the bus";
        EXPECT_EQ(started.error().type(), QDBusError::ServiceUnknown) << service << ": " << started.error().message().toStdString();
    }
}

TEST(TestSessionBusDesktop, TheTestDesktopsBusActivatesOnlyDconfAndHasItsAccessibilityBus)
{
    ensureBusTestApplication();
    if (!std::getenv("QUORVA_TEST_DESKTOPS"))
        GTEST_SKIP() << "not on a desktop of the test script (scripts/test)";
    const QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    ASSERT_TRUE(activatable.isValid()) << activatable.error().message().toStdString();
    EXPECT_EQ(sorted(activatable.value()), "ca.desrt.dconf, org.freedesktop.DBus");
    EXPECT_TRUE(bus.interface()->isServiceRegistered("org.a11y.Bus").value())
        << "the accessibility bus launcher was not started beside the session bus";
    expectNoMachineServiceStarts(bus);
}

struct BusConfig {
    const char* name;
    std::string (*path)();
    const char* activatable; // in order
};

void PrintTo(const BusConfig& config, std::ostream* out) { *out << config.name; }

class PrivateBusConfig : public ::testing::TestWithParam<BusConfig> {};

TEST_P(PrivateBusConfig, ActivatesOnlyWhatTheTestsProvide)
{
    ensureBusTestApplication();
    const PrivateBus daemon(GetParam().path());
    if (daemon.address().empty())
        GTEST_SKIP() << "no dbus-daemon";
    const QString name = QString("quorva_private_bus_") + GetParam().name;
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(daemon.address()), name);
        ASSERT_TRUE(bus.isConnected());
        const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
        ASSERT_TRUE(activatable.isValid()) << activatable.error().message().toStdString();
        EXPECT_EQ(sorted(activatable.value()), GetParam().activatable);
        expectNoMachineServiceStarts(bus);
    }
    QDBusConnection::disconnectFromBus(name);
}

INSTANTIATE_TEST_SUITE_P(
    Configs, PrivateBusConfig,
    ::testing::Values(BusConfig{"Bare", &bareBusConfig, "org.freedesktop.DBus"},
                      BusConfig{"Desktop", &desktopBusConfig, "ca.desrt.dconf, org.freedesktop.DBus"}),
    [](const ::testing::TestParamInfo<BusConfig>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva::test
