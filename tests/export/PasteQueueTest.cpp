// The paste queue's states on a hand-driven clock: preparing, arming, runs,
// stops and resumes, the expiry, the Esc key and the clipboard given back.

#include "ExportTestApp.h"
#include "PasteFakes.h"

#include "document/PageWriters.h"
#include "export/PasteQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace quorva {
namespace {

using Phase = PasteQueue::Phase;
using Kind = Phase::Kind;

class PasteQueueTest : public ::testing::Test {
protected:
    test::ManualPasteClock clock;
    test::FakeClipboard clipboard;
    test::FakeDesktop desktop{clock, clipboard};
    test::FakeEscapeKey escape;
    test::FakePanel panel;
    std::unique_ptr<PasteQueue> queue;
    std::vector<bool> armChanges;
    std::vector<std::string> failures;
    int builds = 0;

    void SetUp() override
    {
        clipboard.content.formats = {{"text/plain", "mine"}};
        PasteQueue::Services services;
        services.clock = &clock;
        services.desktop = &desktop;
        services.clipboard = &clipboard;
        services.escapeKey = &escape;
        services.panel = &panel;
        services.ownProcessID = 777;
        queue = std::make_unique<PasteQueue>(services);
        queue->onArmChange = [this](bool armed) { armChanges.push_back(armed); };
        queue->onFailure = [this](const std::string& message) { failures.push_back(message); };
    }

    void prepare(int steps = 2)
    {
        queue->prepare([this, steps] {
            ++builds;
            return std::optional<ClipSet>(test::sampleClips(steps, false));
        });
    }
    void prepared(int steps = 2)
    {
        prepare(steps);
        clock.advance(0.05);
        ASSERT_EQ(queue->phase(), Phase::of(Kind::ready));
    }
    // Pastes, the stop button pressed during keystroke `n`.
    void pasteStoppingAt(int n)
    {
        desktop.onKeystroke = [this, n] {
            if (desktop.keystrokes == n)
                queue->requestStop();
        };
        queue->startPasting();
        clock.advance(10);
    }
    bool usersClipboardBack() const
    {
        const auto* text = clipboard.content.data("text/plain");
        return text && *text == "mine";
    }
};

TEST_F(PasteQueueTest, PreparingShowsThePanelThenArmsAndExpiresAfterFifteenMinutes)
{
    prepare();
    EXPECT_EQ(queue->phase(), Phase::of(Kind::preparing));
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(builds, 0) << "the set is built after the panel had a moment to draw";
    clock.advance(0.03);
    EXPECT_EQ(queue->phase(), Phase::of(Kind::ready));
    EXPECT_TRUE(queue->isArmed());
    EXPECT_EQ(armChanges, (std::vector<bool>{true}));
    EXPECT_EQ(queue->clips()->pieces.size(), 3u);

    clock.advance(899);
    EXPECT_TRUE(queue->isArmed());
    clock.advance(1.5);
    EXPECT_EQ(queue->phase(), Phase::of(Kind::idle));
    EXPECT_FALSE(queue->clips());
    EXPECT_EQ(armChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(panel.visible);
}

// A Cancel while the set is being prepared must leave nothing armed, also
// once the preparation's pause is over.
TEST_F(PasteQueueTest, CancelWhilePreparingLeavesNothingArmed)
{
    prepare();
    queue->disarm();
    clock.advance(1000);
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(queue->phase(), Phase::of(Kind::idle));
    EXPECT_FALSE(queue->clips());
    EXPECT_EQ(armChanges, (std::vector<bool>{false}));
    EXPECT_FALSE(panel.visible);
    queue->startPasting();
    clock.advance(10);
    EXPECT_EQ(desktop.keystrokes, 0);
}

TEST_F(PasteQueueTest, PreparationThatFailsOrFindsTheGuideGoneEndsIdle)
{
    queue->prepare([]() -> std::optional<ClipSet> { throw std::runtime_error("The pictures couldn't be made."); });
    clock.advance(0.1);
    EXPECT_EQ(queue->phase(), Phase::of(Kind::idle));
    EXPECT_EQ(failures, (std::vector<std::string>{"The pictures couldn't be made."}));
    queue->prepare([] { return std::optional<ClipSet>(); });
    clock.advance(0.1);
    EXPECT_EQ(queue->phase(), Phase::of(Kind::idle));
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(armChanges, (std::vector<bool>{false, false}));
}

TEST_F(PasteQueueTest, StartDoesNothingUnlessArmed)
{
    queue->startPasting(); // idle
    prepare();
    queue->startPasting(); // preparing
    clock.advance(0.05);
    queue->startPasting(); // ready: runs
    clock.advance(2);
    ASSERT_EQ(queue->phase(), Phase::of(Kind::finished));
    const int keystrokes = desktop.keystrokes;
    queue->startPasting(); // finished
    clock.advance(1);
    EXPECT_EQ(desktop.keystrokes, keystrokes);
}

TEST_F(PasteQueueTest, FinishedRunDisarmsAndHidesThePanelTwoAndAHalfSecondsLater)
{
    prepared();
    std::vector<std::size_t> done;
    QObject::connect(queue.get(), &PasteQueue::phaseChanged, [&] {
        if (queue->phase().is(Kind::pasting))
            done.push_back(queue->phase().count);
    });
    queue->startPasting();
    clock.advance(2);
    EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(queue->phase(), Phase::of(Kind::finished));
    EXPECT_EQ(armChanges, (std::vector<bool>{true, false}));
    EXPECT_TRUE(usersClipboardBack());
    EXPECT_TRUE(panel.visible);
    clock.advance(2.6);
    EXPECT_EQ(queue->phase(), Phase::of(Kind::idle));
    EXPECT_FALSE(panel.visible);

    // A new preparation within the 2.5 seconds is not undone.
    prepared();
    queue->startPasting();
    clock.advance(2);
    prepare();
    clock.advance(3);
    EXPECT_EQ(queue->phase(), Phase::of(Kind::ready));
}

// Pasted into a window that takes text only: the run ends with the
// pictures not taken, and the panel says so until it is closed or the
// queue expires, instead of going as a whole paste does.
TEST_F(PasteQueueTest, APasteThatLeftThePicturesSaysSoAndStaysUntilItExpires)
{
    desktop.takesPictures = false;
    queue->prepare([] { return std::optional<ClipSet>(test::sampleClips(2, true)); });
    clock.advance(0.05);
    queue->startPasting();
    clock.advance(30);
    EXPECT_EQ(queue->phase(), Phase::finished(2, 0));
    EXPECT_EQ(desktop.pasted(), (std::vector<std::string>{"# Guide\n\n", "## Step 1\n\n", "## Step 2\n\n"}));
    EXPECT_EQ(armChanges, (std::vector<bool>{true, false}));
    EXPECT_TRUE(usersClipboardBack());
    clock.advance(60);
    EXPECT_EQ(queue->phase(), Phase::finished(2, 0));
    EXPECT_TRUE(panel.visible);
    clock.advance(PasteQueue::kExpirySeconds);
    EXPECT_EQ(queue->phase(), Phase::of(Kind::idle));
    EXPECT_FALSE(panel.visible);
}

TEST_F(PasteQueueTest, EscStopsOnlyDuringARunAndContinueResumesWhereItStopped)
{
    prepared(3);
    EXPECT_TRUE(escape.registered.empty()) << "no Esc listener before a run";
    escape.press(PasteQueue::kEscapeKeyCode);
    EXPECT_EQ(queue->phase(), Phase::of(Kind::ready));

    desktop.onKeystroke = [this] {
        if (desktop.keystrokes == 2) {
            escape.press(0);                 // another key: nothing happens
            EXPECT_FALSE(queue->stopRequested());
            escape.press(PasteQueue::kEscapeKeyCode);
        }
    };
    queue->startPasting();
    ASSERT_EQ(escape.registered.size(), 1u);
    EXPECT_EQ(escape.registered.begin()->second.keyCode, PasteQueue::kEscapeKeyCode);
    EXPECT_EQ(escape.registered.begin()->second.modifiers, 0u);
    clock.advance(10);
    EXPECT_EQ(queue->phase(), Phase::stopped(2, "Stopped"));
    EXPECT_TRUE(escape.registered.empty()) << "the Esc listener goes with the run";
    EXPECT_TRUE(usersClipboardBack());
    EXPECT_TRUE(queue->isArmed());

    desktop.onKeystroke = nullptr;
    std::vector<std::size_t> done;
    QObject::connect(queue.get(), &PasteQueue::phaseChanged, [&] {
        if (queue->phase().is(Kind::pasting))
            done.push_back(queue->phase().count);
    });
    queue->startPasting();
    clock.advance(2);
    EXPECT_EQ(done, (std::vector<std::size_t>{2, 3, 4}));
    EXPECT_EQ(desktop.pasted(),
              (std::vector<std::string>{"# Guide\n\n", "## Step 1\n\n", "## Step 2\n\n", "## Step 3\n\n"}));
    EXPECT_EQ(queue->phase(), Phase::of(Kind::finished));
}

TEST_F(PasteQueueTest, StopButtonStopsBeforeTheNextPiece)
{
    prepared(3);
    pasteStoppingAt(1);
    EXPECT_EQ(queue->phase(), Phase::stopped(1, "Stopped"));
    EXPECT_EQ(desktop.keystrokes, 1);
}

TEST_F(PasteQueueTest, EveryFailureBecomesAStopWithItsReasonAndAFreshExpiry)
{
    struct Case {
        const char* name;
        bool keys;
        std::optional<FrontWindow> front;
        int changeAfter; // keystrokes after which another window comes forward (0: never)
        Phase expected;
        std::optional<std::string> clipboardUnanswered = std::nullopt; // the holder of the user's clipboard never answers
    };
    const Case cases[] = {
        { "no keystrokes", false, FrontWindow { 1, 4242 }, 0,
            Phase::stopped(0, "Quorva can’t paste here: the X display offers no input access (XTEST)") },
        { "own window in front", true, FrontWindow { 1, 777 }, 0,
            Phase::stopped(0, "Click where the guide should go first") },
        { "nothing in front", true, std::nullopt, 0, Phase::stopped(0, "Click where the guide should go first") },
        // The second keystroke went to the window that came forward: the
        // second piece is where a later run starts.
        { "changed after a piece", true, FrontWindow { 1, 4242 }, 2, Phase::stopped(1, "Another window came forward") },
        { "clipboard holder never answers", true, FrontWindow { 1, 4242 }, 0,
            Phase::stopped(0, "Nothing was pasted: the application holding the clipboard did not answer (try again "
                              "once it responds, or copy something else first)"),
            "the application holding the clipboard did not answer" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepared();
        desktop.keysAllowed = c.keys;
        desktop.front = c.front;
        desktop.keystrokes = 0;
        clipboard.unanswered = c.clipboardUnanswered;
        desktop.onKeystroke = [this, &c] {
            if (desktop.keystrokes == c.changeAfter)
                desktop.front = FrontWindow{2, 5151};
        };
        queue->startPasting();
        clock.advance(5);
        EXPECT_EQ(queue->phase(), c.expected);
        EXPECT_TRUE(queue->isArmed());
        EXPECT_TRUE(usersClipboardBack());
        clock.advance(890);
        EXPECT_TRUE(queue->isArmed());
        clock.advance(10);
        EXPECT_EQ(queue->phase(), Phase::of(Kind::idle));
        EXPECT_TRUE(usersClipboardBack()) << "the expiry leaves the user's clipboard in place";
        desktop.onKeystroke = nullptr;
    }
}

TEST_F(PasteQueueTest, ExpiryAndPreparationAreIgnoredDuringARun)
{
    prepared(1);
    desktop.readDelay.reset(); // a target that never reads keeps the run going
    clock.advance(898);
    queue->startPasting();
    prepare();
    clock.advance(4);
    EXPECT_TRUE(queue->phase().is(Kind::pasting));
    EXPECT_EQ(builds, 1);
    clock.advance(9); // two pieces, each offered twice
    EXPECT_EQ(queue->phase(), Phase::finished(0, 2));
}

TEST_F(PasteQueueTest, PreparingWhileStoppedReplacesTheSetAndStartsOver)
{
    prepared(3);
    pasteStoppingAt(2);
    ASSERT_EQ(queue->phase(), Phase::stopped(2, "Stopped"));
    desktop.onKeystroke = nullptr;
    prepared(1);
    desktop.received.clear();
    queue->startPasting();
    clock.advance(10);
    EXPECT_EQ(desktop.pasted(), (std::vector<std::string>{"# Guide\n\n", "## Step 1\n\n"}));
}

TEST_F(PasteQueueTest, ShutDownDuringARunGivesTheClipboardBackAtOnce)
{
    prepared(3);
    queue->startPasting();
    clock.advance(0.1);
    ASSERT_TRUE(queue->phase().is(Kind::pasting));
    EXPECT_FALSE(usersClipboardBack());
    queue->shutDown();
    EXPECT_TRUE(usersClipboardBack());
    EXPECT_EQ(queue->phase(), Phase::of(Kind::idle));
    EXPECT_TRUE(escape.registered.empty());
    EXPECT_EQ(armChanges.back(), false);
    const int keystrokes = desktop.keystrokes;
    clock.advance(60);
    EXPECT_EQ(desktop.keystrokes, keystrokes);
}

TEST_F(PasteQueueTest, DestroyingTheQueueMidRunGivesTheClipboardBack)
{
    prepared(3);
    queue->startPasting();
    clock.advance(0.1);
    queue.reset();
    EXPECT_TRUE(usersClipboardBack());
    clock.advance(60);
}

// Copy for Markdown used to draw every step on the interface thread: with a
// background runner the set is built there, its steps drawn show in the
// phase, and a Cancel stops the drawing and arms nothing.
class PasteQueueInBackground : public PasteQueueTest {
protected:
    void SetUp() override
    {
        test::ensureApplication();
        PasteQueue::Services services;
        services.clock = &clock;
        services.desktop = &desktop;
        services.clipboard = &clipboard;
        services.panel = &panel;
        services.background = [this](std::function<void()> work) { job = std::move(work); };
        queue = std::make_unique<PasteQueue>(services);
        queue->onArmChange = [this](bool armed) { armChanges.push_back(armed); };
        queue->onFailure = [this](const std::string& message) { failures.push_back(message); };
    }
    void prepareDrawing(std::size_t steps)
    {
        queue->prepare([this, steps] {
            builder = std::this_thread::get_id();
            for (std::size_t i = 0; i < steps; ++i) {
                RenderWatch::check();
                RenderWatch::stepTaken(i + 1, steps);
                if (i == 0 && cancelAfterFirst)
                    cancelRequested.store(true);
                while (cancelAfterFirst && !proceed.load())
                    std::this_thread::yield();
            }
            return std::optional<ClipSet>(test::sampleClips(int(steps), false));
        });
    }
    static bool settle(const std::function<bool()>& condition)
    {
        QElapsedTimer waited;
        waited.start();
        while (!condition() && waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return condition();
    }
    std::function<void()> job;
    std::thread::id builder;
    bool cancelAfterFirst = false;
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> proceed{false};
};

TEST_F(PasteQueueInBackground, TheSetIsBuiltOnTheWorkerWithItsProgressShown)
{
    prepareDrawing(3);
    clock.advance(0.05);
    ASSERT_TRUE(job) << "the building is left to the background runner";
    EXPECT_EQ(queue->phase().kind, Kind::preparing);
    std::thread worker(job);
    worker.join();
    EXPECT_NE(builder, std::this_thread::get_id());
    EXPECT_EQ(queue->phase().kind, Kind::preparing) << "armed on the interface thread only";
    std::vector<Phase> seen;
    QObject::connect(queue.get(), &PasteQueue::phaseChanged, [&] { seen.push_back(queue->phase()); });
    ASSERT_TRUE(settle([&] { return queue->phase().is(Kind::ready); }));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), Phase::preparing(1, 3));
    EXPECT_EQ(seen[seen.size() - 2], Phase::preparing(3, 3));
    EXPECT_EQ(armChanges, std::vector<bool>{true});
    EXPECT_TRUE(failures.empty());
}

TEST_F(PasteQueueInBackground, CancelWhileDrawingStopsTheWorkerAndArmsNothing)
{
    cancelAfterFirst = true;
    prepareDrawing(5);
    clock.advance(0.05);
    ASSERT_TRUE(job);
    std::thread worker(job);
    ASSERT_TRUE(settle([&] { return cancelRequested.load(); }));
    queue->disarm(); // the panel's Cancel
    proceed.store(true);
    worker.join();
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_EQ(queue->phase(), Phase::of(Kind::idle));
    EXPECT_FALSE(queue->clips());
    EXPECT_TRUE(failures.empty()) << "a cancel is not a failure";
    EXPECT_EQ(std::count(armChanges.begin(), armChanges.end(), true), 0);
}

} // namespace
} // namespace quorva
