#include "PinFixtures.h"
#include "pins/PinCoordinator.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <deque>

namespace quorva {
namespace {

struct FakeInspector : PinInspector {
    PinTargetApp targetApp;
    std::optional<HoverTarget> hover;
    std::optional<CapturedElement> captured;
    std::string failure = "That element can't take a pin.";
    const PinTargetApp& target() const override { return targetApp; }
    std::optional<HoverTarget> hoverTarget(QPoint) override { return hover; }
    CapturedElement capture(QPoint) override
    {
        if (!captured)
            throw PageCaptureError(failure);
        return *captured;
    }
};

struct TapLog {
    int starts = 0, stops = 0;
    bool refuse = false;
    PinSelectionTap* live = nullptr;
};

struct FakeTap : PinSelectionTap {
    explicit FakeTap(TapLog& log) : log(log) {}
    ~FakeTap() override
    {
        if (log.live == this)
            log.live = nullptr;
    }
    bool start() override
    {
        ++log.starts;
        log.live = this;
        return !log.refuse;
    }
    void stop() override { ++log.stops; }
    TapLog& log;
};

struct OverlayLog {
    bool visible = false;
    PinOverlayModel last;
};

struct FakeOverlay : PinOverlay {
    explicit FakeOverlay(OverlayLog& log) : log(log) {}
    void show(const PinOverlayModel& m) override { log.visible = true, log.last = m; }
    void update(const PinOverlayModel& m) override { log.last = m; }
    void hide() override { log.visible = false; }
    OverlayLog& log;
};

struct PickerLog {
    bool open = false;
    GuideSearchModel* model = nullptr;
};

struct FakePicker : GuidePicker {
    explicit FakePicker(PickerLog& log) : log(log) {}
    void show(GuideSearchModel& m, QRect) override { log.open = true, log.model = &m; }
    void close() override { log.open = false; }
    PickerLog& log;
};

// The desktop's activation reports: the live observer's callback, if any.
struct ObserverLog {
    int made = 0;
    int live = 0;
    ActivationObserver::Callback report;
};

struct FakeObserver : ActivationObserver {
    explicit FakeObserver(ObserverLog& log) : log(log) { ++log.live; }
    ~FakeObserver() override { --log.live; }
    ObserverLog& log;
};

struct MemoryRepository : GuidePinRepository {
    std::vector<GuidePin> stored;
    bool readOnly = false;
    std::vector<GuidePin> allPins() override { return stored; }
    void save(const GuidePin& pin) override
    {
        if (readOnly)
            throw PinStorageError::readOnly();
        std::erase_if(stored, [&](const GuidePin& p) { return p.id == pin.id; });
        stored.push_back(pin);
    }
    void remove(const Uuid&) override {}
    std::optional<std::string> readOnlyReason() override { return std::nullopt; }
};

class PinFlow : public ::testing::Test {
protected:
    PinFlow()
    {
        // Ended observers are released by a queued call.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "quorva_pins_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        inspector->targetApp = {browserApp, "Chromium", BrowserCatalog::browser("chromium")};
        CapturedElement element;
        element.page.domain = "example.com";
        element.page.normalizedURL = "example.com/users/12345/profile";
        element.page.match = {URLMatchScope::similarPages, "example.com/users/*/profile"};
        element.element.role = "AXButton";
        element.element.name = "Save";
        element.strength = PinStrength::medium;
        element.summary = "button “Save”";
        inspector->captured = element;
        inspector->hover = HoverTarget{QRect(10, 20, 30, 40), "button “Save”"};
        SessionSummary summary;
        summary.id = guideID;
        summary.guideTitle = "Edit a profile";
        sessions.push_back(summary);
    }

    PinFlowEnvironment environment()
    {
        PinFlowEnvironment env;
        env.isTrusted = [this] { return trusted; };
        env.frontmostApp = [this] { return frontmost; };
        env.runningApp = [this](const std::string& id) -> std::optional<RunningApp> {
            if (id == browserApp.bundleID)
                return browserApp;
            return std::nullopt;
        };
        env.makeInspector = [this](const RunningApp&) -> std::shared_ptr<PinInspector> { return inspector; };
        env.activate = [this](const RunningApp& app) {
            activated.push_back(app.name);
            pickerOpenAtActivation.push_back(picker.open);
        };
        env.makeTap = [this] { return std::make_unique<FakeTap>(taps); };
        env.observeActivations = [this](ActivationObserver::Callback report) -> std::unique_ptr<ActivationObserver> {
            ++observers.made;
            observers.report = std::move(report);
            return std::make_unique<FakeObserver>(observers);
        };
        env.ownProcessID = ownPID;
        env.makeOverlay = [this] { return std::make_unique<FakeOverlay>(overlay); };
        env.makePicker = [this] { return std::make_unique<FakePicker>(picker); };
        env.pointer = [this] { return pointer; };
        env.alert = [this](std::string title, std::string message) { alerts.push_back(title + ": " + message); };
        env.toast = [this](std::string title, std::string icon) { toasts.push_back(title + " [" + icon + "]"); };
        env.sessions = [this] { return sessions; };
        env.store = [this] { return &store; };
        env.inspect = [this](std::function<void()> job) { queue.push_back(std::move(job)); };
        env.background = [](std::function<void()> job) { job(); };
        env.toMain = [](std::function<void()> job) { job(); };
        env.clock = [this] { return clockNow; };
        env.now = [] { return test::at("2025-06-01T10:00:00Z"); };
        env.useTimers = false;
        return env;
    }

    void runQueue()
    {
        while (!queue.empty()) {
            auto job = std::move(queue.front());
            queue.pop_front();
            job();
        }
    }

    // Start, hover, pick and read: the picker is open.
    void toPicker(PinCoordinator& flow)
    {
        flow.start(std::nullopt);
        pointer = QPoint(15, 25);
        flow.pollPointer();
        runQueue();
        taps.live->onSelect(QPoint(15, 25));
        runQueue();
    }

    RunningApp browserApp{4242, std::string("chromium"), "Chromium"};
    std::optional<RunningApp> frontmost = browserApp;
    std::shared_ptr<FakeInspector> inspector = std::make_shared<FakeInspector>();
    bool trusted = true;
    TapLog taps;
    ObserverLog observers;
    std::int64_t ownPID = 777;
    OverlayLog overlay;
    PickerLog picker;
    std::optional<QPoint> pointer;
    std::deque<std::function<void()>> queue;
    std::vector<std::string> alerts, toasts, activated;
    std::vector<bool> pickerOpenAtActivation;
    std::vector<SessionSummary> sessions;
    Uuid guideID = Uuid::random();
    std::shared_ptr<MemoryRepository> repository = std::make_shared<MemoryRepository>();
    PinStore store{repository};
    std::chrono::steady_clock::time_point clockNow{};
};

TEST_F(PinFlow, HoverPickSearchAndSaveStoresThePin)
{
    PinCoordinator flow(environment());
    flow.start(std::nullopt);
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::selecting);
    EXPECT_TRUE(overlay.visible);
    EXPECT_EQ(overlay.last.message, "Select an element on the page to pin a guide");
    pointer = QPoint(15, 25);
    flow.pollPointer();
    runQueue();
    EXPECT_EQ(overlay.last.highlight, QRect(10, 20, 30, 40));
    EXPECT_EQ(overlay.last.label, "button “Save”");
    taps.live->onSelect(QPoint(15, 25));
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::reading);
    EXPECT_EQ(overlay.last.message, "Reading the element…");
    runQueue();
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::searching);
    EXPECT_FALSE(overlay.visible);
    EXPECT_EQ(taps.starts, taps.stops) << "the grab is released once reading ends";
    ASSERT_TRUE(picker.open);
    EXPECT_FALSE(picker.model->isLoading());
    picker.model->setScope(URLMatchScope::similarPages);
    picker.model->pick();
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::idle);
    EXPECT_FALSE(picker.open);
    ASSERT_EQ(repository->stored.size(), 1u);
    const GuidePin& pin = repository->stored[0];
    EXPECT_EQ(pin.guide.sessionID, guideID);
    EXPECT_EQ(pin.guide.titleAtPinTime, "Edit a profile");
    EXPECT_EQ(pin.page.match, (URLMatch{URLMatchScope::similarPages, "example.com/users/*/profile"}));
    EXPECT_EQ(pin.revision, 1);
    EXPECT_EQ(pin.createdAt, pin.updatedAt);
    EXPECT_EQ(toasts, std::vector<std::string>{"Pinned “Edit a profile” to button “Save” [pin.fill]"});
    EXPECT_EQ(activated.back(), "Chromium");
}

struct ScopeCase {
    const char* name;
    URLMatchScope scope;
    std::string pattern;
};

void PrintTo(const ScopeCase& c, std::ostream* out)
{
    *out << c.name;
}

class PinFlowScope : public PinFlow, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(PinFlowScope, StoredMatchFollowsTheLastScope)
{
    PinCoordinator flow(environment());
    toPicker(flow);
    ASSERT_TRUE(picker.model);
    picker.model->setScope(GetParam().scope);
    picker.model->pick();
    ASSERT_EQ(repository->stored.size(), 1u);
    EXPECT_EQ(repository->stored[0].page.match, (URLMatch{GetParam().scope, GetParam().pattern}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PinFlowScope,
                         ::testing::Values(ScopeCase{"Page", URLMatchScope::page, "example.com/users/12345/profile"},
                                           ScopeCase{"SimilarPages", URLMatchScope::similarPages,
                                                     "example.com/users/*/profile"},
                                           ScopeCase{"Site", URLMatchScope::site, "example.com"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PinFlow, PinningAgainUpdatesAndSaysSo)
{
    PinCoordinator flow(environment());
    toPicker(flow);
    picker.model->pick();
    toPicker(flow);
    picker.model->pick();
    EXPECT_EQ(repository->stored.size(), 1u);
    EXPECT_EQ(toasts.back(), "Already pinned — updated “Edit a profile” [checkmark.circle]");
}

TEST_F(PinFlow, RefusalsLeaveNothingRunning)
{
    const std::vector<std::pair<std::string, std::function<void()>>> cases{
        {"Allow Accessibility to pin guides", [this] { trusted = false; }},
        {"Open the app or page first", [this] { frontmost.reset(); }},
        {"Open the app or page first",
         [this] { frontmost = RunningApp{1, std::string("quorva"), "Quorva"}; /* no last app */ }},
        {"Couldn't start pinning", [this] { taps.refuse = true; }},
    };
    for (const auto& [title, arrange] : cases) {
        trusted = true;
        frontmost = browserApp;
        taps = {};
        alerts.clear();
        arrange();
        PinCoordinator flow(environment());
        flow.start(std::nullopt);
        EXPECT_EQ(flow.phase(), PinCoordinator::Phase::idle) << title;
        ASSERT_EQ(alerts.size(), 1u) << title;
        EXPECT_EQ(alerts[0].rfind(title, 0), 0u) << alerts[0];
        EXPECT_FALSE(overlay.visible) << title;
        EXPECT_EQ(taps.starts, taps.stops) << title << ": a refused grab is still released";
    }
}

TEST_F(PinFlow, StartedFromOwnWindowTargetsTheLastApp)
{
    frontmost = RunningApp{1, std::string("quorva"), "Quorva"};
    PinCoordinator flow(environment());
    flow.start(std::string("chromium"));
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::selecting);
    EXPECT_EQ(activated, std::vector<std::string>{"Chromium"});
}

// The desktop may name this application after its window class ("Quorva")
// or a desktop entry: its process is what makes it this application.
TEST_F(PinFlow, OwnWindowUnderAnotherNameStillTargetsTheLastApp)
{
    frontmost = RunningApp{ownPID, std::string("Quorva"), "Quorva"};
    PinCoordinator flow(environment());
    flow.start(std::string("chromium"));
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::selecting);
    EXPECT_EQ(activated, std::vector<std::string>{"Chromium"});
}

TEST_F(PinFlow, EscDuringSelectionAndDuringReadingEndsTheRun)
{
    PinCoordinator flow(environment());
    flow.start(std::nullopt);
    taps.live->onCancel();
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::idle);
    EXPECT_EQ(taps.starts, taps.stops);
    EXPECT_TRUE(activated.size() == 1u) << "Esc re-activates nothing";

    flow.start(std::nullopt);
    taps.live->onSelect(QPoint(1, 1)); // the read hangs: the queue is not run
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::reading);
    taps.live->onCancel();
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::idle);
    EXPECT_FALSE(overlay.visible);
    runQueue(); // the late answer of the cancelled run
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::idle);
    EXPECT_FALSE(picker.open);
}

TEST_F(PinFlow, ReadingDeadlineEndsAHangingRead)
{
    PinCoordinator flow(environment());
    flow.start(std::nullopt);
    taps.live->onSelect(QPoint(1, 1));
    const auto run = flow.generation();
    flow.readingTimedOut(run);
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::idle);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("Couldn't pin to that element", 0), 0u);
    EXPECT_EQ(taps.starts, taps.stops);
}

// A late answer of an earlier run must not change the newer run.
TEST_F(PinFlow, LateCaptureOfAnEarlierRunIsIgnored)
{
    PinCoordinator flow(environment());
    flow.start(std::nullopt);
    taps.live->onSelect(QPoint(1, 1));
    auto lateCapture = std::move(queue.front());
    queue.clear();
    taps.live->onCancel();
    flow.start(std::nullopt);
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::selecting);
    lateCapture();
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::selecting);
    EXPECT_TRUE(overlay.visible);
    EXPECT_FALSE(picker.open);
}

TEST_F(PinFlow, CaptureErrorIsShownAndFlowIsIdle)
{
    inspector->captured.reset();
    PinCoordinator flow(environment());
    flow.start(std::nullopt);
    taps.live->onSelect(QPoint(1, 1));
    runQueue();
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::idle);
    EXPECT_EQ(alerts, std::vector<std::string>{"Couldn't pin to that element: That element can't take a pin."});
    EXPECT_FALSE(overlay.visible);
}

TEST_F(PinFlow, StillPointerEndsTheSelectionSilently)
{
    PinCoordinator flow(environment());
    flow.start(std::nullopt);
    pointer = QPoint(0, 0);
    clockNow += std::chrono::seconds(61);
    flow.pollPointer();
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::idle);
    EXPECT_TRUE(alerts.empty());
}

// What the desktop reports as coming to the front while the user points.
struct ActivationCase {
    const char* name;
    std::optional<std::int64_t> process; // 0 stands for this process
    bool endsTheRun;
};

void PrintTo(const ActivationCase& c, std::ostream* out)
{
    *out << c.name;
}

class PinFlowActivation : public PinFlow, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(PinFlowActivation, OnlyAnotherApplicationEndsTheSelection)
{
    PinCoordinator flow(environment());
    flow.start(std::nullopt);
    ASSERT_EQ(flow.phase(), PinCoordinator::Phase::selecting);
    ASSERT_EQ(observers.live, 1) << "the run watches what comes to the front";
    ASSERT_TRUE(observers.report);
    const auto process = GetParam().process == 0 ? std::optional<std::int64_t>(ownPID) : GetParam().process;
    observers.report(process);
    if (GetParam().endsTheRun) {
        EXPECT_EQ(flow.phase(), PinCoordinator::Phase::idle);
        EXPECT_FALSE(overlay.visible);
        EXPECT_EQ(taps.stops, 1) << "the grab is given back";
        EXPECT_EQ(activated.size(), 1u) << "nothing is brought back after the start";
        EXPECT_TRUE(alerts.empty());
        QCoreApplication::processEvents();
        EXPECT_EQ(observers.live, 0) << "the observer ends with the run";
    } else {
        EXPECT_EQ(flow.phase(), PinCoordinator::Phase::selecting);
        EXPECT_EQ(observers.live, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PinFlowActivation,
                         ::testing::Values(ActivationCase{"AnotherApplication", 999, true},
                                           ActivationCase{"TheTarget", 4242, false},
                                           ActivationCase{"ThisApplication", 0, false},
                                           ActivationCase{"AWindowWithoutProcess", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PinFlow, ActivationsAfterThePickChangeNothing)
{
    PinCoordinator flow(environment());
    flow.start(std::nullopt);
    auto report = observers.report;
    taps.live->onSelect(QPoint(15, 25));
    ASSERT_EQ(flow.phase(), PinCoordinator::Phase::reading);
    report(999); // the observer's last words, delivered late
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::reading);
    QCoreApplication::processEvents();
    EXPECT_EQ(observers.live, 0) << "the observer ends at the pick";
    runQueue();
    ASSERT_EQ(flow.phase(), PinCoordinator::Phase::searching);
    report(999);
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::searching) << "the picker is ours to close";

    // A report of an earlier run can't end the next one.
    picker.model->onCancel();
    flow.start(std::nullopt);
    report(999);
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::selecting);
    EXPECT_EQ(observers.made, 2);
}

TEST_F(PinFlow, FailedSaveKeepsThePickerOpenWithTheError)
{
    repository->readOnly = true;
    PinCoordinator flow(environment());
    toPicker(flow);
    picker.model->pick();
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::searching);
    ASSERT_TRUE(picker.open);
    EXPECT_FALSE(picker.model->isSaving());
    EXPECT_EQ(picker.model->errorMessage(), std::string(PinStorageError::readOnly().what()));
    picker.model->onCancel();
    EXPECT_EQ(flow.phase(), PinCoordinator::Phase::idle);
    EXPECT_FALSE(picker.open);
    EXPECT_EQ(activated.back(), "Chromium") << "cancelling the picker brings the target back";
}

// The target is asked forward while the focused picker is still up: hidden
// first, the picker would hand the focus to a window of the window manager's
// choosing, which may come after the request.
TEST_F(PinFlow, TargetComesForwardBeforeThePickerGoes)
{
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"saved", [this] { picker.model->pick(); }},
        {"cancelled", [this] { picker.model->onCancel(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PinCoordinator flow(environment());
        toPicker(flow);
        pickerOpenAtActivation.clear();
        activated.clear();
        c.end();
        EXPECT_EQ(flow.phase(), PinCoordinator::Phase::idle);
        EXPECT_FALSE(picker.open);
        ASSERT_EQ(activated, std::vector<std::string>{"Chromium"});
        EXPECT_TRUE(pickerOpenAtActivation.front()) << "the picker was hidden before the target was asked forward";
    }
}

} // namespace
} // namespace quorva
