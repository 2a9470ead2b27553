// The application on a desktop whose D-Bus tray starts after it: no tray at
// first (the tray menu lives in the library window), then a panel's watcher
// appears on the session bus and the icon goes to it with the same menu,
// whose entries the panel can click; the panel quits and the menu comes
// back into the library window.

#include "AppFakes.h"

#include "app/AppShell.h"
#include "app/RecordingIndicator.h"
#include "capture/MenuBarExtra.h"
#include "platform/StatusNotifierItem.h"
#include "support/FakeTrayWatcher.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QThread>

#include <gtest/gtest.h>

namespace quorva::test {
namespace {

void ensureBusTrayApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorva_app_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

bool waitForBusTray(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class TrayOnBusDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureBusTrayApplication();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under desktop-run)";
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered("org.kde.StatusNotifierWatcher"))
            GTEST_SKIP() << "this session already has a tray watcher";
        if (QSystemTrayIcon::isSystemTrayAvailable())
            GTEST_SKIP() << "this display already has an XEmbed tray";
        h.windows.windows.clear();
        h.defaults.setBool("hasFinishedSetup", true);
        app = h.make();
        shell = std::make_unique<AppShell>(h.defaults);
        shell->launch(*app);
        h.runtime.drain();
        library = qobject_cast<QMainWindow*>(shell->window("library"));
        ASSERT_TRUE(library);
    }
    void TearDown() override
    {
        if (shell)
            shell->shutDown();
    }
    bool menuBarShown() const { return library->menuWidget() && !library->menuWidget()->isHidden(); }

    TempDir dir;
    AppHarness h{dir.path()};
    std::unique_ptr<AppState> app;
    std::unique_ptr<AppShell> shell;
    QMainWindow* library = nullptr;
};

TEST_F(TrayOnBusDesktop, APanelThatStartsLaterTakesTheIconAndItsMenu)
{
    StatusNotifierItem* item = shell->tray()->statusNotifierItem();
    ASSERT_TRUE(item) << "the icon is published on the session bus";
    EXPECT_FALSE(shell->tray()->trayAvailable());
    EXPECT_TRUE(menuBarShown()) << "no tray yet: the menu is in the library window";

    QSignalSpy changes(shell->tray(), &MenuBarExtra::trayAvailabilityChanged);
    FakeTrayWatcher panel;
    ASSERT_TRUE(panel.start());
    ASSERT_TRUE(waitForBusTray([&] { return shell->tray()->trayAvailable(); }));
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(panel.registrations().size(), 1u);
    EXPECT_EQ(panel.registrations()[0].service, item->serviceName());
    EXPECT_FALSE(menuBarShown()) << "the tray's menu left the library window";
    EXPECT_FALSE(shell->trayIcon()->isVisible()) << "one icon only: the one on the bus";

    // The panel's menu has the tray menu's entries.
    QStringList expected;
    for (QAction* action : shell->trayMenu()->actions())
        expected << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QStringList shown;
    const auto entries = panel.menu(item->serviceName(), StatusNotifierItem::menuPath());
    for (const auto& entry : entries)
        shown << (entry.type == "separator" ? QStringLiteral("-") : entry.label);
    EXPECT_EQ(shown, expected);
    ASSERT_TRUE(shown.contains(QString::fromUtf8("Open Quorva…")));
    ASSERT_TRUE(shown.contains("Quit Quorva"));

    // "Open Quorva…" clicked in the panel opens the library.
    library->hide();
    const int open = int(shown.indexOf(QString::fromUtf8("Open Quorva…")));
    panel.click(item->serviceName(), StatusNotifierItem::menuPath(), entries[std::size_t(open)].id);
    ASSERT_TRUE(waitForBusTray([&] {
        h.runtime.drain();
        return library->isVisible();
    }));

    // "Start Recording" clicked in the panel starts one.
    ASSERT_TRUE(shown[0].startsWith("Start Recording"));
    panel.click(item->serviceName(), StatusNotifierItem::menuPath(), entries[0].id);
    ASSERT_TRUE(waitForBusTray([&] {
        h.runtime.drain();
        return h.picker.showing;
    }));

    // The panel quits: the menu comes back into the library window.
    panel.stop();
    ASSERT_TRUE(waitForBusTray([&] { return !shell->tray()->trayAvailable(); }));
    EXPECT_TRUE(menuBarShown());
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
} // namespace quorva::test
