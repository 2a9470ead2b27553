// The tray's Linux form over the application state's fakes: without a tray
// the tray menu's items sit in the library window's menu bar and a small
// always-on-top window shows a running recording with its time; a tray that
// appears later takes both over. Ctrl+Q quits from any Quorva window.

#include "AppFakes.h"

#include "app/AppShell.h"
#include "app/PinsWiring.h"
#include "editor/FolderReveal.h"
#include "app/RecordingIndicator.h"
#include "capture/MenuBarExtra.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quorva::test {
namespace {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorva_app_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

class TrayFallback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        h.windows.windows.clear(); // the shell below is the real window host
        h.defaults.setBool("hasFinishedSetup", true);
        app = h.make();
        shell = std::make_unique<AppShell>(h.defaults);
        shell->launch(*app);
        h.runtime.drain();
        shell->tray()->setTrayProbe([this] { return trayRuns; });
        shell->tray()->checkTray();
        library = qobject_cast<QMainWindow*>(shell->window("library"));
        ASSERT_TRUE(library);
    }
    void TearDown() override
    {
        if (shell)
            shell->shutDown();
    }
    // Closes the library while a recording starts or runs, then stops it.
    void closeTheLibraryDuringARecording(bool closeWhileStarting);
    bool menuBarShown() const { return library->menuWidget() && !library->menuWidget()->isHidden(); }
    void startRecording()
    {
        app->toggleRecording(false);
        h.runtime.drain();
        ASSERT_TRUE(h.picker.showing);
        h.picker.pick(RecordTarget::display(7));
        h.runtime.drain();
        ASSERT_TRUE(app->phase().is(RecordingPhase::Kind::recording));
    }

    TempDir dir;
    AppHarness h{dir.path()};
    std::unique_ptr<AppState> app;
    std::unique_ptr<AppShell> shell;
    QMainWindow* library = nullptr;
    bool trayRuns = false;
};

TEST_F(TrayFallback, WithoutATrayTheMenuLivesInTheLibraryWindow)
{
    EXPECT_FALSE(shell->tray()->trayAvailable());
    EXPECT_FALSE(shell->trayIcon()->isVisible());
    ASSERT_TRUE(menuBarShown());
    const QList<QAction*> menus = library->menuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->text().remove('&'), "Quorva");
    ASSERT_EQ(menus[0]->menu(), shell->trayMenu());
    const QStringList items = menuTexts(shell->trayMenu());
    ASSERT_EQ(items.size(), 4) << items.join(" | ").toStdString();
    EXPECT_TRUE(items[0].startsWith("Start Recording"));
    EXPECT_EQ(items.mid(1), (QStringList{"Open Quorva…", "Pinned Guides…", "Quit Quorva"}));

    // The menu's Start Recording starts one, as the tray's would.
    shell->trayMenu()->actions()[0]->trigger();
    h.runtime.drain();
    EXPECT_TRUE(h.picker.showing);
}

TEST_F(TrayFallback, ARecordingShowsItsTimeWithoutATrayAndStopsFromThere)
{
    RecordingIndicator* indicator = shell->recordingIndicator();
    ASSERT_TRUE(indicator);
    EXPECT_FALSE(indicator->isVisible());
    startRecording();
    ASSERT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->text(), QString::fromUtf8("\u25CF  Recording 0:00"));
    EXPECT_TRUE(indicator->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(indicator->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    h.runtime.advance(65);
    EXPECT_EQ(indicator->text(), QString::fromUtf8("\u25CF  Recording 1:05"));
    // The menu's first item is the Stop item with the same time.
    EXPECT_TRUE(menuTexts(shell->trayMenu())[0].startsWith("Stop Recording  (1:05)"));

    auto* stop = indicator->findChild<QPushButton*>("recordingIndicatorStop");
    ASSERT_TRUE(stop);
    stop->click();
    h.runtime.drain();
    EXPECT_FALSE(app->phase().is(RecordingPhase::Kind::recording));
    EXPECT_FALSE(indicator->isVisible());
}

TEST_F(TrayFallback, ATrayThatStartsLaterTakesOver)
{
    startRecording();
    ASSERT_TRUE(shell->recordingIndicator()->isVisible());
    QSignalSpy changes(shell->tray(), &MenuBarExtra::trayAvailabilityChanged);
    trayRuns = true;
    shell->tray()->checkTray();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(shell->tray()->trayAvailable());
    EXPECT_TRUE(shell->trayIcon()->isVisible());
    EXPECT_FALSE(menuBarShown());
    EXPECT_FALSE(shell->recordingIndicator()->isVisible());
    // Looking again without a change does nothing.
    shell->tray()->checkTray();
    EXPECT_EQ(changes.count(), 1);
    // The tray goes away (its panel restarts): the fallbacks come back.
    trayRuns = false;
    shell->tray()->checkTray();
    EXPECT_FALSE(shell->trayIcon()->isVisible());
    EXPECT_TRUE(menuBarShown());
    EXPECT_TRUE(shell->recordingIndicator()->isVisible());
}

TEST_F(TrayFallback, LibraryTitleLeavesRecordingBehind)
{
    EXPECT_EQ(library->windowTitle(), "Quorva");
    library->show();
    startRecording();
    h.runtime.advance(3);
    EXPECT_EQ(library->windowTitle(), QString::fromUtf8("\u25CF Recording 0:03 \u2014 Quorva"));
    // An editor that set its own title gives it back on leaving; home is
    // "Quorva" again after the recording.
    library->setWindowTitle("Recording");
    app->toggleRecording(false);
    h.runtime.drain();
    app->setRoute(AppRoute::home());
    h.runtime.drain();
    EXPECT_EQ(library->windowTitle(), "Quorva");
}

TEST_F(TrayFallback, CtrlQQuitsFromAnyWindow)
{
    QSignalSpy quits(shell->tray(), &MenuBarExtra::quitRequested);
    auto* field = new QLineEdit(library);
    library->show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, "q");
    QApplication::sendEvent(field, &press);
    EXPECT_EQ(quits.count(), 1);
    // A plain Q is typed, not a quit.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
    QApplication::sendEvent(field, &plain);
    EXPECT_EQ(quits.count(), 1);
    EXPECT_EQ(field->text(), "q");

    // The other windows: setup, pinned guides and the recording indicator.
    quits.clear();
    for (const char* id : {"setup", "pins"}) {
        shell->openWindow(id);
        h.runtime.drain();
        QWidget* window = shell->window(id);
        ASSERT_TRUE(window) << id;
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, "q");
        QApplication::sendEvent(target, &ctrlQ);
        EXPECT_EQ(quits.count(), 1) << id;
        quits.clear();
    }
    QKeyEvent onIndicator(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, "q");
    QApplication::sendEvent(shell->recordingIndicator(), &onIndicator);
    EXPECT_EQ(quits.count(), 1);
}

// Closing the library window (its close button, Alt+F4): with a tray Quorva
// waits there; without one nothing would be left on screen, so Quorva quits,
// as its menu's "Quit Quorva" does.
TEST_F(TrayFallback, ClosingTheLibraryQuitsOnlyWithoutATray)
{
    struct Case {
        const char* name;
        bool tray;
        int quits;
    };
    for (const Case c : {Case{"with a tray", true, 0}, Case{"without a tray", false, 1}}) {
        SCOPED_TRACE(c.name);
        trayRuns = c.tray;
        shell->tray()->checkTray();
        ASSERT_EQ(shell->trayShown(), c.tray);
        shell->openWindow("library");
        QPointer<QWidget> window = shell->window("library");
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->isVisible());
        QSignalSpy quits(shell->tray(), &MenuBarExtra::quitRequested);
        ASSERT_TRUE(window->close());
        EXPECT_EQ(quits.count(), c.quits);
        EXPECT_EQ(shell->trayIcon()->isVisible(), c.tray);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window);
    }
}

// Without a tray, a recording that runs (or is starting) goes on when the
// library closes: its indicator stays, and the library comes back when the
// recording ends. Quitting then is the menu's quit, which saves the recording.
void TrayFallback::closeTheLibraryDuringARecording(bool closeWhileStarting)
{
    QSignalSpy quits(shell->tray(), &MenuBarExtra::quitRequested);
    app->toggleRecording(false);
    h.runtime.drain();
    ASSERT_TRUE(h.picker.showing);
    h.picker.pick(RecordTarget::display(7));
    ASSERT_TRUE(h.runtime.runOne()); // the pick begins the recording; its start runs on a worker
    if (closeWhileStarting)
        ASSERT_TRUE(app->phase().is(RecordingPhase::Kind::starting));
    else
        h.runtime.drain();
    // The library is opened again from the menu and closed.
    app->showLibrary();
    QPointer<QWidget> window = shell->window("library");
    ASSERT_TRUE(window && window->isVisible());
    ASSERT_TRUE(window->close());
    EXPECT_EQ(quits.count(), 0);
    h.runtime.drain();
    ASSERT_TRUE(app->phase().is(RecordingPhase::Kind::recording));
    EXPECT_TRUE(shell->recordingIndicator()->isVisible());
    EXPECT_FALSE(shell->isVisible("library"));

    // Ctrl+Q on the indicator is the menu's quit.
    QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, "q");
    QApplication::sendEvent(shell->recordingIndicator(), &ctrlQ);
    EXPECT_EQ(quits.count(), 1);

    // Stopped from the indicator: the library comes back with the new guide.
    auto* stop = shell->recordingIndicator()->findChild<QPushButton*>("recordingIndicatorStop");
    ASSERT_TRUE(stop);
    stop->click();
    h.runtime.drain();
    EXPECT_TRUE(app->phase().is(RecordingPhase::Kind::idle));
    EXPECT_FALSE(shell->recordingIndicator()->isVisible());
    EXPECT_TRUE(shell->isVisible("library"));
}

TEST_F(TrayFallback, ClosingTheLibraryWhileARecordingStartsKeepsItGoing)
{
    closeTheLibraryDuringARecording(true);
}

TEST_F(TrayFallback, ClosingTheLibraryWhileARecordingRunsKeepsItGoing)
{
    closeTheLibraryDuringARecording(false);
}

// A recording that can't start after the library closed: the library comes
// back with the reason, rather than nothing at all on screen.
TEST_F(TrayFallback, AStartThatFailsWithTheLibraryClosedBringsItBack)
{
    h.recording.script.startFailure = "Quorva couldn't find a display to record.";
    app->toggleRecording(false);
    h.runtime.drain();
    h.picker.pick(RecordTarget::display(7));
    ASSERT_TRUE(h.runtime.runOne());
    ASSERT_TRUE(app->phase().is(RecordingPhase::Kind::starting));
    ASSERT_TRUE(shell->window("library")->close());
    EXPECT_FALSE(shell->isVisible("library"));
    h.runtime.drain();
    EXPECT_TRUE(app->phase().is(RecordingPhase::Kind::idle));
    EXPECT_TRUE(shell->isVisible("library"));
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Couldn't start recording");
}

// The Pinned Guides window's folder button asks the file manager to show the
// pins file; when none answers, a message over the window gives its path.
TEST_F(TrayFallback, PinsFileWithoutAFileManagerIsGivenByItsPath)
{
    std::vector<std::filesystem::path> asked;
    FolderReveal reveal;
    reveal.showItems = [&](const std::filesystem::path& item, std::function<void()> notRevealed) {
        asked.push_back(item);
        QTimer::singleShot(0, [notRevealed] { notRevealed(); });
    };
    std::unique_ptr<QWidget> pins(makePinsWindow(*app, reveal));
    pins->show();
    auto* button = pins->findChild<QToolButton*>("showPinsFile");
    ASSERT_TRUE(button);
    button->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].filename(), "pins.json");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pins->findChild<QMessageBox*>("notShownMessage") != nullptr; }, 20000));
    auto* message = pins->findChild<QMessageBox*>("notShownMessage");
    EXPECT_EQ(message->text(), "No file manager answered");
    EXPECT_TRUE(message->informativeText().endsWith(QString::fromStdString(asked[0].string())))
        << message->informativeText().toStdString();
}

TEST(LibraryTitle, ShowsARunningRecording)
{
    EXPECT_EQ(libraryWindowTitle(std::nullopt), "Quorva");
    EXPECT_EQ(libraryWindowTitle(std::string("12:07")), "\u25CF Recording 12:07 \u2014 Quorva");
}

} // namespace
} // namespace quorva::test
