// Pin a Guide among other windows on a real X session (run inside
// /work/wt/desktop-run or scripts/test): another application brought to the
// front ends the pick, the target is brought forward at the start, and a
// press outside the guide picker closes it; the picker's rows show the
// guides' first pictures (screenshot). Driven with xdotool.

#include "../AppFakes.h"

#include "app/AppRuntime.h"
#include "app/wiring/LinuxServices.h"
#include "model/AtomicFile.h"
#include "model/Guide.h"
#include "model/SharedJsonCoders.h"
#include "pins/DesktopPinFlow.h"
#include "pins/GuideSearchPanel.h"
#include "pins/LocalGuidePinRepository.h"
#include "pins/PinCoordinator.h"
#include "platform/AtspiAccessibility.h"
#include "platform/X11Windows.h"
#include "support/TempDir.h"
#include "support/Xdotool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include "XGrabProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace quorva::test {
namespace {

bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

void settle(int ms)
{
    waitUntil([] { return false; }, ms);
}

// The test's windows go on answering while xdotool works.
QString runXdotool(const QStringList& arguments, bool* ok = nullptr)
{
    QString output;
    const bool done = runXdotoolServingEvents(arguments, &output);
    if (ok)
        *ok = done;
    return output.trimmed();
}

bool xdo(const QStringList& arguments)
{
    bool ok = false;
    runXdotool(arguments, &ok);
    return ok;
}

QString activeWindow() { return runXdotool({"getactivewindow"}); }
QString focusedWindow() { return runXdotool({"getwindowfocus", "-f"}); }

// The first picture of a guide: a plain colour with a darker title bar.
void writePicture(const std::filesystem::path& file, QColor colour)
{
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(colour);
    QPainter painter(&picture);
    painter.fillRect(0, 0, 320, 40, colour.darker(160));
    painter.fillRect(30, 80, 120, 40, Qt::white);
    painter.end();
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "JPG"));
}

class PinAmongWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (run inside desktop-run)";
        if (!accessibilityBusReachable(2.0))
            GTEST_SKIP() << "needs the accessibility bus (run inside desktop-run)";
        harness = std::make_unique<AppHarness>(dir.path());
        harness->runtimeOverride = &runtime;
        harness->pinFlowDesktop = [](PinFlowEnvironment& env) { fillDesktopPinFlow(env); };
        harness->showToast = [this](const std::string& text, const std::string&) { toasts.push_back(text); };
        const std::pair<const char*, QColor> guides[] = {{"Submit an expense report", QColor(0x2f, 0x6f, 0xeb)},
                                                         {"Change the password", QColor(0x1f, 0x9d, 0x55)}};
        for (const auto& [title, colour] : guides) {
            const Uuid id = Uuid::random();
            writeRecording(harness->store, id);
            Guide guide;
            guide.recordingID = id;
            guide.title = title;
            guide.steps.resize(2);
            sharedJSONEncoder().write(guide, harness->store.folderFor(id) / "guide.json");
            colours.push_back(colour);
        }
        app = harness->make();
        // The pictures the library lists for each recording.
        ASSERT_EQ(app->sessions().size(), 2u);
        for (const auto& session : app->sessions()) {
            ASSERT_TRUE(session.thumbnailFile);
            const bool first = session.guideTitle == std::optional<std::string>("Submit an expense report");
            writePicture(session.directory / *session.thumbnailFile, first ? colours[0] : colours[1]);
        }
    }

    void TearDown() override
    {
        app.reset();
        delete ownWindow;
        for (QProcess* p : processes) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(1000);
            delete p;
        }
        settle(100);
    }

    // Starts a helper window and answers its X window id.
    QString startWindow(const QString& program, const QStringList& arguments, const QString& title)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.insert("QT_QPA_PLATFORM", "xcb");
        auto* process = new QProcess;
        process->setProcessEnvironment(env);
        process->start(program, arguments);
        processes.push_back(process);
        if (!waitUntil([&] { return process->canReadLine(); }, 60000))
            return {};
        if (process->readLine().trimmed() != "ready")
            return {};
        return runXdotool({"search", "--sync", "--name", "^" + title + "$"}).split('\n').first();
    }

    QString startManagedWindow(const QString& title)
    {
        return startWindow(QUORVA_MANAGED_TEST_WINDOW, {title}, title);
    }

    // A window of this application (as the pinned-guides window would be).
    QString showOwnWindow()
    {
        ownWindow = new QWidget;
        ownWindow->setWindowTitle("Own test window");
        ownWindow->setGeometry(1200, 600, 400, 300);
        ownWindow->show();
        waitUntil([&] { return ownWindow->isVisible() && ownWindow->windowHandle()->isExposed(); }, 60000);
        return runXdotool({"search", "--sync", "--name", "^Own test window$"}).split('\n').first();
    }

    bool bringForward(const QString& window)
    {
        xdo({"windowactivate", window});
        return waitUntil([&] { return activeWindow() == window; }, 60000);
    }

    // The input test window is one no window manager manages: it takes the
    // focus itself, as such a window does when a person clicks it. It is in
    // front once the window manager, which pinning asks first, has let go of
    // this application's window it called active before (on a busy machine
    // that takes it a moment after the focus moved).
    bool inFront(const QString& window)
    {
        return waitUntil([&] {
            const auto active = X11Windows().activeWindow();
            return focusedWindow() == window && (!active || active->processID != QCoreApplication::applicationPid());
        }, 60000);
    }

    bool focusUnmanaged(const QString& window) { return xdo({"windowfocus", "--sync", window}) && inFront(window); }

    PinCoordinator::Phase phase() { return app->pinCoordinator().phase(); }
    std::string alertText() { return app->alert() ? app->alert()->title + ": " + app->alert()->message : "none"; }

    GuideSearchPanel* openPicker()
    {
        GuideSearchPanel* panel = nullptr;
        waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<GuideSearchPanel*>(w); p && p->isVisible())
                    panel = p;
            return panel != nullptr;
        }, 60000);
        return panel;
    }

    // Pick the "Save draft" button of the input test window (at the origin).
    void pickSaveDraft()
    {
        app->startPinning();
        ASSERT_EQ(phase(), PinCoordinator::Phase::selecting) << alertText();
        // A hover look-up starts on a movement: the pointer may rest where the last run left it.
        ASSERT_TRUE(xdo({"mousemove", "--sync", "90", "36"}));
        settle(200);
        ASSERT_TRUE(xdo({"mousemove", "--sync", "100", "40"}));
        const bool hovered = waitUntil([&] { return app->pinCoordinator().overlayModel().label.has_value(); }, 60000);
        if (!hovered)
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString("%1/pin-nohover.png").arg(QUORVA_PIN_SCREENSHOTS));
        ASSERT_TRUE(hovered) << "no hover highlight; prompt: " << app->pinCoordinator().overlayModel().message
                             << "; focus " << focusedWindow().toStdString() << " active " << activeWindow().toStdString();
        ASSERT_TRUE(xdo({"click", "1"}));
        ASSERT_TRUE(waitUntil([&] { return phase() == PinCoordinator::Phase::searching; }, 60000)) << alertText();
    }

    TempDir dir;
    QtAppRuntime runtime;
    std::unique_ptr<AppHarness> harness;
    std::unique_ptr<AppState> app;
    std::vector<QColor> colours;
    std::vector<QProcess*> processes;
    QWidget* ownWindow = nullptr;
    std::vector<std::string> toasts;
};

TEST_F(PinAmongWindows, AnotherApplicationComingForwardEndsThePick)
{
    const QString target = startManagedWindow("Pin target window");
    const QString other = startManagedWindow("Another application");
    ASSERT_FALSE(target.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    const QString own = showOwnWindow();
    ASSERT_FALSE(own.isEmpty());
    ASSERT_TRUE(bringForward(target));

    app->startPinning();
    ASSERT_EQ(phase(), PinCoordinator::Phase::selecting) << alertText();

    // A window of this application, then the target itself: the pick goes on.
    ASSERT_TRUE(bringForward(own));
    settle(400);
    EXPECT_EQ(phase(), PinCoordinator::Phase::selecting) << "this application's window ended the pick";
    ASSERT_TRUE(bringForward(target));
    settle(400);
    EXPECT_EQ(phase(), PinCoordinator::Phase::selecting) << "the target coming back ended the pick";
    EXPECT_FALSE(anotherClientCanGrab()) << "the pick still holds the pointer";

    // Another application: the pick ends, silently, and lets the pointer go.
    ASSERT_TRUE(bringForward(other));
    ASSERT_TRUE(waitUntil([&] { return phase() == PinCoordinator::Phase::idle; }, 60000))
        << "the pick went on with another application in front";
    EXPECT_FALSE(app->alert()) << alertText();
    EXPECT_TRUE(anotherClientCanGrab());
    settle(300);
    EXPECT_EQ(activeWindow(), other) << "ending the pick brings nothing back";
}

// The application's watcher keeps the last other application in front for
// Pin a Guide: its own windows coming forward don't count.
TEST_F(PinAmongWindows, WatcherNotesTheLastOtherApplicationInFront)
{
    std::vector<std::optional<std::string>> seen;
    const auto watcher =
        makeActiveApplicationWatcher([&](std::optional<std::string> bundleID) { seen.push_back(bundleID); });
    const QString target = startManagedWindow("Pin target window");
    const QString own = showOwnWindow();
    ASSERT_FALSE(target.isEmpty());
    ASSERT_TRUE(bringForward(target));
    const auto targetProcess = X11Windows().focusedProcess();
    ASSERT_TRUE(targetProcess);
    const auto targetApp = X11Windows().application(*targetProcess).bundleID;
    ASSERT_TRUE(targetApp);
    ASSERT_TRUE(waitUntil([&] { return !seen.empty() && seen.back() == targetApp; }, 60000));
    const std::size_t before = seen.size();
    ASSERT_TRUE(bringForward(own));
    settle(400);
    EXPECT_EQ(seen.size(), before) << "this application's own window was noted";
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& app) { return app.has_value(); }))
        << "a change without an application was noted";
}

TEST_F(PinAmongWindows, StartFromOwnWindowBringsTheLastApplicationForward)
{
    const QString target = startManagedWindow("Pin target window");
    const QString own = showOwnWindow();
    ASSERT_FALSE(target.isEmpty());
    ASSERT_FALSE(own.isEmpty());
    ASSERT_TRUE(bringForward(target));
    // The target was the last other application in front (as the
    // application's own watcher notes it), then this application came forward.
    const auto targetProcess = X11Windows().focusedProcess();
    ASSERT_TRUE(targetProcess);
    app->noteFrontmostApp(X11Windows().application(*targetProcess).bundleID);
    ASSERT_TRUE(app->lastApp());
    ASSERT_TRUE(bringForward(own));

    app->startPinning();
    ASSERT_EQ(phase(), PinCoordinator::Phase::selecting) << alertText();
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == target; }, 60000))
        << "the target was not brought to the front; active: " << activeWindow().toStdString();
    settle(400);
    EXPECT_EQ(phase(), PinCoordinator::Phase::selecting) << "bringing the target forward ended the pick";
    ASSERT_TRUE(xdo({"key", "Escape"}));
    ASSERT_TRUE(waitUntil([&] { return phase() == PinCoordinator::Phase::idle; }, 60000));
    EXPECT_TRUE(anotherClientCanGrab());
}

TEST_F(PinAmongWindows, PressOutsideThePickerClosesIt)
{
    const QString target = startWindow(QUORVA_INPUT_TEST_WINDOW, {}, "Input test window");
    ASSERT_FALSE(target.isEmpty());
    const QString own = showOwnWindow();
    ASSERT_FALSE(own.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == own; }, 60000));
    ASSERT_TRUE(focusUnmanaged(target));

    // The pins of this test's guides (the pins file is shared with the other tests on this display).
    auto storedPins = [&] {
        const auto file = LocalGuidePinRepository::defaultFolder() / "pins.json";
        std::size_t count = 0;
        if (std::filesystem::exists(file))
            for (const GuidePin& pin : decodePinsFile(readFile(file)).pins)
                for (const auto& session : app->sessions())
                    count += pin.guide.sessionID == session.id ? 1 : 0;
        return count;
    };
    const std::size_t pinsBefore = 0;
    ASSERT_EQ(storedPins(), pinsBefore);

    ASSERT_NO_FATAL_FAILURE(pickSaveDraft());
    GuideSearchPanel* panel = openPicker();
    ASSERT_TRUE(panel) << "the guide picker did not open";
    ASSERT_TRUE(waitUntil([&] { return panel->list()->count() == 2; }, 60000)) << "the guides were not listed";
    // Each row shows its guide's first picture (in the middle of the box: the recording's colour).
    const QColor grey = GuideSearchPanel::rowPicture(std::nullopt).toImage().pixelColor(44, 30);
    auto pictureShown = [&](int row) {
        const QImage tile = panel->list()->item(row)->icon().pixmap(QSize(44, 30), 2.0).toImage();
        return tile.pixelColor(tile.width() / 2, tile.height() - 4) != grey;
    };
    ASSERT_TRUE(waitUntil([&] { return pictureShown(0) && pictureShown(1); }, 60000)) << "no row pictures";
    settle(300);
    const QString shotPath = QString("%1/pin-picker-thumbnails.png").arg(QUORVA_PIN_SCREENSHOTS);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    shot.save(shotPath);
    // The row picture of the newest guide sits at the left of the first row.
    const QRect firstRow = panel->list()->visualItemRect(panel->list()->item(0));
    const QPoint rowOrigin = panel->list()->viewport()->mapToGlobal(firstRow.topLeft());
    bool colourFound = false;
    for (int x = rowOrigin.x(); x < rowOrigin.x() + 60 && !colourFound; ++x)
        for (int y = rowOrigin.y(); y < rowOrigin.y() + firstRow.height() && !colourFound; ++y) {
            const QColor c = shot.pixelColor(x, y);
            for (const QColor& colour : colours)
                colourFound = colourFound || (std::abs(c.red() - colour.red()) < 24 &&
                                              std::abs(c.green() - colour.green()) < 24 &&
                                              std::abs(c.blue() - colour.blue()) < 24);
        }
    EXPECT_TRUE(colourFound) << "no guide picture on screen in the first row; see " << shotPath.toStdString();

    // A press inside the picker (its search field) keeps it open.
    const QPoint field = panel->searchField()->mapToGlobal(panel->searchField()->rect().center());
    ASSERT_TRUE(xdo({"mousemove", "--sync", QString::number(field.x()), QString::number(field.y())}));
    ASSERT_TRUE(xdo({"click", "1"}));
    settle(600);
    EXPECT_EQ(phase(), PinCoordinator::Phase::searching) << "a press in the picker closed it";

    // A press on the empty desktop closes it and brings the target back.
    ASSERT_TRUE(xdo({"mousemove", "--sync", "1700", "200"}));
    ASSERT_TRUE(xdo({"click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return phase() == PinCoordinator::Phase::idle; }, 60000))
        << "a press on the desktop left the picker open";
    EXPECT_TRUE(waitUntil([&] { return !panel || !panel->isVisible(); }, 60000));
    EXPECT_TRUE(waitUntil([&] { return focusedWindow() == target; }, 60000))
        << "the target did not get the focus back; focus: " << focusedWindow().toStdString();

    // Again, and this time a press on another window of this application.
    ASSERT_TRUE(inFront(target));
    ASSERT_NO_FATAL_FAILURE(pickSaveDraft());
    panel = openPicker();
    ASSERT_TRUE(panel);
    const QPoint inOwn = ownWindow->frameGeometry().center();
    ASSERT_FALSE(panel->frameGeometry().contains(inOwn));
    ASSERT_TRUE(xdo({"mousemove", "--sync", QString::number(inOwn.x()), QString::number(inOwn.y())}));
    ASSERT_TRUE(xdo({"click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return phase() == PinCoordinator::Phase::idle; }, 60000))
        << "a press on another window of this application left the picker open";

    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(storedPins(), pinsBefore) << "a cancelled picker saved a pin";
    EXPECT_TRUE(anotherClientCanGrab());

    // A third time a guide is picked: once saved, the target has the focus again.
    ASSERT_TRUE(focusUnmanaged(target));
    ASSERT_NO_FATAL_FAILURE(pickSaveDraft());
    panel = openPicker();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->list()->count() == 2; }, 60000));
    ASSERT_TRUE(xdo({"windowfocus", "--sync", QString::number(panel->winId())}));
    panel->activateWindow();
    panel->searchField()->setFocus();
    settle(300);
    ASSERT_TRUE(xdo({"key", "Return"}));
    ASSERT_TRUE(waitUntil([&] { return phase() == PinCoordinator::Phase::idle; }, 60000));
    EXPECT_EQ(toasts.size(), 1u);
    EXPECT_EQ(storedPins(), pinsBefore + 1);
    EXPECT_TRUE(waitUntil([&] { return focusedWindow() == target; }, 60000))
        << "the target did not get the focus back after the save; focus: " << focusedWindow().toStdString();
}

} // namespace
} // namespace quorva::test
