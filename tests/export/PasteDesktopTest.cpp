// Pasting a guide into another application on a real X display: a small Qt
// text window (the receiver, its own process) is in front, the paste
// shortcut is pressed through XTest, and the receiver must get the header,
// the step text and the step picture in order, and afterwards the user's own
// clipboard text. A slow receiver, which asks for the clipboard only long
// after the keystroke, must still get every piece. The panel is grabbed
// while pasting and checked for size and place, and it stays in view on
// another workspace.

#include "ExportTestApp.h"

#include "capture/ControlsTestDisplay.h"
#include "capture/GlobalShortcuts.h"
#include "document/DocumentFixture.h"
#include "export/GuideClipSet.h"
#include "export/PastePanel.h"
#include "model/UserDefaults.h"
#include "platform/KeyCodeTable.h"
#include "platform/X11Clipboard.h"
#include "platform/X11HotKeyRegistrar.h"
#include "platform/X11PasteDesktop.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorva {
namespace {

constexpr std::uint8_t kControl = 37;
constexpr std::uint8_t kAlt = 64;
constexpr std::uint8_t kSuper = 133;

template <class F>
bool waitFor(F done, int milliseconds = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return done();
}

PasteQueuePhase hotKeyPhase(const PasteQueue::Phase& phase)
{
    using K = PasteQueue::Phase::Kind;
    switch (phase.kind) {
    case K::pasting:
        return PasteQueuePhase::pasting;
    case K::stopped:
        return PasteQueuePhase::stopped;
    case K::preparing:
        return PasteQueuePhase::preparing;
    case K::ready:
        return PasteQueuePhase::ready;
    case K::finished:
        return PasteQueuePhase::finished;
    case K::idle:
        break;
    }
    return PasteQueuePhase::idle;
}

struct ReceiverCase {
    const char* name;
    int delayMs;
};

void PrintTo(const ReceiverCase& c, std::ostream* out)
{
    *out << c.name << " receiver (" << c.delayMs << " ms)";
}

class PasteDesktop : public ::testing::TestWithParam<ReceiverCase> {
protected:
    void SetUp() override
    {
        if (!test::hasDisplay())
            GTEST_SKIP() << "needs an X display (run under desktop-run)";
        test::ensureApplication();
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "the application is not on the X display";
        // Synthetic keys reach every client of the display: take turns with
        // the other keyboard tests on it.
        std::string display = std::getenv("DISPLAY");
        for (auto& ch : display)
            if (ch == '/' || ch == ':')
                ch = '_';
        lock_ = ::open(("/tmp/quorva-controls-keys" + display + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ >= 0)
            ::flock(lock_, LOCK_EX);
    }
    void TearDown() override
    {
        if (receiver_.state() != QProcess::NotRunning) {
            receiver_.kill();
            receiver_.waitForFinished(3000);
        }
        if (lock_ >= 0)
            ::close(lock_);
    }

    QStringList logLines() const
    {
        QFile file(QString::fromStdString(log_.string()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList pastes() const
    {
        QStringList lines = logLines();
        lines.removeIf([](const QString& l) { return l.startsWith("ready"); });
        return lines;
    }
    static QString textLine(const std::string& text)
    {
        return "text " + QString::fromLatin1(QByteArray::fromStdString(text).toBase64());
    }

    void startReceiver(int delayMs, const QString& ownText)
    {
        log_ = dir_ / "receiver.log";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        receiver_.setProcessEnvironment(env);
        receiver_.start(QUORVA_PASTE_RECEIVER,
                        {QString::fromStdString(log_.string()), QString::number(delayMs), ownText});
        ASSERT_TRUE(receiver_.waitForStarted(30000));
        ASSERT_TRUE(waitFor([&] { return !logLines().isEmpty(); })) << "the receiver never came up";
    }

    int lock_ = -1;
    test::TempDir dir_;
    std::filesystem::path log_;
    QProcess receiver_;
};

// The queue over the real desktop with its panel and the paste shortcut,
// prepared with a guide of one step with a recorded frame.
// The real clock, except that the finished run's linger (after which the
// panel goes) starts only once the test has looked at the panel: on a busy
// machine the window manager may frame and place it after a quick run ended.
class LingerHeldClock final : public PasteClock {
public:
    double seconds() override { return real_.seconds(); }
    std::unique_ptr<PasteTimer> after(double seconds, std::function<void()> action) override
    {
        if (seconds != PasteQueue::kFinishedLinger || released_)
            return real_.after(seconds, std::move(action));
        auto timer = std::make_unique<HeldTimer>(*this, std::move(action));
        held_ = timer.get();
        return timer;
    }
    // Starts the linger held so far, for its whole length, and every later one at once.
    void releaseLinger()
    {
        released_ = true;
        if (held_ && held_->action)
            held_->timer = real_.after(PasteQueue::kFinishedLinger, held_->action);
    }

private:
    struct HeldTimer final : PasteTimer {
        HeldTimer(LingerHeldClock& owner, std::function<void()> a) : clock(owner), action(std::move(a)) {}
        ~HeldTimer() override
        {
            if (clock.held_ == this)
                clock.held_ = nullptr;
        }
        void cancel() override
        {
            action = nullptr;
            timer.reset();
        }
        LingerHeldClock& clock;
        std::function<void()> action;
        std::unique_ptr<PasteTimer> timer;
    };

    QtPasteClock real_;
    HeldTimer* held_ = nullptr;
    bool released_ = false;
};

struct PasteRig {
    X11PasteDesktop desktop;
    LingerHeldClock clock;
    X11Clipboard clipboard;
    X11HotKeyRegistrar escapeKey;
    PastePanel panel;
    std::unique_ptr<PasteQueue> queue;
    UserDefaults defaults = UserDefaults::inMemory();
    X11HotKeyRegistrar hotKeys;
    std::unique_ptr<GlobalShortcuts> shortcuts;
    test::RecordingFolder folder{2, QSize(320, 200)};
    std::unique_ptr<GuideDocument> document;

    PasteRig()
    {
        PasteQueue::Services services;
        services.clock = &clock;
        services.desktop = &desktop;
        services.clipboard = &clipboard;
        services.escapeKey = &escapeKey;
        services.panel = &panel;
        services.ownProcessID = QCoreApplication::applicationPid();
        // The receiver asks for each piece when it gets to it, which on a busy
        // machine can be well after the usual time-out: the engine waits for it
        // here, so that every piece is pasted because it was asked for.
        services.timing.requestTimeout = 60;
        queue = std::make_unique<PasteQueue>(services);
        queue->setShortcutText(Shortcut::standardPaste().symbolText());
        shortcuts = std::make_unique<GlobalShortcuts>(hotKeys, defaults, [] {}, [this] { queue->startPasting(); });
        QObject::connect(queue.get(), &PasteQueue::phaseChanged,
                         [this] { shortcuts->setPasteQueuePhase(hotKeyPhase(queue->phase())); });
        folder.guide.steps = {test::frameStep(1, 1, "Open the menu")};
        folder.guide.steps[0].detail = "It is at the top.";
        document = folder.open();
    }
    ~PasteRig() { queue.reset(); }

    bool prepare()
    {
        queue->prepare([this] { return std::optional<ClipSet>(guideClipSet(*document, true, defaults)); });
        return waitFor([&] { return queue->phase().is(PasteQueue::Phase::Kind::ready); });
    }
    void pressPasteShortcut(test::OtherClient& keyboard)
    {
        keyboard.chord({kControl, kAlt, kSuper}, static_cast<std::uint8_t>(*keycodes::xKeycodeForStored(9)));
    }
};

TEST_P(PasteDesktop, ShortcutPastesEveryPieceInOrderAndGivesTheClipboardBack)
{
    const QString ownText = "the user's own clipboard text";
    startReceiver(GetParam().delayMs, ownText);
    PasteRig rig;
    ASSERT_TRUE(rig.desktop.canPostKeys());
    ASSERT_TRUE(waitFor([&] {
        const auto front = rig.desktop.frontWindow();
        return front && front->processID == receiver_.processId();
    })) << "the receiver never came to the front";
    PasteQueue& queue = *rig.queue;
    EXPECT_FALSE(rig.shortcuts->isPasteRegistered());
    ASSERT_TRUE(rig.prepare());
    ASSERT_EQ(queue.clips()->pieces.size(), 3u);
    EXPECT_TRUE(rig.shortcuts->isPasteRegistered()) << "armed: the paste shortcut is held";

    test::OtherClient keyboard;
    rig.pressPasteShortcut(keyboard);

    // While pasting: the panel floats at the top centre and leaves the focus where it was.
    ASSERT_TRUE(
        waitFor([&] { return queue.phase().is(PasteQueue::Phase::Kind::pasting) && queue.phase().count >= 1; }));
    QWidget* window = rig.panel.window();
    ASSERT_TRUE(window && window->isVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint placed(area.x() + area.width() / 2 - 190, area.top() + 40);
    // The window manager frames and places the panel a moment after it shows.
    waitFor([&] { return window->frameGeometry().topLeft() == placed; });
    const QRect frame = window->frameGeometry();
    EXPECT_EQ(frame.width(), 380);
    EXPECT_GE(frame.height(), 100);
    EXPECT_LE(frame.height(), 260);
    EXPECT_EQ(frame.x(), placed.x());
    EXPECT_EQ(frame.y(), placed.y());
    // The panel is drawn there (once painted): its body differs from the desktop beside it.
    QImage screen;
    const auto drawn = [&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return screen.pixel(frame.center()) != screen.pixel(frame.right() + 10, frame.center().y());
    };
    EXPECT_TRUE(waitFor(drawn)) << "the panel was not drawn where it lies";
    const QString shot = QString("paste-panel-%1.png").arg(GetParam().name);
    screen.copy(frame.adjusted(-20, -20, 20, 20)).save(test::screenshotPath(shot));
    const auto front = rig.desktop.frontWindow();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processID, receiver_.processId()) << "the panel took the focus";

    ASSERT_TRUE(waitFor([&] { return queue.phase().is(PasteQueue::Phase::Kind::finished); }, 240000))
        << "phase " << int(queue.phase().kind) << " " << queue.phase().why;
    rig.clock.releaseLinger();
    const auto& pieces = queue.clips()->pieces;
    ASSERT_TRUE(waitFor([&] { return pastes().size() >= 3; }));
    const QStringList got = pastes();
    ASSERT_EQ(got.size(), 3) << got.join('\n').toStdString();
    EXPECT_EQ(got[0].toStdString(), textLine(pieces[0].asText()->text).toStdString());
    EXPECT_EQ(got[1].toStdString(), textLine("## Step 1 — Open the menu\n\nIt is at the top.\n\n").toStdString());
    EXPECT_TRUE(got[2].startsWith("image ")) << got[2].toStdString();
    EXPECT_NE(got[2], "image 0 0");
    EXPECT_EQ(queue.engine().unansweredPieces(), 0u) << "each piece went on because the receiver asked for it";

    // The clipboard holds the user's text again: the receiver pastes it.
    keyboard.chord({kControl}, static_cast<std::uint8_t>(*keycodes::xKeycodeForStored(9)));
    ASSERT_TRUE(waitFor([&] { return pastes().size() >= 4; }));
    EXPECT_EQ(pastes()[3].toStdString(), textLine(ownText.toStdString()).toStdString());

    // 2.5 seconds after the run the queue is idle and the shortcut let go.
    ASSERT_TRUE(waitFor([&] { return queue.phase().is(PasteQueue::Phase::Kind::idle); }));
    EXPECT_FALSE(rig.shortcuts->isPasteRegistered());
    EXPECT_FALSE(window->isVisible());
}

using PasteDesktopEscape = PasteDesktop;

// Esc pressed in the target while pasting stops the run before its next
// piece; the user's clipboard is back and the queue stays armed.
TEST_F(PasteDesktopEscape, EscStopsTheRunAndTheClipboardIsTheUsersAgain)
{
    const QString ownText = "kept while stopped";
    startReceiver(1200, ownText);
    PasteRig rig;
    ASSERT_TRUE(waitFor([&] {
        const auto front = rig.desktop.frontWindow();
        return front && front->processID == receiver_.processId();
    }));
    ASSERT_TRUE(rig.prepare());
    EXPECT_FALSE(rig.queue->isEscapeListening());
    test::OtherClient keyboard;
    rig.pressPasteShortcut(keyboard);
    ASSERT_TRUE(waitFor([&] {
        return rig.queue->isEscapeListening() && rig.queue->phase().is(PasteQueue::Phase::Kind::pasting) &&
               rig.queue->phase().count >= 1;
    }));
    constexpr std::uint8_t kEscape = 9;
    keyboard.chord({}, kEscape);
    ASSERT_TRUE(waitFor([&] { return rig.queue->phase().is(PasteQueue::Phase::Kind::stopped); }));
    EXPECT_EQ(rig.queue->phase().why, "Stopped");
    EXPECT_GE(rig.queue->phase().count, 1u);
    EXPECT_LT(rig.queue->phase().count, 3u);
    EXPECT_FALSE(rig.queue->isEscapeListening());
    EXPECT_TRUE(rig.shortcuts->isPasteRegistered()) << "stopped: still armed";
    const int pasted = int(pastes().size());
    keyboard.chord({kControl}, static_cast<std::uint8_t>(*keycodes::xKeycodeForStored(9)));
    ASSERT_TRUE(waitFor([&] { return int(pastes().size()) > pasted; }));
    EXPECT_EQ(pastes().back().toStdString(), textLine(ownText.toStdString()).toStdString());
}

using PasteDesktopWorkspaces = PasteDesktop;

// Runs an X tool; false when it fails. `output` gets what it printed.
bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return true;
}

// What an X tool prints, or nothing when it fails.
QString toolOutput(const QString& program, const QStringList& arguments)
{
    QString output;
    return runTool(program, arguments, &output) ? output : QString();
}

// The panel floats on every workspace: shown while the user is on the
// first, it is still in view, drawn at its place, once they switched to the
// second.
TEST_F(PasteDesktopWorkspaces, PanelStaysInViewOnAnotherWorkspace)
{
    if (toolOutput("xdotool", {"get_num_desktops"}).trimmed().toInt() < 2) {
        ASSERT_TRUE(runTool("xdotool", {"set_num_desktops", "2"})) << "the window manager has one workspace";
    }
    ASSERT_GE(toolOutput("xdotool", {"get_num_desktops"}).trimmed().toInt(), 2);
    ASSERT_TRUE(runTool("xdotool", {"set_desktop", "0"}));
    struct BackToTheFirst {
        ~BackToTheFirst() { runTool("xdotool", {"set_desktop", "0"}); }
    } backToTheFirst;

    PasteRig rig;
    ASSERT_TRUE(rig.prepare());
    QWidget* window = rig.panel.window();
    ASSERT_TRUE(window && window->isVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint placed(area.x() + area.width() / 2 - 190, area.top() + 40);
    ASSERT_TRUE(waitFor([&] { return window->frameGeometry().topLeft() == placed; })) << "the panel was not placed";
    const QString id = QString::number(window->winId());
    const QString hints = toolOutput("xprop", {"-id", id, "_NET_WM_DESKTOP", "_NET_WM_STATE"});
    EXPECT_TRUE(hints.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295")) << hints.toStdString();
    // Window managers that know the sticky state keep it (openbox knows
    // only the workspace number for it).
    if (toolOutput("xprop", {"-root", "_NET_SUPPORTED"}).contains("_NET_WM_STATE_STICKY")) {
        EXPECT_TRUE(hints.contains("_NET_WM_STATE_STICKY")) << hints.toStdString();
    }
    EXPECT_TRUE(hints.contains("_NET_WM_STATE_ABOVE")) << hints.toStdString();

    ASSERT_TRUE(runTool("xdotool", {"set_desktop", "1"}));
    ASSERT_TRUE(waitFor([] { return toolOutput("xdotool", {"get_desktop"}).trimmed() == "1"; })) << "no switch";
    EXPECT_TRUE(waitFor([&] { return toolOutput("xwininfo", {"-id", id}).contains("Map State: IsViewable"); }))
        << "the panel went with the first workspace";
    // What the screen shows where the panel lies is the panel's own drawing.
    const QRect frame = window->frameGeometry();
    QImage screen;
    const auto drawn = [&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QImage own = window->grab().toImage();
        int same = 0, all = 0;
        for (int y = 2; y < frame.height() - 2; y += 7)
            for (int x = 2; x < frame.width() - 2; x += 7) {
                ++all;
                const QColor a = screen.pixelColor(frame.topLeft() + QPoint(x, y));
                const QColor b = own.pixelColor(QPoint(x, y) * own.devicePixelRatio());
                same += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
            }
        return all > 0 && same > all * 9 / 10;
    };
    EXPECT_TRUE(waitFor(drawn)) << "the panel is not drawn on the second workspace";
    screen.copy(frame.adjusted(-20, -20, 20, 20)).save(test::screenshotPath("paste-panel-second-workspace.png"));

    // Hidden and shown again, it is marked for every workspace once more.
    rig.panel.hide();
    ASSERT_TRUE(waitFor([&] { return !toolOutput("xwininfo", {"-id", id}).contains("IsViewable"); }));
    rig.panel.show(*rig.queue);
    ASSERT_TRUE(runTool("xdotool", {"set_desktop", "0"}));
    ASSERT_TRUE(waitFor([] { return toolOutput("xdotool", {"get_desktop"}).trimmed() == "0"; }));
    EXPECT_TRUE(waitFor([&] { return toolOutput("xwininfo", {"-id", id}).contains("Map State: IsViewable"); }))
        << "shown again on the second workspace, the panel stayed there";
}

INSTANTIATE_TEST_SUITE_P(Receivers, PasteDesktop,
    ::testing::Values(ReceiverCase { "Prompt", 0 }, ReceiverCase { "Slow", 1200 }),
    [](const ::testing::TestParamInfo<ReceiverCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
