#include "capture/InputTracker.h"
#include "InputTrackerFakes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace quorva {
namespace {

using inputtest::FakeAccessibility;
using inputtest::FakeElement;
using inputtest::FakeWindowList;
using inputtest::ManualClock;
using inputtest::makeElement;
using TrackerKind = TimelineEvent::Kind;
using Type = RawInputEvent::Type;

constexpr double kTrackerStart = 100.0;
const DisplayBounds kTrackerDisplay{0, 0, 1000, 500};

class InputTrackerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "quorva_capture_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    void SetUp() override
    {
        accessibility = std::make_shared<FakeAccessibility>();
        windows = std::make_shared<FakeWindowList>();
        clock.value = kTrackerStart;
    }

    // The fakes, the test clock and this application's identity.
    InputTracker::Dependencies baseDependencies()
    {
        InputTracker::Dependencies deps;
        deps.accessibility = accessibility;
        deps.windowList = windows;
        deps.clock = &clock;
        deps.ownBundleID = [] { return std::optional<std::string>("app.quorva"); };
        deps.ownProcessID = 7;
        return deps;
    }

    // A rest's look-up, once the look-up thread has begun to read the point:
    // the read is timed by the clock as it then stands.
    void checkHoverAndWaitForItsRead(InputTracker& tracker)
    {
        const int before = accessibility->hitTests.load();
        tracker.checkHover();
        while (accessibility->hitTests.load() == before)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Stops the tracker and gives the last press it stored.
    static std::optional<TimelineEvent> lastPressOnStop(InputTracker& tracker)
    {
        std::optional<TimelineEvent> down;
        for (const auto& e : tracker.stop())
            if (e.kind == TrackerKind::down)
                down = e;
        return down;
    }

    // A click on a browser's open list (a pop-up window, 9, still showing
    // when the point is read), the pointer come at `arrived` after the start:
    // the press the tracker stored. `beforePress` runs once the pointer came.
    std::optional<TimelineEvent> pressOnOpenList(double arrived, const std::function<void()>& beforePress = {})
    {
        InputTracker::Dependencies deps = baseDependencies();
        deps.windowIDAt = [](double, double) -> std::uint32_t { return 9; };
        InputTracker tracker(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
        clock.value = kTrackerStart + 1.55;
        tracker.handle(mouse(Type::mouseMoved, arrived, 100, 100));
        if (beforePress)
            beforePress();
        RawInputEvent press = mouse(Type::mouseDown, 1.5, 100, 100);
        press.pressedWindow = PressedWindow{9, true}; // read with the press
        tracker.handle(press);
        tracker.handle(mouse(Type::mouseUp, 1.5, 100, 100));
        return lastPressOnStop(tracker);
    }

    std::unique_ptr<InputTracker> makeTracker(std::optional<std::string> onlyBundleID = std::nullopt,
                                              std::optional<std::string> own = std::string("app.quorva"))
    {
        InputTracker::Dependencies deps = baseDependencies();
        deps.recordingShortcut = [this] { return shortcut; };
        deps.pointingCursor = [this] { return pointing; };
        deps.popupAt = [this](double x, double y) { return popup.contains(x, y); };
        deps.ownBundleID = [own] { return own; };
        deps.terminalWindow = [this](std::int64_t pid) -> std::optional<InputTracker::Dependencies::TerminalWindow> {
            if (!terminalPrograms.count(pid))
                return std::nullopt;
            return InputTracker::Dependencies::TerminalWindow{ScreenRect{100, 50, 600, 400}, std::string("ann@host: ~"),
                                                              ApplicationInfo{"Terminal", "org.example.Terminal"}};
        };
        deps.terminalProgram = [this](std::int64_t pid) { return terminalPrograms.count(pid) > 0; };
        return std::make_unique<InputTracker>(InputTrackingOptions{kTrackerStart, kTrackerDisplay, onlyBundleID}, std::move(deps));
    }

    static RawInputEvent mouse(Type type, double t, double x, double y, MouseButton button = MouseButton::left,
                               std::uint32_t mods = 0)
    {
        RawInputEvent e;
        e.type = type;
        e.uptime = kTrackerStart + t;
        e.x = x;
        e.y = y;
        e.button = button;
        e.modifiers = mods;
        return e;
    }

    static RawInputEvent scroll(double t, double dx, double dy, double x = 500, double y = 250)
    {
        RawInputEvent e = mouse(Type::scrollWheel, t, x, y);
        e.scrollDX = dx;
        e.scrollDY = dy;
        return e;
    }

    static RawInputEvent typed(double t, std::string text, std::int64_t code = 0)
    {
        RawInputEvent e = mouse(Type::keyDown, t, 10, 10);
        e.key.keyCode = code;
        e.key.characters = text;
        e.key.charactersIgnoringModifiers = text;
        return e;
    }

    // An application element covering a rectangle, with a process and identity.
    std::shared_ptr<FakeElement> element(const std::string& role, ScreenRect rect, std::int64_t pid,
                                         const std::string& bundle, std::map<std::string, std::string, std::less<>> texts = {})
    {
        auto e = makeElement(role, rect, std::move(texts));
        e->pid = pid;
        accessibility->applications[pid] = ApplicationInfo{bundle + " name", bundle};
        accessibility->hits.emplace_back(rect, e);
        return e;
    }

    static std::vector<TrackerKind> kinds(const std::vector<TimelineEvent>& events)
    {
        std::vector<TrackerKind> out;
        for (const auto& e : events)
            out.push_back(e.kind);
        return out;
    }

    std::shared_ptr<FakeAccessibility> accessibility;
    std::shared_ptr<FakeWindowList> windows;
    ManualClock clock;
    RecordingShortcutKey shortcut;
    std::optional<bool> pointing = false;
    ScreenRect popup{0, 0, 0, 0}; // where a pop-up window shows at the presses
    std::set<std::int64_t> terminalPrograms; // processes of terminal emulators
};

TEST_F(InputTrackerTest, EventBeforeTheStartIsNotRecorded)
{
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, -0.01, 10, 10));
    tracker->handle(mouse(Type::mouseMoved, 0.5, 10, 10));
    const auto events = tracker->stop();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, TrackerKind::move);
    EXPECT_DOUBLE_EQ(events[0].time, 0.5);
    EXPECT_DOUBLE_EQ(events[0].location.x, 0.01);
    EXPECT_DOUBLE_EQ(events[0].location.y, 0.02);
}

TEST_F(InputTrackerTest, PressesAndKeysThatTypeNothingAreToldAsTheyCome)
{
    // The screen as it was at each of them may be a step's picture; typed
    // characters come too fast for each to be one.
    auto tracker = makeTracker();
    std::vector<double> told;
    tracker->setPressListener([&](double time) { told.push_back(time); });
    tracker->handle(mouse(Type::mouseDown, 1.0, 120, 110));
    tracker->handle(mouse(Type::mouseUp, 1.05, 120, 110));
    tracker->handle(typed(1.5, "a", 0));
    tracker->handle(typed(1.6, "b", 11));
    tracker->handle(typed(2.0, "", 36)); // Enter
    tracker->handle(mouse(Type::mouseDown, 3.0, 300, 200, MouseButton::right));
    tracker->handle(mouse(Type::mouseMoved, 3.5, 310, 200));
    tracker->stop();
    EXPECT_EQ(told, (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST_F(InputTrackerTest, ClickGivesDownAndUpWithElementAndCount)
{
    element("AXButton", {100, 100, 80, 30}, 42, "org.example.app", {{"AXTitle", "Save"}});
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 1.0, 120, 110));
    tracker->handle(mouse(Type::mouseUp, 1.05, 120, 110));
    tracker->handle(mouse(Type::mouseDown, 1.3, 121, 110));
    tracker->handle(mouse(Type::mouseUp, 1.35, 121, 110));
    tracker->handle(mouse(Type::mouseDown, 2.5, 121, 110)); // too late for a double click
    tracker->handle(mouse(Type::mouseUp, 2.55, 121, 110));
    const auto events = tracker->stop();
    ASSERT_EQ(kinds(events), (std::vector<TrackerKind>{TrackerKind::down, TrackerKind::up, TrackerKind::down, TrackerKind::up, TrackerKind::down, TrackerKind::up}));
    EXPECT_EQ(events[0].button, MouseButton::left);
    EXPECT_EQ(events[0].clickCount, 1);
    EXPECT_EQ(events[2].clickCount, 2);
    EXPECT_EQ(events[4].clickCount, 1);
    ASSERT_TRUE(events[0].element);
    EXPECT_EQ(events[0].element->role, "AXButton");
    EXPECT_EQ(events[0].element->title, "Save");
    EXPECT_EQ(events[0].element->bundleID, "org.example.app");
    EXPECT_FALSE(events[1].element) << "releases are never looked up";
    EXPECT_FALSE(events[1].clickCount);
}

TEST_F(InputTrackerTest, ClickCountNeedsTheSameButtonAndPlace)
{
    ClickCounter counter;
    EXPECT_EQ(counter.press(MouseButton::left, 0.0, {0.5, 0.5}), 1);
    EXPECT_EQ(counter.press(MouseButton::left, 0.3, {0.505, 0.5}), 2);
    EXPECT_EQ(counter.press(MouseButton::left, 0.6, {0.505, 0.5}), 3);
    EXPECT_EQ(counter.press(MouseButton::right, 0.7, {0.505, 0.5}), 1);
    EXPECT_EQ(counter.press(MouseButton::right, 0.8, {0.6, 0.5}), 1);
    EXPECT_EQ(counter.press(MouseButton::right, 1.7, {0.6, 0.5}), 1);

    // The desktop's double-click interval (here 0.4 s) decides, not a fixed one.
    ClickCounter desktop(0.4);
    EXPECT_EQ(desktop.press(MouseButton::left, 0.0, {0.5, 0.5}), 1);
    EXPECT_EQ(desktop.press(MouseButton::left, 0.5, {0.5, 0.5}), 1);
    EXPECT_EQ(desktop.press(MouseButton::left, 0.8, {0.5, 0.5}), 2);
}

// On Linux a click with Ctrl held is a click with Ctrl held (a macOS habit
// makes it a right click there); only the right button is a right click.
// The press keeps the modifiers held (Num Lock and Caps Lock are none).
TEST_F(InputTrackerTest, ControlClickStaysALeftClickWithItsModifiersOnlyTheRightButtonIsARightClick)
{
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 1, 10, 10, MouseButton::left, carbon::control));
    tracker->handle(mouse(Type::mouseUp, 1.1, 10, 10, MouseButton::left, carbon::control));
    tracker->handle(mouse(Type::mouseDown, 2, 10, 10, MouseButton::other));
    tracker->handle(mouse(Type::mouseUp, 2.1, 10, 10, MouseButton::other));
    tracker->handle(mouse(Type::mouseDown, 3, 10, 10, MouseButton::right));
    tracker->handle(mouse(Type::mouseUp, 3.1, 10, 10, MouseButton::right));
    tracker->handle(mouse(Type::mouseDown, 4, 10, 10, MouseButton::left, carbon::shift | carbon::control));
    tracker->handle(mouse(Type::mouseUp, 4.1, 10, 10, MouseButton::left, carbon::shift | carbon::control));
    const auto events = tracker->stop();
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].button, MouseButton::left);
    EXPECT_EQ(events[0].modifiers, "⌃");
    EXPECT_EQ(events[1].button, MouseButton::left);
    EXPECT_EQ(events[2].button, MouseButton::other);
    EXPECT_EQ(events[2].modifiers, std::nullopt);
    EXPECT_EQ(events[4].button, MouseButton::right);
    EXPECT_EQ(events[5].button, MouseButton::right);
    EXPECT_EQ(events[6].modifiers, "⌃⇧");
}

TEST_F(InputTrackerTest, ClickOutsideTheDisplayKeepsItsCoordinates)
{
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 1, 1500, -50));
    const auto events = tracker->stop();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_DOUBLE_EQ(events[0].location.x, 1.5);
    EXPECT_DOUBLE_EQ(events[0].location.y, -0.1);
}

TEST_F(InputTrackerTest, MovesAreThinned)
{
    struct Case {
        double secondTime;
        double secondX; // points; 1000 points is 1.0
        std::size_t expected;
    };
    for (const Case& c : {Case{0.010, 10, 1}, Case{0.010, 30, 2}, Case{0.040, 10, 2}}) {
        auto tracker = makeTracker();
        tracker->handle(mouse(Type::mouseMoved, 1.0, 0, 0));
        tracker->handle(mouse(Type::mouseMoved, 1.0 + c.secondTime, c.secondX, 0));
        EXPECT_EQ(tracker->stop().size(), c.expected) << c.secondTime << " s, " << c.secondX << " pt";
    }
}

TEST_F(InputTrackerTest, ScrollBurstsAreLookedUpOnlyAtTheirStart)
{
    element("AXList", {0, 0, 1000, 500}, 42, "org.example.app");
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseMoved, 0.5, 10, 10));
    tracker->handle(scroll(1.0, 0, 0)); // nothing scrolled
    tracker->handle(scroll(1.0, 0, -10));
    tracker->handle(scroll(1.5, -10, -10));
    tracker->handle(scroll(2.15, 0, 10)); // within 0.7 s: same burst
    tracker->handle(scroll(3.0, 0, 10));
    const auto events = tracker->stop();
    ASSERT_EQ(kinds(events), (std::vector<TrackerKind>{TrackerKind::move, TrackerKind::scroll, TrackerKind::scroll, TrackerKind::scroll, TrackerKind::scroll}));
    EXPECT_TRUE(events[1].element);
    EXPECT_EQ(events[1].scrollDY, -10);
    EXPECT_EQ(events[1].scrollDX, 0);
    EXPECT_FALSE(events[2].element);
    EXPECT_EQ(events[2].scrollDX, -10);
    EXPECT_FALSE(events[3].element);
    EXPECT_TRUE(events[4].element);
}

TEST_F(InputTrackerTest, ZeroScrollLeavesTheRestPending)
{
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseMoved, 1.0, 100, 100));
    tracker->handle(scroll(1.1, 0, 0));
    clock.value = kTrackerStart + 1.5;
    tracker->checkHover();
    const auto events = tracker->stop();
    ASSERT_EQ(kinds(events), (std::vector<TrackerKind>{TrackerKind::move, TrackerKind::hover}));
}

TEST_F(InputTrackerTest, RestHoverOnceAfterTheDelay)
{
    auto link = element("AXLink", {90, 90, 40, 20}, 42, "org.example.app", {{"AXTitle", "Help"}});
    pointing = true;
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseMoved, 1.0, 100, 100));
    clock.value = kTrackerStart + 1.3; // rested 0.3 s
    tracker->checkHover();
    EXPECT_EQ(tracker->events().size(), 1u);
    clock.value = kTrackerStart + 1.4;
    tracker->checkHover();
    clock.value = kTrackerStart + 2.5;
    tracker->checkHover(); // no second hover until the pointer moves again
    const auto events = tracker->stop();
    ASSERT_EQ(kinds(events), (std::vector<TrackerKind>{TrackerKind::move, TrackerKind::hover}));
    EXPECT_NEAR(events[1].time, 1.4, 1e-9);
    EXPECT_EQ(events[1].gesture, HoverGesture::rest);
    EXPECT_EQ(events[1].pointingCursor, true);
    ASSERT_TRUE(events[1].element);
    EXPECT_EQ(events[1].element->title, "Help");
}

// The element under a resting pointer stands in for a press at the same
// spot whose own look-up comes too late: the dialog its click closed, the
// pop-up its press opened. The X window under the point tells a window that
// came or went; the application changes when the click's look-up asks.
TEST_F(InputTrackerTest, PressTakesTheRestElementWhenItsWindowWentOrCame)
{
    struct Case {
        const char* name;
        bool moveAfterRest;      // the pointer moved off the control after resting
        bool windowChanges;      // another X window is under the point at the click's look-up
        const char* clickFinds;  // what the click's own look-up finds (none: nothing)
        const char* stored;      // title stored for the press (none: no element)
        const char* source;
    };
    const Case cases[] = {
        {"dialog closed before the look-up", false, true, nullptr, "OK", "rest"},
        {"pop-up opened by the press", false, true, "Medium", "Size", "rest"},
        {"nothing found in the same window", false, false, nullptr, "OK", "rest"},
        // A dialog taken down by its own button answers with a nameless group no window owns.
        {"nameless group no window owns", false, false, "", "OK", "rest"},
        {"same window, found by the look-up", false, false, "Cancel", "Cancel", "lookup"},
        {"pointer moved after the rest", true, true, nullptr, nullptr, "none"},
        {"nothing at rest, another window at the press", false, true, "Beneath", nullptr, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        const bool nothingAtRest = std::string(c.name).starts_with("nothing at rest");
        if (!nothingAtRest)
            element("AXButton", {90, 90, 40, 20}, 42, "org.example.app",
                    {{"AXTitle", std::string(c.stored && std::string(c.source) == "rest" ? c.stored : "OK")}});
        std::shared_ptr<FakeElement> later;
        if (c.clickFinds && !*c.clickFinds)
            later = makeElement("AXGroup", ScreenRect{90, 90, 40, 20}, {});
        else if (c.clickFinds)
            later = makeElement(std::string(c.clickFinds) == "Medium" ? "AXMenuItem" : "AXButton", ScreenRect{90, 90, 40, 20},
                                {{"AXTitle", c.clickFinds}});
        int windowCalls = 0;
        InputTracker::Dependencies deps = baseDependencies();
        // Asked on the look-up queue: first by the rest's look-up, then by the
        // click's, just before it reads the point: the screen changes then.
        deps.windowIDAt = [&, later](double, double) -> std::uint32_t {
            if (++windowCalls == 1)
                return 5;
            accessibility->hits.clear();
            if (later)
                accessibility->hits.emplace_back(ScreenRect{90, 90, 40, 20}, later);
            return c.windowChanges ? 9 : 5;
        };
        InputTracker tracker(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
        clock.value = kTrackerStart;
        tracker.handle(mouse(Type::mouseMoved, 1.0, 100, 100));
        clock.value = kTrackerStart + 1.4;
        tracker.checkHover(); // the rest's look-up, and its hover
        const double x = c.moveAfterRest ? 140 : 100;
        if (c.moveAfterRest)
            tracker.handle(mouse(Type::mouseMoved, 1.45, x, 100));
        tracker.handle(mouse(Type::mouseDown, 1.5, x, 100));
        tracker.handle(mouse(Type::mouseUp, 1.5, x, 100));
        const auto downs = [&] {
            std::vector<TimelineEvent> out;
            for (const auto& e : tracker.stop())
                if (e.kind == TrackerKind::down)
                    out.push_back(e);
            return out;
        }();
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].elementSource, c.source);
        if (c.stored) {
            ASSERT_TRUE(downs[0].element);
            EXPECT_EQ(downs[0].element->title, c.stored);
        } else {
            EXPECT_FALSE(downs[0].element);
        }
        // One look-up served the hover too: it names what the pointer rested on.
        const auto hover = std::find_if(tracker.events().begin(), tracker.events().end(),
                                        [](const TimelineEvent& e) { return e.kind == TrackerKind::hover; });
        ASSERT_NE(hover, tracker.events().end());
        if (!nothingAtRest) {
            ASSERT_TRUE(hover->element);
            EXPECT_EQ(hover->element->role, "AXButton");
        }
    }
}

// A press whose control its application then told changed (a check box
// ticked, a switch turned) is marked as such: the frames may show too little
// of it, or show it too late. The change must be the pressed control's, and
// come between the press and the next one.
TEST_F(InputTrackerTest, APressWhoseControlItsApplicationToldChangedIsMarked)
{
    struct Case {
        const char* name;
        const char* changed; // the identity told changed
        double at;           // when, on the recording clock
        MouseButton button;
        bool marked;
    };
    const Case cases[] = {
        {"box ticked as the button came up", "app/box", 1.06, MouseButton::left, true},
        // Some toolkits change the state as the button goes down, a moment
        // before the press reaches the recorder.
        {"box ticked just before the press was heard", "app/box", 0.95, MouseButton::left, true},
        {"ticked late by a busy application, before the next press", "app/box", 1.9, MouseButton::left, true},
        {"another control changed", "app/other", 1.06, MouseButton::left, false},
        {"changed only after the next press", "app/box", 2.1, MouseButton::left, false},
        {"changed long before", "app/box", 0.5, MouseButton::left, false},
        {"a right press opens a menu, it ticks nothing", "app/box", 1.06, MouseButton::right, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        auto box = element("AXCheckBox", {100, 100, 20, 20}, 42, "org.example.app");
        box->id = "app/box";
        auto other = element("AXButton", {300, 100, 80, 30}, 42, "org.example.app", {{"AXTitle", "Other"}});
        other->id = "app/other";
        accessibility->controlChanges = {{c.changed, kTrackerStart + c.at}};
        auto tracker = makeTracker();
        tracker->handle(mouse(Type::mouseDown, 1.0, 110, 110, c.button));
        tracker->handle(mouse(Type::mouseUp, 1.05, 110, 110, c.button));
        tracker->handle(mouse(Type::mouseDown, 2.0, 320, 110));
        tracker->handle(mouse(Type::mouseUp, 2.05, 320, 110));
        std::vector<TimelineEvent> downs;
        for (const auto& e : tracker->stop())
            if (e.kind == TrackerKind::down)
                downs.push_back(e);
        ASSERT_EQ(downs.size(), 2u);
        ASSERT_TRUE(downs[0].element);
        EXPECT_EQ(downs[0].controlChanged.value_or(false), c.marked);
        EXPECT_FALSE(downs[1].controlChanged) << "the other control was told of no change";
    }
}

// A switch's press keeps what its application told it turned to, on or off
// (the last told before the next press), for the step to say which.
TEST_F(InputTrackerTest, APressKeepsWhatItsSwitchWasToldTurnedTo)
{
    auto toggle = element("AXCheckBox", {100, 100, 40, 20}, 42, "org.example.app", {{"AXTitle", "Email me"}});
    toggle->id = "app/switch";
    accessibility->controlChanges = {{"app/switch", kTrackerStart + 1.06}, {"app/switch", kTrackerStart + 3.06}};
    accessibility->controlTurns = {{"app/switch", kTrackerStart + 1.06, true}, {"app/switch", kTrackerStart + 3.06, false}};
    auto tracker = makeTracker();
    for (double at : {1.0, 3.0}) {
        tracker->handle(mouse(Type::mouseDown, at, 110, 110));
        tracker->handle(mouse(Type::mouseUp, at + 0.05, 110, 110));
    }
    tracker->handle(mouse(Type::mouseDown, 5.0, 500, 400));
    tracker->handle(mouse(Type::mouseUp, 5.05, 500, 400));
    std::vector<TimelineEvent> downs;
    for (const auto& e : tracker->stop())
        if (e.kind == TrackerKind::down)
            downs.push_back(e);
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[0].turnedOn, true);
    EXPECT_EQ(downs[1].turnedOn, false);
    EXPECT_EQ(downs[2].turnedOn, std::nullopt);
}

// A button its click renamed (a stopwatch's Pause becoming Resume) and that
// was read only after the click, with no read at rest (an instant click), is
// named as it was pressed: by the name its application last told it had
// before the press, when the name read was told only after it. A name told
// anew unchanged (GTK, as a menu button opens its popover), or one never
// told before the press, leaves the read standing.
TEST_F(InputTrackerTest, AButtonItsClickRenamedIsNamedAsItWasPressed)
{
    struct Case {
        const char* name;
        const char* read; // the button's name when the look-up read it
        const char* told; // whose names were told
        std::vector<ToldName> names; // on the recording clock
        const char* stored;
        bool changed;
        bool toldOnlyAfter; // marked for the step to check against the screen
    };
    const Case cases[] = {
        {"renamed by the click, told its name before", "Resume", "app/toggle", {{0.5, "Pause"}, {1.52, "Resume"}}, "Pause",
         true, false},
        {"told twice over, as GTK 4 names it", "Resume", "app/toggle", {{0.5, "Pause Pause"}, {1.52, "Resume Resume"}},
         "Pause Pause", true, false},
        {"an unchanged name told anew", "Menu", "app/toggle", {{0.5, "Menu"}, {1.52, "Menu"}}, "Menu", false, false},
        {"never told a name before the press", "Resume", "app/toggle", {{1.52, "Resume"}}, "Resume", false, true},
        {"renamed before the press", "Resume", "app/toggle", {{0.5, "Pause"}, {1.2, "Resume"}}, "Resume", false, false},
        {"renamed back only after the next press", "Pause", "app/toggle", {{0.5, "Resume"}, {2.1, "Pause"}}, "Pause", false,
         false},
        {"another button renamed", "Resume", "app/other", {{0.5, "Pause"}, {1.52, "Resume"}}, "Resume", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        auto toggle = element("AXButton", {100, 100, 80, 30}, 42, "org.example.app", {{"AXTitle", c.read}});
        toggle->id = "app/toggle";
        auto other = element("AXButton", {300, 100, 80, 30}, 42, "org.example.app", {{"AXTitle", "Other"}});
        other->id = "app/other";
        accessibility->toldNames.clear();
        std::vector<ToldName> names = c.names;
        for (ToldName& told : names)
            told.time += kTrackerStart;
        accessibility->toldNames[c.told] = names;
        auto tracker = makeTracker();
        tracker->handle(mouse(Type::mouseDown, 1.5, 120, 110));
        tracker->handle(mouse(Type::mouseUp, 1.5, 120, 110));
        tracker->handle(mouse(Type::mouseDown, 2.0, 320, 110));
        tracker->handle(mouse(Type::mouseUp, 2.05, 320, 110));
        std::vector<TimelineEvent> downs;
        for (const auto& e : tracker->stop())
            if (e.kind == TrackerKind::down)
                downs.push_back(e);
        ASSERT_EQ(downs.size(), 2u);
        ASSERT_TRUE(downs[0].element);
        EXPECT_EQ(downs[0].elementSource, "lookup");
        EXPECT_EQ(downs[0].element->title, c.stored);
        EXPECT_EQ(downs[0].controlChanged.value_or(false), c.changed);
        EXPECT_EQ(downs[0].nameToldAfterPress.value_or(false), c.toldOnlyAfter);
        ASSERT_TRUE(downs[1].element);
        EXPECT_EQ(downs[1].element->title, "Other");
    }
}

// The same button named by the focus its press gave it, read after the
// click renamed it (the look-up found only what lay beneath): the objects
// told that name after the press (the button, and its label with it) stand
// for it when they were last told one name before it.
TEST_F(InputTrackerTest, AFocusedButtonItsClickRenamedIsNamedAsItWasPressed)
{
    struct Case {
        const char* name;
        std::map<std::string, std::vector<ToldName>> told;
        const char* stored;
    };
    const Case cases[] = {
        {"one object told the name read", {{"app/clear", {{0.5, "Clear"}, {1.52, "Lap"}}}}, "Clear"},
        {"the button and its label told it", {{"app/clear", {{0.5, "Clear"}, {1.52, "Lap"}}}, {"app/clear/label", {{0.5, "Clear"}, {1.52, "Lap"}}}},
         "Clear"},
        {"two objects told it, once named otherwise", {{"app/clear", {{0.5, "Clear"}, {1.52, "Lap"}}}, {"app/lap", {{0.6, "Split"}, {1.53, "Lap"}}}},
         "Lap"},
        {"told nothing", {}, "Lap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        auto dialog = makeElement("AXWindow", ScreenRect{60, 60, 300, 200}, {{"AXTitle", "Stopwatch"}});
        auto lap = dialog->add(makeElement("AXButton", ScreenRect{90, 90, 40, 20}, {{"AXTitle", "Lap"}}));
        accessibility->toldNames.clear();
        for (const auto& [object, names] : c.told) {
            std::vector<ToldName> onHostClock = names;
            for (ToldName& told : onHostClock)
                told.time += kTrackerStart;
            accessibility->toldNames[object] = onHostClock;
        }
        InputTracker::Dependencies deps = baseDependencies();
        // The click's look-up reads another window there than the one pressed.
        deps.pressedWindowAt = [](double, double) -> std::uint32_t { return 9; };
        deps.windowIDAt = [](double, double) -> std::uint32_t { return 5; };
        InputTracker tracker(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
        clock.value = kTrackerStart + 1.55;
        tracker.handle(mouse(Type::mouseMoved, 1.49, 100, 100));
        tracker.handle(mouse(Type::mouseDown, 1.5, 100, 100));
        accessibility->moveFocus(lap, kTrackerStart + 1.502);
        tracker.handle(mouse(Type::mouseUp, 1.5, 100, 100));
        const std::optional<TimelineEvent> down = lastPressOnStop(tracker);
        ASSERT_TRUE(down);
        EXPECT_EQ(down->elementSource, "focus");
        ASSERT_TRUE(down->element);
        EXPECT_EQ(down->element->title, c.stored);
    }
}

// A spin button whose arrow was clicked steps its value, which GTK 4 tells
// only as the text the spin button shows: that counts as its change. A text
// field's text told changed does not (typing changes it, not a click).
TEST_F(InputTrackerTest, ASpinButtonWhoseTextItsApplicationToldChangedIsMarked)
{
    struct Case {
        const char* name;
        const char* role;
        const char* changed; // the identity whose text was told changed
        bool marked;
    };
    const Case cases[] = {
        {"a spin button stepped", "AXIncrementor", "app/spin", true},
        {"another object's text changed", "AXIncrementor", "app/other", false},
        {"a text field's text changed", "AXTextField", "app/spin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        auto spin = element(c.role, {100, 100, 110, 32}, 42, "org.example.app");
        spin->id = "app/spin";
        accessibility->textChanges = {{c.changed, kTrackerStart + 1.06}};
        auto tracker = makeTracker();
        tracker->handle(mouse(Type::mouseDown, 1.0, 200, 116));
        tracker->handle(mouse(Type::mouseUp, 1.05, 200, 116));
        std::vector<TimelineEvent> downs;
        for (const auto& e : tracker->stop())
            if (e.kind == TrackerKind::down)
                downs.push_back(e);
        ASSERT_EQ(downs.size(), 1u);
        ASSERT_TRUE(downs[0].element);
        EXPECT_EQ(downs[0].controlChanged.value_or(false), c.marked);
    }
}

// A list's opener shows the choice once it is made: a look-up that reads it
// only then (behind a busy look-up thread) names the press after the choice.
// Read at rest, it is named as it was pressed; another control at the spot
// keeps what the click's own look-up found.
TEST_F(InputTrackerTest, PressOnAListOpenerKeepsTheNameItHadAtRest)
{
    struct Case {
        const char* name;
        const char* role;      // of both reads
        ScreenRect clickBox;   // where the click's look-up finds its control
        const char* stored;
        const char* source;
    };
    const Case cases[] = {
        {"opener renamed by the choice", "AXPopUpButton", {90, 90, 40, 20}, "Fusion", "rest"},
        {"another control at the spot", "AXPopUpButton", {80, 85, 90, 30}, "Windows", "lookup"},
        {"a button renamed by its click", "AXButton", {90, 90, 40, 20}, "Windows", "lookup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        element(c.role, {90, 90, 40, 20}, 42, "org.example.app", {{"AXTitle", "Fusion"}});
        auto later = makeElement(c.role, c.clickBox, {{"AXTitle", "Windows"}});
        later->pid = 42;
        InputTracker::Dependencies deps = baseDependencies();
        int windowCalls = 0;
        deps.windowIDAt = [&, later, box = c.clickBox](double, double) -> std::uint32_t {
            if (++windowCalls > 1) {
                accessibility->hits.clear();
                accessibility->hits.emplace_back(box, later);
            }
            return 5;
        };
        InputTracker tracker(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
        clock.value = kTrackerStart;
        tracker.handle(mouse(Type::mouseMoved, 1.0, 100, 100));
        clock.value = kTrackerStart + 1.4;
        tracker.checkHover();
        tracker.handle(mouse(Type::mouseDown, 1.5, 100, 100));
        tracker.handle(mouse(Type::mouseUp, 1.6, 100, 100));
        const std::optional<TimelineEvent> down = lastPressOnStop(tracker);
        ASSERT_TRUE(down && down->element);
        EXPECT_EQ(down->element->title, c.stored);
        EXPECT_EQ(down->elementSource, c.source);
    }
}

// An instant click (a touchpad's tap) on a dialog's OK takes the dialog down
// before the look-up reads the point, which then finds the field beneath in
// the window under it. The window under the point was asked at the press:
// what another window shows there is not what was pressed. The focus change
// the press made names the button; without one, nothing is named.
// An input source that reads the window with the press tells it even when
// the dialog went before the tracker handled the press (press and release
// read together).
TEST_F(InputTrackerTest, InstantClickThatTakesItsWindowDownIsNotNamedFromTheWindowBeneath)
{
    struct Case {
        const char* name;
        bool windowGone;     // another window lies under the point at the look-up
        bool focusHeard;     // the press moved the focus to the button
        bool readWithPress;  // the source read the window with the press; the tracker asks too late
        const char* stored;  // none: no element
        const char* source;
    };
    const Case cases[] = {
        {"dialog gone, its button focused", true, true, false, "OK", "focus"},
        {"dialog gone, nothing heard", true, false, false, nullptr, "none"},
        {"dialog still there", false, false, false, "Name", "lookup"},
        {"dialog gone before the tracker asked, read with the press", true, false, true, nullptr, "none"},
        {"same, its button focused", true, true, true, "OK", "focus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        auto beneath = makeElement("AXTextField", ScreenRect{80, 90, 200, 24}, {{"AXTitle", "Name"}});
        beneath->pid = 42;
        accessibility->hits.emplace_back(ScreenRect{80, 90, 200, 24}, beneath);
        auto dialog = makeElement("AXWindow", ScreenRect{60, 60, 300, 200}, {{"AXTitle", "Information"}});
        auto ok = dialog->add(makeElement("AXButton", ScreenRect{90, 90, 40, 20}, {{"AXTitle", "OK"}}));
        InputTracker::Dependencies deps = baseDependencies();
        // Asked by the tracker: the dialog, unless it went before then.
        deps.pressedWindowAt = [&c](double, double) -> std::uint32_t { return c.readWithPress ? 5 : 9; };
        deps.windowIDAt = [&c](double, double) -> std::uint32_t { return c.windowGone ? 5 : 9; };
        InputTracker tracker(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
        clock.value = kTrackerStart + 1.55;
        tracker.handle(mouse(Type::mouseMoved, 1.49, 100, 100));
        RawInputEvent press = mouse(Type::mouseDown, 1.5, 100, 100);
        if (c.readWithPress)
            press.pressedWindow = PressedWindow{9, false};
        tracker.handle(press);
        if (c.focusHeard)
            accessibility->moveFocus(ok, kTrackerStart + 1.502);
        tracker.handle(mouse(Type::mouseUp, 1.5, 100, 100));
        const std::optional<TimelineEvent> down = lastPressOnStop(tracker);
        ASSERT_TRUE(down);
        EXPECT_EQ(down->elementSource, c.source);
        if (c.stored) {
            ASSERT_TRUE(down->element);
            EXPECT_EQ(down->element->title, c.stored);
        } else {
            EXPECT_FALSE(down->element);
        }
    }
}

// The closed list a page's drop-down holds (Small, Medium, Large), squeezed
// into its opener, with `marked` the option it marks as chosen.
void addSizeOptions(FakeElement& opener, const std::string& marked)
{
    auto list = opener.add(makeElement("AXMenu", ScreenRect{90, 50, 80, 10}, {}));
    for (const char* option : {"Small", "Medium", "Large"}) {
        auto item = list->add(makeElement("AXMenuItem", ScreenRect{90, 50, 80, 10}, {{"AXTitle", option}}));
        item->booleans["AXSelected"] = option == marked;
    }
}

// A page's drop-down list in Chromium is a window of its own that closes on
// the release: after an instant click on an option the look-up reads the
// page beneath (the check box the list covered). The list's opener has the
// focus again and marks the option chosen: that option is the click's. With
// the focus elsewhere, or no option marked, nothing is named.
TEST_F(InputTrackerTest, InstantChoiceFromAListThatClosedIsTheOptionItsOpenerMarks)
{
    struct Case {
        const char* name;
        bool openerFocused;
        bool optionMarked;
        bool onPopup; // the window pressed was a pop-up (not a dialog's OK that gave the focus back)
        bool stillOpen; // the opener says its list is open: the click was not handled yet
        const char* stored; // none: no element
        const char* source;
    };
    const Case cases[] = {
        {"opener focused, its option marked", true, true, true, false, "Medium", "focus"},
        {"focus on a field", false, true, true, false, nullptr, "none"},
        {"no option marked", true, false, true, false, nullptr, "none"},
        {"a dialog closed, the focus back on a list", true, true, false, false, nullptr, "none"},
        {"the list not closed yet, its old option marked", true, true, true, true, nullptr, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        auto beneath = element("AXCheckBox", {80, 90, 200, 24}, 42, "org.example.browser", {{"AXTitle", "Gift wrap"}});
        auto opener = makeElement("AXPopUpButton", ScreenRect{90, 50, 80, 20}, {{"AXTitle", "Size"}});
        addSizeOptions(*opener, c.optionMarked ? "Medium" : "");
        opener->booleans["AXExpanded"] = c.stillOpen;
        accessibility->focused = c.openerFocused ? opener : beneath;
        InputTracker::Dependencies deps = baseDependencies();
        deps.pressedWindowAt = [](double, double) -> std::uint32_t { return 5; };
        deps.windowIDAt = [](double, double) -> std::uint32_t { return 5; }; // the browser's window
        InputTracker tracker(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
        clock.value = kTrackerStart + 1.55;
        tracker.handle(mouse(Type::mouseMoved, 1.49, 100, 100));
        RawInputEvent press = mouse(Type::mouseDown, 1.5, 100, 100);
        press.pressedWindow = PressedWindow{9, c.onPopup}; // the open list (or a dialog), read with the press
        tracker.handle(press);
        tracker.handle(mouse(Type::mouseUp, 1.5, 100, 100));
        const std::optional<TimelineEvent> down = lastPressOnStop(tracker);
        ASSERT_TRUE(down);
        EXPECT_EQ(down->elementSource, c.source);
        if (c.stored) {
            ASSERT_TRUE(down->element);
            EXPECT_EQ(down->element->title, c.stored);
            EXPECT_EQ(down->element->role, "AXMenuItem");
            // Where the closed list squeezed it, not where it was clicked.
            EXPECT_FALSE(down->element->frame);
        } else {
            EXPECT_FALSE(down->element);
        }
    }
}

// Firefox answers a point on its open list (a pop-up window of its own) with
// the page beneath it, or with an option it reads without its name: a look-up
// made while the list still showed finds the page or that option. The opener, focused again with another option marked once the click
// is handled, tells the choice; a control found beneath a pop-up (a Qt menu
// over an editor) is not taken for a page, and keeps what was found.
TEST_F(InputTrackerTest, PressOnAListStillShowingReadAsThePageBeneathIsTheOptionItsOpenerMarks)
{
    struct Case {
        const char* name;
        const char* foundRole; // what the look-up found under the list
        const char* stored;
        const char* source;
    };
    const Case cases[] = {
        {"the page beneath", "AXWebArea", "Medium", "focus"},
        {"an option read without its name", "AXMenuItem", "Medium", "focus"},
        {"a text area beneath", "AXTextArea", "Notes", "lookup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        const std::string role = c.foundRole;
        element(role, {0, 0, 800, 600}, 42, "org.example.browser",
                role == "AXMenuItem" ? std::map<std::string, std::string, std::less<>>{}
                                     : std::map<std::string, std::string, std::less<>>{
                                           {"AXTitle", role == "AXWebArea" ? "Order form" : "Notes"}});
        auto opener = makeElement("AXPopUpButton", ScreenRect{90, 50, 80, 20}, {{"AXTitle", "Size"}});
        addSizeOptions(*opener, "Medium");
        accessibility->focused = opener;
        const std::optional<TimelineEvent> down = pressOnOpenList(1.49);
        ASSERT_TRUE(down && down->element);
        EXPECT_EQ(down->element->title, c.stored);
        EXPECT_EQ(down->elementSource, c.source);
    }
}

// Firefox's options have no boxes: a point on its open list is answered
// with the option the list has focused, which follows the pointer only once
// the browser has handled its coming. An instant click finds the option the
// list opened on; the select, focused again, tells the choice.
TEST_F(InputTrackerTest, BoxlessOptionFoundOnAnOpenListIsCheckedAgainstItsOpener)
{
    accessibility->hits.clear();
    auto focusedOption = makeElement("AXMenuItem", std::nullopt, {{"AXTitle", "Small"}});
    accessibility->hits.emplace_back(ScreenRect{0, 0, 800, 600}, focusedOption);
    auto opener = makeElement("AXPopUpButton", ScreenRect{90, 50, 80, 20}, {{"AXTitle", "Size"}});
    addSizeOptions(*opener, "Medium");
    accessibility->focused = opener;
    const std::optional<TimelineEvent> down = pressOnOpenList(1.49);
    ASSERT_TRUE(down && down->element);
    EXPECT_EQ(down->element->title, "Medium");
    EXPECT_EQ(down->elementSource, "focus");
}

// Firefox ESR closes its open list on the release and gives its select the
// focus back before it marks the option chosen: for a moment the select
// still marks the option it showed before. The option highlighted under the
// pointer at the press is waited for, within a bound; when the select never
// marks it, what the select marks stands.
TEST_F(InputTrackerTest, PressOnAListWaitsForItsOpenerToMarkTheHighlightedOption)
{
    struct Case {
        const char* name;
        const char* highlighted; // focused under the pointer before the press; none: nothing heard
        int staleReads;          // reads of the focus that still find "Small" marked
        const char* stored;
        bool openingFocusHeard = false; // the list focused "Small" as it opened, before the pointer came
    };
    const Case cases[] = {
        {"marked late", "Medium", 4, "Medium"},
        {"marked at once", "Medium", 0, "Medium"},
        {"the option it showed chosen again", "Small", 1000, "Small"},
        {"never marked", "Medium", 1000, "Small"},
        // Nothing tells whether the option marked first is the old one:
        // what the select marks at the end of the bound stands.
        {"no highlight heard, marked late", nullptr, 4, "Medium"},
        {"no highlight heard, never marked anew", nullptr, 1000, "Small"},
        // A loaded browser told of the highlight too late: the option the
        // list showed as it opened, still marked, is no choice yet.
        {"no highlight heard, the option it opened on marked late", nullptr, 4, "Medium", true},
        {"no highlight heard, the option it opened on chosen again", nullptr, 1000, "Small", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        element("AXWebArea", {0, 0, 800, 600}, 42, "org.example.browser", {{"AXTitle", "Order form"}});
        auto opener = makeElement("AXPopUpButton", ScreenRect{90, 50, 80, 20}, {{"AXTitle", "Size"}});
        addSizeOptions(*opener, "Small");
        auto options = opener->kids.front()->kids;
        accessibility->focusReads = 0;
        accessibility->onFocusRead = [this, options, opener, stale = c.staleReads](int read) {
            // The list closed with the press: the select has the focus again.
            accessibility->focused = opener;
            if (read == stale + 1) {
                options[0]->booleans["AXSelected"] = false;
                options[1]->booleans["AXSelected"] = true;
            }
        };
        accessibility->focused = opener;
        if (c.openingFocusHeard)
            accessibility->moveFocus(makeElement("AXMenuItem", std::nullopt, {{"AXTitle", "Small"}}), kTrackerStart + 1.2);
        const std::optional<TimelineEvent> down = pressOnOpenList(1.4, [&] {
            if (c.highlighted)
                accessibility->moveFocus(makeElement("AXMenuItem", std::nullopt, {{"AXTitle", c.highlighted}}),
                                         kTrackerStart + 1.45);
        });
        ASSERT_TRUE(down && down->element);
        EXPECT_EQ(down->element->title, c.stored);
        EXPECT_EQ(down->elementSource, "focus");
        accessibility->onFocusRead = nullptr;
    }
}

// Browsers tell the option a click chose became selected as they handle
// the click, before their select marks it (Firefox keeps marking the option
// it showed before a moment after giving the select the focus back): an
// option told selected since the press is the choice, whatever the select
// still marks and whether or not its highlight was heard. One told before
// the press (Chromium marks the option its list opens on so) is not. With
// the focus not found, the choice is not waited for: each search of a busy
// application's tree holds up the look-ups behind it.
TEST_F(InputTrackerTest, AnOptionToldSelectedSinceThePressIsTheChoice)
{
    struct Case {
        const char* name;
        std::optional<double> toldAt; // when "Medium" was told selected, after the start
        bool focusFound;
        const char* stored;
        const char* source;
    };
    const Case cases[] = {
        {"told after the press, the select marking the old option", 1.52, true, "Medium", "focus"},
        {"told before the press", 1.2, true, "Small", "focus"},
        {"told none", std::nullopt, true, "Small", "focus"},
        {"told after the press, the focus not found", 1.52, false, "Order form", "lookup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        element("AXWebArea", {0, 0, 800, 600}, 42, "org.example.browser", {{"AXTitle", "Order form"}});
        auto opener = makeElement("AXPopUpButton", ScreenRect{90, 50, 80, 20}, {{"AXTitle", "Size"}});
        addSizeOptions(*opener, "Small"); // and never anything else
        for (const auto& option : opener->kids.front()->kids)
            option->id = ":1.42/option/" + option->texts.at("AXTitle");
        accessibility->optionSelections.clear();
        if (c.toldAt)
            accessibility->optionSelections.emplace_back(":1.42/option/Medium", kTrackerStart + *c.toldAt);
        accessibility->focusReads = 0;
        accessibility->onFocusRead = [this, opener, found = c.focusFound](int) {
            accessibility->focused = found ? opener : nullptr;
        };
        const std::optional<TimelineEvent> down = pressOnOpenList(1.4);
        ASSERT_TRUE(down && down->element);
        EXPECT_EQ(down->element->title, c.stored);
        EXPECT_EQ(down->elementSource, c.source);
        if (!c.focusFound) {
            // Once for the choice, once for where typing goes after the press.
            EXPECT_EQ(accessibility->focusReads, 2) << "the focus was searched for again";
        }
        accessibility->onFocusRead = nullptr;
    }
}

// Chromium closes a page's open list on an instant click before even the
// input thread asks which window was pressed: the press seems to land on
// the page, and the look-up finds the page (a Qt list, out of the tree,
// covers the tab bar the look-up finds). When the press before it opened a
// list there and that opener has the focus again with another option
// marked, the option is the choice. A press away from the list, after
// another control, or one that left the opener's own option marked (a
// click outside the list closes it) keeps what the look-up found.
TEST_F(InputTrackerTest, InstantChoiceReadAsWhatLiesBeneathIsTheOptionItsOpenerMarks)
{
    struct Case {
        const char* name;
        bool openerBefore; // the press before opened the list
        const char* openerTitle;
        const char* beneathRole;
        double x;          // where the second press lands
        std::optional<ScreenRect> focusedBox; // the focused opener's box, when not the one pressed
        const char* stored;
        const char* source;
    };
    const Case cases[] = {
        {"on the page, in the opened list", true, "Size", "AXWebArea", 110, {}, "Medium", "focus"},
        {"on a tab, in the opened list", true, "Small", "AXTab", 110, {}, "Medium", "focus"},
        {"the opener laid out anew by the choice", true, "Small", "AXTab", 110, ScreenRect{110, 55, 60, 20}, "Medium",
         "focus"},
        {"another opener focused", true, "Small", "AXTab", 110, ScreenRect{300, 50, 80, 20}, "Beneath", "lookup"},
        {"far from the list", true, "Size", "AXWebArea", 600, {}, "Beneath", "lookup"},
        {"after a button", false, "Size", "AXWebArea", 110, {}, "Beneath", "lookup"},
        {"the opener's own option left marked", true, "Medium", "AXTab", 110, {}, "Beneath", "lookup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        auto opener = element(c.openerBefore ? "AXPopUpButton" : "AXButton", {90, 50, 80, 20}, 42, "org.example.browser",
                              {{"AXTitle", c.openerTitle}});
        addSizeOptions(*opener, "Medium");
        element(c.beneathRole, {0, 0, 800, 600}, 42, "org.example.browser", {{"AXTitle", "Beneath"}});
        accessibility->focused = opener;
        if (c.focusedBox) { // the focus on an opener elsewhere (or the same, moved)
            auto focused = makeElement(c.openerBefore ? "AXPopUpButton" : "AXButton", *c.focusedBox,
                                       {{"AXTitle", c.openerTitle}});
            addSizeOptions(*focused, "Medium");
            accessibility->focused = focused;
        }
        auto tracker = makeTracker();
        tracker->handle(mouse(Type::mouseDown, 1.0, 110, 60));
        tracker->handle(mouse(Type::mouseUp, 1.0, 110, 60));
        tracker->handle(mouse(Type::mouseDown, 2.0, c.x, 100));
        tracker->handle(mouse(Type::mouseUp, 2.0, c.x, 100));
        const std::optional<TimelineEvent> down = lastPressOnStop(*tracker);
        ASSERT_TRUE(down && down->element);
        EXPECT_EQ(down->element->title, c.stored);
        EXPECT_EQ(down->elementSource, c.source);
    }
}

// A GTK 3 combo box opens its list on the press, right over itself, with
// its current item under the pointer and highlighted: the press opened the
// list and chose nothing. A press on an open list (a pop-up there as the
// button went down) chooses the item highlighted under it.
TEST_F(InputTrackerTest, PressOnAComboBoxIsTheOpenerNotTheItemItsListShowsUnderThePointer)
{
    struct Case {
        const char* name;
        bool onPopup;   // the press landed on a pop-up window, as the tracker asks
        bool popupRead; // the source read a pop-up with the press
        const char* stored;
        const char* source;
    };
    const Case cases[] = {
        {"list opened over the combo box", false, false, "Items", "rest"},
        {"press on the open list", true, false, "Warning", "focus"},
        // The list closed before the tracker could ask (press and release read together).
        {"press on the open list, read with the press", false, true, "Warning", "focus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        element("AXPopUpButton", {90, 90, 120, 24}, 42, "org.example.app", {{"AXTitle", "Items"}});
        auto menu = makeElement("AXMenu", ScreenRect{90, 60, 120, 200}, {});
        menu->pid = 42;
        auto warning = menu->add(makeElement("AXMenuItem", ScreenRect{90, 90, 120, 24}, {{"AXTitle", "Warning"}}));
        InputTracker::Dependencies deps = baseDependencies();
        deps.popupAt = [&c](double, double) { return c.onPopup; };
        int windowCalls = 0;
        deps.windowIDAt = [&, menu](double, double) -> std::uint32_t {
            if (++windowCalls > 1) { // the list is open when the press's look-up reads the point
                accessibility->hits.clear();
                accessibility->hits.emplace_back(ScreenRect{90, 60, 120, 200}, menu);
            }
            return 5;
        };
        InputTracker tracker(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
        clock.value = kTrackerStart;
        tracker.handle(mouse(Type::mouseMoved, 1.0, 100, 100));
        clock.value = kTrackerStart + 1.4;
        checkHoverAndWaitForItsRead(tracker);
        clock.value = kTrackerStart + 1.55;
        RawInputEvent press = mouse(Type::mouseDown, 1.5, 100, 100);
        if (c.popupRead)
            press.pressedWindow = PressedWindow{5, true};
        tracker.handle(press);
        accessibility->moveFocus(warning, kTrackerStart + 1.52);
        tracker.handle(mouse(Type::mouseUp, 1.6, 100, 100));
        const std::optional<TimelineEvent> down = lastPressOnStop(tracker);
        ASSERT_TRUE(down && down->element);
        EXPECT_EQ(down->element->title, c.stored);
        EXPECT_EQ(down->elementSource, c.source);
    }
}

// Qt opens a list over its opener on the press, a window the accessibility
// tree leaves out, with the current option highlighted under the pointer. A
// loaded look-up reads the point once the list is there: another window
// lies under it, yet what it finds is the opener (the list is not in the
// tree). The press opened the list; it chose nothing.
TEST_F(InputTrackerTest, PressThatOpenedAListOverItsOpenerKeepsTheOpener)
{
    struct Case {
        const char* name;
        bool listInAWindowOfItsOwn; // the option's climb ends at the list's own window
        double releaseAt;           // the press is at 1.5; the option is focused at 1.52
    };
    const Case cases[] = {
        {"option read without its window, instant click", false, 1.5},
        {"option in the list's own window, instant click", true, 1.5},
        {"option in the list's own window, held click", true, 1.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        auto opener = element("AXPopUpButton", {90, 90, 120, 24}, 42, "org.example.app", {{"AXTitle", "Fusion"}});
        auto mainWindow = makeElement("AXWindow", ScreenRect{0, 0, 400, 300}, {{"AXTitle", "Settings"}});
        mainWindow->add(opener);
        auto current = makeElement("AXListItem", ScreenRect{90, 90, 120, 24}, {{"AXTitle", "Fusion"}});
        current->pid = 42;
        std::shared_ptr<FakeElement> listWindow;
        if (c.listInAWindowOfItsOwn) {
            listWindow = makeElement("AXWindow", ScreenRect{90, 90, 120, 80}, {});
            listWindow->add(current);
        }
        InputTracker::Dependencies deps = baseDependencies();
        deps.pressedWindowAt = [](double, double) -> std::uint32_t { return 5; };
        deps.windowIDAt = [](double, double) -> std::uint32_t { return 9; }; // the list, open over the spot
        InputTracker tracker(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
        clock.value = kTrackerStart + 1.65;
        tracker.handle(mouse(Type::mouseMoved, 1.49, 100, 100));
        tracker.handle(mouse(Type::mouseDown, 1.5, 100, 100));
        accessibility->moveFocus(current, kTrackerStart + 1.52);
        tracker.handle(mouse(Type::mouseUp, c.releaseAt, 100, 100));
        const std::optional<TimelineEvent> down = lastPressOnStop(tracker);
        ASSERT_TRUE(down && down->element);
        EXPECT_EQ(down->element->role, "AXPopUpButton");
        EXPECT_EQ(down->element->title, "Fusion");
        EXPECT_EQ(down->elementSource, "lookup");
    }
}

// GTK 3 opens a drop-down list over its opener on the press, its current
// option under the pointer and highlighted. An instant click's look-up
// reads the list's window, not the dialog pressed, and forgets it; the
// highlight is no choice when the display server placed the press on no
// pop-up. A press it placed on the open list chose the option.
TEST_F(InputTrackerTest, ADropDownListOpenedOverItsOpenerByThePressIsNoChoice)
{
    struct Case {
        const char* name;
        bool pressOnPopup;
        const char* storedTitle; // none: nothing named
        const char* source;
    };
    const Case cases[] = {
        {"press that opened the list", false, nullptr, "none"},
        {"press on the open list", true, "Standard", "focus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = makeElement("AXWindow", ScreenRect{80, 80, 120, 90}, {});
        auto menu = list->add(makeElement("AXMenu", ScreenRect{80, 80, 120, 90}, {}));
        auto standard = menu->add(makeElement("AXMenuItem", ScreenRect{80, 90, 120, 20}, {{"AXTitle", "Standard"}}));
        standard->pid = 42;
        // The press that opened the list: the look-up reads the list, a
        // window other than the one pressed. The press on the list: the
        // click took it down before the look-up read anything.
        accessibility->hits.clear();
        if (!c.pressOnPopup)
            accessibility->hits = {{ScreenRect{80, 80, 120, 90}, standard}};
        InputTracker::Dependencies deps = baseDependencies();
        deps.windowIDAt = [](double, double) -> std::uint32_t { return 9; }; // the list, when the look-up asks
        InputTracker tracker(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
        clock.value = kTrackerStart + 1.55;
        tracker.handle(mouse(Type::mouseMoved, 1.44, 100, 100));
        RawInputEvent press = mouse(Type::mouseDown, 1.5, 100, 100);
        press.pressedWindow = PressedWindow{c.pressOnPopup ? 9u : 5u, c.pressOnPopup};
        tracker.handle(press);
        accessibility->moveFocus(standard, kTrackerStart + 1.502);
        tracker.handle(mouse(Type::mouseUp, 1.5, 100, 100));
        const std::optional<TimelineEvent> down = lastPressOnStop(tracker);
        ASSERT_TRUE(down);
        EXPECT_EQ(down->elementSource, c.source);
        if (c.storedTitle) {
            ASSERT_TRUE(down->element);
            EXPECT_EQ(down->element->title, c.storedTitle);
        } else {
            EXPECT_FALSE(down->element && down->element->title == std::optional<std::string>("Standard"));
        }
    }
}

// Firefox opens a page's drop-down list on the press, and a look-up then
// busy with the page reads only its window. The press focuses the list's
// current option and the select itself, in either order: the select is
// what was pressed; the option alone names nothing.
TEST_F(InputTrackerTest, SelectPressedFocusesItsCurrentOptionAndItselfInEitherOrder)
{
    struct Case {
        const char* name;
        std::vector<const char*> focused; // in the order heard, from 1.502 on
        const char* storedRole;
        const char* source;
    };
    const Case cases[] = {
        {"option first, then the select", {"Small", "Size"}, "AXPopUpButton", "focus"},
        {"select first, then its option", {"Size", "Small"}, "AXPopUpButton", "focus"},
        {"only the option", {"Small"}, "AXWindow", "lookup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = makeElement("AXWindow", ScreenRect{0, 0, 1000, 500}, {{"AXTitle", "Order form — Mozilla Firefox"}});
        page->pid = 42;
        auto select = page->add(makeElement("AXPopUpButton", ScreenRect{90, 90, 80, 20}, {{"AXTitle", "Size"}}));
        select->booleans["AXHasPopup"] = true;
        auto list = select->add(makeElement("AXMenu", ScreenRect{90, 112, 80, 60}, {}));
        auto small = list->add(makeElement("AXMenuItem", ScreenRect{90, 112, 80, 20}, {{"AXTitle", "Small"}}));
        accessibility->hits = {{ScreenRect{0, 0, 1000, 500}, page}};
        auto tracker = makeTracker();
        clock.value = kTrackerStart + 1.8; // read once the button was up
        tracker->handle(mouse(Type::mouseMoved, 1.49, 100, 100));
        tracker->handle(mouse(Type::mouseDown, 1.5, 100, 100));
        double heard = 1.502;
        for (const std::string name : c.focused) {
            accessibility->moveFocus(name == "Size" ? select : small, kTrackerStart + heard);
            heard += 0.001;
        }
        tracker->handle(mouse(Type::mouseUp, 1.501, 100, 100));
        const std::optional<TimelineEvent> down = lastPressOnStop(*tracker);
        ASSERT_TRUE(down && down->element);
        EXPECT_EQ(down->element->role, c.storedRole);
        EXPECT_EQ(down->elementSource, c.source);
    }
}

// A look-up that reads the point only once the button is up (behind a busy
// look-up thread) may find what the click made there: GTK slides a popover
// to the submenu its item opens. The control the pointer rested on is the
// one pressed; a look-up before the release, or the same control read
// again, keeps what the look-up found.
TEST_F(InputTrackerTest, LookupAfterTheReleaseGivesWayToTheRestRead)
{
    struct Case {
        const char* name;
        double readAt;        // when the click's look-up reads the point (down 1.5, up 1.6)
        ScreenRect clickBox;  // where the control it finds lies
        const char* stored;
        const char* source;
    };
    const Case cases[] = {
        {"popover slid to its submenu", 1.8, {80, 95, 120, 20}, "Dessert", "rest"},
        {"read while the button was held", 1.55, {80, 95, 120, 20}, "Banana Sundae", "lookup"},
        {"same control read after the release", 1.8, {90, 90, 40, 20}, "Banana Sundae", "lookup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        element("AXMenuItem", {90, 90, 40, 20}, 42, "org.example.app", {{"AXTitle", "Dessert"}});
        auto later = makeElement("AXMenuItem", c.clickBox, {{"AXTitle", "Banana Sundae"}});
        later->pid = 42;
        InputTracker::Dependencies deps = baseDependencies();
        int windowCalls = 0;
        deps.windowIDAt = [&, later, box = c.clickBox](double, double) -> std::uint32_t {
            if (++windowCalls > 1) {
                accessibility->hits.clear();
                accessibility->hits.emplace_back(box, later);
            }
            return 5;
        };
        InputTracker tracker(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
        clock.value = kTrackerStart;
        tracker.handle(mouse(Type::mouseMoved, 1.0, 100, 100));
        clock.value = kTrackerStart + 1.4;
        checkHoverAndWaitForItsRead(tracker);
        clock.value = kTrackerStart + c.readAt;
        tracker.handle(mouse(Type::mouseDown, 1.5, 100, 100));
        tracker.handle(mouse(Type::mouseUp, 1.6, 100, 100));
        const std::optional<TimelineEvent> down = lastPressOnStop(tracker);
        ASSERT_TRUE(down && down->element);
        EXPECT_EQ(down->element->title, c.stored);
        EXPECT_EQ(down->elementSource, c.source);
    }
}

// A press moves the focus to the control it lands on as the button goes
// down; a look-up that reads the point only after the release may meet what
// the click made there: the window beneath a dialog its Close button took
// down, the text beneath a popover that slid on to a submenu. No rest came
// before these presses (the pointer arrived a moment before them).
struct FocusedByPressCase {
    const char* name;
    double readAt;        // when the press's look-up reads the point (down 1.5, up 1.6)
    double heardAt;       // when the focus change is heard
    const char* focusedOn; // "Close" (a dialog's button at the press), "Dessert" (a popover's item, slid away),
                           // "Dessert button" (that item at the press, read as a plain button),
                           // "Steak" (a popover's item below the press), "Files" (the list holding the press),
                           // "Name" (a field elsewhere), "Medium" (a menu's item below the press)
    const char* lookupFinds; // "group" (nameless, no window), "text", "Banana Sundae", "Dessert", "Close", "row"
    MouseButton button;
    const char* storedRole;
    const char* source;
};

void PrintTo(const FocusedByPressCase& c, std::ostream* out)
{
    *out << c.name;
}

class FocusedByPress : public InputTrackerTest, public ::testing::WithParamInterface<FocusedByPressCase> {};

TEST_P(FocusedByPress, LookupAfterTheReleaseGivesWayToTheControlThePressFocused)
{
    const FocusedByPressCase& c = GetParam();
    const std::string focusedOn = c.focusedOn;
    const std::string finds = c.lookupFinds;
    // The control the focus went to, with the window or pop-up it lies in.
    auto dialog = makeElement("AXWindow", ScreenRect{0, 0, 400, 300}, {{"AXTitle", "About"}, {"AXSubrole", "AXDialog"}});
    auto popover = makeElement("AXPopover", ScreenRect{60, 40, 200, 300}, {});
    auto menu = makeElement("AXMenu", ScreenRect{60, 40, 200, 300}, {});
    auto factory = makeElement("AXWindow", ScreenRect{0, 0, 1000, 500}, {{"AXTitle", "Factory"}});
    std::shared_ptr<FakeElement> focused;
    if (focusedOn == "Close")
        focused = dialog->add(makeElement("AXButton", ScreenRect{80, 90, 60, 20}, {{"AXTitle", "Close"}}));
    else if (focusedOn == "Dessert") // read once the popover had slid on: its box lies off the press
        focused = popover->add(makeElement("AXMenuItem", ScreenRect{-300, 90, 120, 20}, {{"AXTitle", "Dessert"}}));
    else if (focusedOn == "Steak") // the first item of a popover the click opened, below the press
        focused = popover->add(makeElement("AXMenuItem", ScreenRect{80, 200, 120, 20}, {{"AXTitle", "Steak"}}));
    else if (focusedOn == "Files")
        focused = factory->add(makeElement("AXList", ScreenRect{50, 50, 300, 300}, {{"AXTitle", "Files"}}));
    else if (focusedOn == "Dessert button") // the same item, read without its popover
        focused = factory->add(makeElement("AXButton", ScreenRect{80, 90, 120, 20}, {{"AXTitle", "Dessert"}}));
    else if (focusedOn == "Name")
        focused = factory->add(makeElement("AXTextField", ScreenRect{600, 400, 100, 20}, {{"AXTitle", "Name"}}));
    else
        focused = menu->add(makeElement("AXMenuItem", ScreenRect{80, 200, 120, 20}, {{"AXTitle", "Medium"}}));
    // What the look-up reads at the point.
    std::shared_ptr<FakeElement> found;
    if (finds == "group")
        found = makeElement("AXGroup", ScreenRect{0, 0, 1000, 500}, {});
    else if (finds == "text")
        found = factory->add(makeElement("AXTextArea", ScreenRect{0, 50, 500, 400}, {}));
    else if (finds == "Banana Sundae")
        found = popover->add(makeElement("AXMenuItem", ScreenRect{80, 90, 120, 20}, {{"AXTitle", "Banana Sundae"}}));
    else if (finds == "Dessert")
        found = popover->add(makeElement("AXMenuItem", ScreenRect{80, 90, 120, 20}, {{"AXTitle", "Dessert"}}));
    else if (finds == "Close")
        found = dialog->add(makeElement("AXButton", ScreenRect{80, 90, 60, 20}, {{"AXTitle", "Close"}}));
    else
        found = factory->add(makeElement("AXRow", ScreenRect{50, 90, 300, 20}, {{"AXTitle", "notes.txt"}}));
    accessibility->hits = {{ScreenRect{0, 0, 1000, 500}, found}};
    auto tracker = makeTracker();
    clock.value = kStart + c.readAt;
    tracker->handle(mouse(Type::mouseDown, 1.5, 100, 100, c.button));
    accessibility->moveFocus(focused, kStart + c.heardAt);
    tracker->handle(mouse(Type::mouseUp, 1.6, 100, 100, c.button));
    const auto events = tracker->stop();

    ASSERT_EQ(events.size(), 2u);
    ASSERT_TRUE(events[0].element);
    EXPECT_EQ(events[0].element->role, c.storedRole);
    EXPECT_EQ(events[0].elementSource, c.source);
}

const FocusedByPressCase kFocusedByPressCases[] = {
    {"DialogTakenDownByItsClose", 1.8, 1.502, "Close", "group", MouseButton::left, "AXButton", "focus"},
    {"PopoverSlidToItsSubmenu", 1.8, 1.503, "Dessert", "text", MouseButton::left, "AXMenuItem", "focus"},
    {"SubmenuItemSlidUnderThePointer", 1.8, 1.503, "Dessert", "Banana Sundae", MouseButton::left, "AXMenuItem", "focus"},
    // The look-up found nothing with a face: a busy thread's late change still names the control.
    {"DialogTakenDownHeardLate", 1.8, 2.3, "Close", "group", MouseButton::left, "AXButton", "focus"},
    {"DialogTakenDownHeardSecondsLater", 1.8, 3.0, "Close", "group", MouseButton::left, "AXGroup", "lookup"},
    {"ReadWhileTheButtonWasHeld", 1.55, 1.502, "Close", "group", MouseButton::left, "AXGroup", "lookup"},
    // The click that opened a popover focuses its first item after the release.
    {"FocusMovedAfterTheRelease", 1.8, 1.65, "Steak", "text", MouseButton::left, "AXTextArea", "lookup"},
    // A busy toolkit took the press with its release; the item slid away before it was described.
    {"PressTakenWithItsRelease", 1.8, 1.65, "Dessert", "text", MouseButton::left, "AXMenuItem", "focus"},
    {"FocusMovedLongAfterTheRelease", 1.8, 2.0, "Dessert", "text", MouseButton::left, "AXTextArea", "lookup"},
    {"SameControlReadAfterTheRelease", 1.8, 1.502, "Close", "Close", MouseButton::left, "AXButton", "lookup"},
    // The focus change read the pressed item without its popover: the look-up's item holds.
    {"SameItemReadWithoutItsPopover", 1.8, 1.502, "Dessert button", "Dessert", MouseButton::left, "AXMenuItem", "lookup"},
    // A list takes the focus when one of its rows is pressed: the row is more exact.
    {"RowOfTheFocusedList", 1.8, 1.502, "Files", "row", MouseButton::left, "AXRow", "lookup"},
    {"FieldAwayFromThePress", 1.8, 1.502, "Name", "group", MouseButton::left, "AXGroup", "lookup"},
    // A list's opener pressed: its menu opens below it with the first item highlighted.
    {"ItemOfAMenuThePressOpened", 1.8, 1.502, "Medium", "text", MouseButton::left, "AXTextArea", "lookup"},
    {"RightPress", 1.8, 1.502, "Close", "group", MouseButton::right, "AXGroup", "lookup"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FocusedByPress, ::testing::ValuesIn(kFocusedByPressCases),
                         [](const ::testing::TestParamInfo<FocusedByPressCase>& info) { return std::string(info.param.name); });

TEST_F(InputTrackerTest, NoRestHoverWhileAButtonIsHeldOrOutsideTheDisplay)
{
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseMoved, 1.0, 100, 100));
    tracker->handle(mouse(Type::mouseDown, 1.1, 100, 100, MouseButton::right));
    tracker->handle(mouse(Type::mouseMoved, 1.2, 120, 100));
    clock.value = kTrackerStart + 2;
    tracker->checkHover();
    tracker->handle(mouse(Type::mouseUp, 2.1, 120, 100, MouseButton::right));
    tracker->handle(mouse(Type::mouseMoved, 2.2, 1200, 100)); // off the display
    clock.value = kTrackerStart + 3;
    tracker->checkHover();
    for (const auto& e : tracker->stop())
        EXPECT_NE(e.kind, TrackerKind::hover);
}

TEST_F(InputTrackerTest, CircleDragMarksPressAndReleaseAndAddsAHover)
{
    element("AXImage", {150, 150, 100, 100}, 42, "org.example.app", {{"AXDescription", "Chart"}});
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 1.0, 250, 200));
    for (int i = 1; i <= 40; ++i) {
        const double a = 2 * std::numbers::pi * i / 40;
        tracker->handle(mouse(Type::mouseDragged, 1.0 + 0.05 * i, 200 + 50 * std::cos(a), 200 + 45 * std::sin(a)));
    }
    tracker->handle(mouse(Type::mouseUp, 3.1, 250, 200));
    const auto events = tracker->stop();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, TrackerKind::down);
    EXPECT_EQ(events.front().gesture, HoverGesture::circle);
    const auto& up = events[events.size() - 2];
    EXPECT_EQ(up.kind, TrackerKind::up);
    EXPECT_EQ(up.gesture, HoverGesture::circle);
    const auto& hover = events.back();
    EXPECT_EQ(hover.kind, TrackerKind::hover);
    EXPECT_EQ(hover.gesture, HoverGesture::circle);
    EXPECT_NEAR(hover.time, 3.1, 1e-9);
    EXPECT_NEAR(*hover.gestureStart, 1.0, 1e-9);
    ASSERT_TRUE(hover.area);
    EXPECT_NEAR(hover.area->width, 0.1, 0.001);
    EXPECT_NEAR(hover.area->height, 0.18, 0.002);
    EXPECT_NEAR(hover.location.x, 0.2, 0.001);
    EXPECT_NEAR(hover.location.y, 0.4, 0.002);
    ASSERT_TRUE(hover.element);
    EXPECT_EQ(hover.element->elementDescription, "Chart");
}

TEST_F(InputTrackerTest, DragThatDoesNotCircleStaysPlain)
{
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 1.0, 100, 100));
    for (int i = 1; i <= 20; ++i)
        tracker->handle(mouse(Type::mouseDragged, 1.0 + 0.05 * i, 100 + 20 * i, 100));
    tracker->handle(mouse(Type::mouseUp, 2.2, 500, 100));
    const auto events = tracker->stop();
    for (const auto& e : events) {
        EXPECT_FALSE(e.gesture);
        EXPECT_NE(e.kind, TrackerKind::hover);
    }
    EXPECT_EQ(events[1].kind, TrackerKind::drag);
}

TEST_F(InputTrackerTest, KeysGetTheFocusedElementAndSkipTheShortcut)
{
    accessibility->focused = makeElement("AXTextField", ScreenRect{10, 10, 200, 20}, {{"AXTitle", "Name"}});
    auto tracker = makeTracker();
    tracker->handle(typed(1.0, "a"));
    RawInputEvent toggle = typed(1.1, "", 15);
    toggle.key.modifiers = carbon::control | carbon::option | carbon::command;
    toggle.key.charactersIgnoringModifiers = "r";
    tracker->handle(toggle);
    shortcut = RecordingShortcutKey{0, carbon::command};
    RawInputEvent commandA = typed(1.2, "a", 0);
    commandA.key.modifiers = carbon::command;
    tracker->handle(commandA);
    toggle.uptime += 0.2;
    tracker->handle(toggle);
    const auto events = tracker->stop();
    ASSERT_EQ(events.size(), 2u) << "the saved shortcut changed mid-recording";
    EXPECT_EQ(events[0].key->text, "a");
    EXPECT_EQ(events[0].element->role, "AXTextField");
    EXPECT_EQ(events[1].key->kind, KeyInfo::Kind::shortcut);
    EXPECT_EQ(events[1].key->text, "⌃⌥⌘R");
}

// The focus the recording starts with is searched for patiently (nothing
// waits on that read): the first keys typed keep their field, and a
// password field found that way hides them.
TEST_F(InputTrackerTest, FocusFoundOnlyByAPatientReadAtTheStartTellsTheFirstKeys)
{
    struct Case {
        const char* name;
        std::shared_ptr<FakeElement> field;
        const char* stored;
    };
    const Case cases[] = {
        {"text field", makeElement("AXTextArea", ScreenRect{10, 10, 600, 400}, {{"AXTitle", "Letter"}}), "Dear"},
        {"password field", makeElement("AXTextField", ScreenRect{10, 10, 200, 20}, {{"AXSubrole", "AXSecureTextField"}}),
         "••••"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->focused = nullptr;
        accessibility->foundOnlyPatiently = c.field;
        auto tracker = makeTracker();
        tracker->handle(typed(1.0, "Dear"));
        const auto events = tracker->stop();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].key->text, c.stored);
        ASSERT_TRUE(events[0].element) << "source " << events[0].elementSource.value_or("?");
        EXPECT_EQ(events[0].element->role, c.field->texts.at("AXRole"));
        EXPECT_EQ(events[0].elementSource, "focus");
    }
    accessibility->foundOnlyPatiently = nullptr;
}

TEST_F(InputTrackerTest, PasswordTypingBecomesBullets)
{
    struct Case {
        const char* name;
        std::shared_ptr<FakeElement> focused;
        bool masked;
    };
    auto secure = makeElement("AXTextField", ScreenRect{10, 10, 200, 20}, {{"AXSubrole", "AXSecureTextField"}});
    auto labelled = makeElement("AXTextField", ScreenRect{10, 10, 200, 20}, {{"AXTitle", "Password"}});
    auto plain = makeElement("AXTextField", ScreenRect{10, 10, 200, 20}, {{"AXTitle", "City"}});
    // Its application did not answer when the role was asked.
    auto unreadable = makeElement("", ScreenRect{10, 10, 200, 20}, {{"AXTitle", "City"}});
    for (const Case& c : {Case{"secure field", secure, true}, Case{"labelled password", labelled, true},
                          Case{"plain field", plain, false}, Case{"field whose role was not read", unreadable, true}}) {
        accessibility->focused = c.focused;
        auto tracker = makeTracker();
        tracker->handle(typed(1.0, "pä"));
        RawInputEvent enter = typed(1.1, "", 36);
        tracker->handle(enter);
        const auto events = tracker->stop();
        ASSERT_EQ(events.size(), 2u) << c.name;
        EXPECT_EQ(events[0].key->text, c.masked ? "••" : "pä") << c.name;
        EXPECT_EQ(events[0].key->kind, KeyInfo::Kind::text) << c.name;
        EXPECT_EQ(events[1].key->text, "Enter") << c.name;
    }
}

// The evidence the stop leaves holds what its passes read, and reads back
// the same; typed text in it is as the passes decided it, never as typed
// where it was hidden.
TEST_F(InputTrackerTest, TheStopsEvidenceKeepsTypedTextOnlyAsDecided)
{
    auto password = element("AXTextField", {10, 10, 200, 20}, 42, "org.example.a", {{"AXSubrole", "AXSecureTextField"}});
    auto city = element("AXTextField", {10, 40, 200, 20}, 42, "org.example.a", {{"AXTitle", "City"}});
    accessibility->focused = password;
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 1.0, 20, 15));
    tracker->handle(mouse(Type::mouseUp, 1.1, 20, 15));
    for (const char* c : {"h", "u", "n", "t", "e", "r"})
        tracker->handle(typed(2.0, c));
    tracker->handle(typed(2.5, "", 48)); // Tab
    accessibility->moveFocus(city, kTrackerStart + 2.55);
    tracker->handle(typed(3.0, "P"));
    tracker->handle(typed(3.1, "y"));
    const auto events = tracker->stop();
    const auto evidence = tracker->evidence();
    ASSERT_TRUE(evidence.has_value());
    ASSERT_EQ(evidence->events.size(), tracker->events().size());
    std::string kept;
    for (const auto& e : evidence->events)
        if (e.key && e.key->kind == KeyInfo::Kind::text)
            kept += e.key->text;
    EXPECT_EQ(kept, "••••••Py");
    EXPECT_EQ(evidence->keys.size(), 9u);
    EXPECT_FALSE(evidence->focus.changes.empty());
    EXPECT_TRUE(evidence->accessibility);
    EXPECT_EQ(evidence->ownBundleID, "app.quorva");
    const std::string text = writeJsonText(JsonCoder<CaptureEvidence>::encode(*evidence));
    EXPECT_EQ(text.find("hunter"), std::string::npos);
    EXPECT_EQ(JsonCoder<CaptureEvidence>::decode(parseJsonText(text), ""), *evidence);
    (void)events;
}

TEST_F(InputTrackerTest, TypingAfterAClickIntoAPasswordFieldIsHiddenUntilAKeyMovesOn)
{
    // The focus read after the click still shows the field before.
    auto city = makeElement("AXTextField", ScreenRect{10, 40, 200, 20}, {{"AXTitle", "City"}});
    accessibility->focused = city;
    element("AXTextField", {10, 10, 200, 20}, 42, "org.example.a", {{"AXSubrole", "AXSecureTextField"}});
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 1.0, 20, 15));
    tracker->handle(mouse(Type::mouseUp, 1.1, 20, 15));
    tracker->handle(typed(2.0, "s"));
    tracker->handle(typed(2.1, "", 48)); // Tab
    accessibility->moveFocus(city, kTrackerStart + 2.15);
    tracker->handle(typed(2.2, "x"));
    const auto events = tracker->stop();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2].key->text, "•");
    EXPECT_EQ(events[3].key->text, "Tab");
    EXPECT_EQ(events[4].key->text, "x");
    EXPECT_EQ(events[4].elementSource, "focus");
    EXPECT_EQ(tracker->keysWithUnknownFocus(), 0);
}

// Keys typed while the focus change of a click or Tab is still on its way:
// each key goes to the field focused at its time, never to a neighbour.
TEST_F(InputTrackerTest, KeysFollowTheFocusTimelineNotTheLookUpOrder)
{
    auto name = makeElement("AXTextField", ScreenRect{10, 10, 200, 20}, {{"AXTitle", "Name"}});
    auto password = makeElement("AXTextField", ScreenRect{10, 40, 200, 20}, {{"AXSubrole", "AXSecureTextField"}});
    auto email = makeElement("AXTextField", ScreenRect{10, 70, 200, 20}, {{"AXTitle", "Email"}});
    accessibility->hits = {{ScreenRect{10, 10, 200, 20}, name}, {ScreenRect{10, 40, 200, 20}, password}};
    accessibility->focused = name;
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 1.0, 20, 15));
    tracker->handle(mouse(Type::mouseUp, 1.05, 20, 15));
    tracker->handle(typed(1.2, "A"));
    tracker->handle(typed(1.3, "da"));
    tracker->handle(mouse(Type::mouseDown, 2.0, 20, 45));
    tracker->handle(mouse(Type::mouseUp, 2.05, 20, 45));
    tracker->handle(typed(2.1, "p")); // before the password field's focus change is heard
    accessibility->moveFocus(password, kTrackerStart + 2.2);
    tracker->handle(typed(2.3, "w4"));
    tracker->handle(typed(2.4, "", 48)); // Tab
    tracker->handle(typed(2.45, "e")); // before the e-mail field's change is heard
    accessibility->moveFocus(email, kTrackerStart + 2.5);
    tracker->handle(typed(2.6, "ada@example.org"));
    tracker->handle(typed(3.5, "", 48)); // Tab, and no change ever heard
    tracker->handle(typed(3.6, "z"));
    const auto events = tracker->stop();

    std::vector<TimelineEvent> keys;
    for (const auto& e : events)
        if (e.kind == TrackerKind::key)
            keys.push_back(e);
    ASSERT_EQ(keys.size(), 9u);
    const std::vector<std::pair<std::string, std::optional<std::string>>> expected{
        {"A", "Name"}, {"da", "Name"}, {"•", std::nullopt}, {"••", std::nullopt}, {"Tab", std::nullopt},
        {"e", "Email"}, {"ada@example.org", "Email"}, {"Tab", "Email"}, {"•", std::nullopt}};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].key->text, expected[i].first) << "key " << i;
        if (i == 2 || i == 3) {
            ASSERT_TRUE(keys[i].element) << "key " << i;
            EXPECT_EQ(keys[i].element->subrole, "AXSecureTextField") << "key " << i;
        } else if (expected[i].second) {
            ASSERT_TRUE(keys[i].element) << "key " << i;
            EXPECT_EQ(keys[i].element->title, expected[i].second) << "key " << i;
        }
    }
    EXPECT_EQ(keys[8].elementSource, "none");
    EXPECT_FALSE(keys[8].element);
    EXPECT_EQ(tracker->keysWithUnknownFocus(), 1);
    EXPECT_EQ(events[0].elementSource, "lookup");
}

// The item chosen from a menu opens a dialog before the look-up reads the
// point, and a busy look-up thread hears the item's highlight after the
// press: the left click still takes the item. A right press that opened a
// context menu under the pointer keeps what the look-up found.
TEST_F(InputTrackerTest, MenuClickSeenAsTheDialogItOpenedTakesTheItemHeardLate)
{
    auto dialog = makeElement("AXWindow", ScreenRect{0, 0, 600, 400}, {{"AXTitle", "Save as..."}});
    accessibility->hits = {{ScreenRect{0, 0, 600, 400}, dialog}};
    auto saveAs = makeElement("AXMenuItem", ScreenRect{40, 180, 160, 20}, {{"AXTitle", "Save As"}});
    auto copy = makeElement("AXMenuItem", ScreenRect{300, 300, 160, 20}, {{"AXTitle", "Copy"}});
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 2.0, 100, 190));
    tracker->handle(mouse(Type::mouseUp, 2.01, 100, 190));
    accessibility->moveFocus(saveAs, kTrackerStart + 2.25);
    tracker->handle(mouse(Type::mouseDown, 4.0, 300, 300, MouseButton::right));
    tracker->handle(mouse(Type::mouseUp, 4.01, 300, 300, MouseButton::right));
    accessibility->moveFocus(copy, kTrackerStart + 4.2);
    const auto events = tracker->stop();

    std::vector<TimelineEvent> downs;
    for (const auto& e : events)
        if (e.kind == TrackerKind::down)
            downs.push_back(e);
    ASSERT_EQ(downs.size(), 2u);
    ASSERT_TRUE(downs[0].element);
    EXPECT_EQ(downs[0].element->role, "AXMenuItem");
    EXPECT_EQ(downs[0].element->title, "Save As");
    EXPECT_EQ(downs[0].elementSource, "focus");
    ASSERT_TRUE(downs[1].element);
    EXPECT_EQ(downs[1].element->role, "AXWindow");
}

// Firefox's open drop-down list, read by a loaded look-up as it closed: an
// item without its name (and without a box). The option the pointer
// highlighted names the choice; without a highlight the nameless item stays.
TEST_F(InputTrackerTest, NamelessItemFoundOnAListTakesTheHighlightedOption)
{
    for (const bool highlighted : {true, false}) {
        SCOPED_TRACE(highlighted ? "option highlighted" : "nothing highlighted");
        auto nameless = makeElement("AXMenuItem", std::nullopt, {});
        accessibility->hits = {{ScreenRect{90, 110, 120, 24}, nameless}};
        accessibility->focused = nullptr;
        auto medium = makeElement("AXMenuItem", std::nullopt, {{"AXTitle", "Medium"}});
        auto tracker = makeTracker();
        tracker->handle(mouse(Type::mouseMoved, 1.8, 100, 120));
        if (highlighted) // under the pointer before the press, heard by a busy thread after it
            accessibility->moveFocus(medium, kTrackerStart + 1.9);
        tracker->handle(mouse(Type::mouseDown, 2.0, 100, 120));
        tracker->handle(mouse(Type::mouseUp, 2.0, 100, 120));
        const auto events = tracker->stop();
        const auto down = std::find_if(events.begin(), events.end(),
                                       [](const TimelineEvent& e) { return e.kind == TrackerKind::down; });
        ASSERT_NE(down, events.end());
        ASSERT_TRUE(down->element);
        EXPECT_EQ(down->element->role, "AXMenuItem");
        EXPECT_EQ(down->element->title, highlighted ? std::optional<std::string>("Medium") : std::nullopt);
        EXPECT_EQ(down->elementSource, highlighted ? "focus" : "lookup");
    }
}

// A GTK 4 popover menu focuses its current item as it opens; its items are
// known without a box once it closed (an instant click chose from it before
// the look-up thread got to them). Only an item focused once the pointer came
// to the press's spot (the hover, or the press itself) is the choice: the
// current item focused before was not under the pointer.
TEST_F(InputTrackerTest, AnItemWithoutABoxFocusedBeforeThePointerCameIsNoChoice)
{
    struct Case {
        const char* name;
        std::optional<double> highlightAt; // when the item under the pointer took the focus
        std::optional<std::string> stored;
        bool moveInPlace = false; // a motion to where the pointer already is, just before the press
    };
    const Case cases[] = {
        {"highlight heard with the press", 2.005, "Advanced"},
        {"highlight once the pointer came", 1.95, "Advanced"},
        {"only the current item, focused as the menu opened", std::nullopt, std::nullopt},
        // xdotool moves the pointer to where it is before it clicks; a device may too.
        {"highlight, then a motion that goes nowhere", 1.95, "Advanced", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        accessibility->focused = nullptr;
        popup = ScreenRect{90, 100, 200, 200};
        auto tracker = makeTracker();
        tracker->handle(mouse(Type::mouseMoved, 1.2, 60, 60)); // on the menu's button
        accessibility->moveFocus(makeElement("AXMenuItem", std::nullopt, {{"AXTitle", "Basic"}}), kTrackerStart + 1.3);
        tracker->handle(mouse(Type::mouseMoved, 1.9, 150, 150));
        if (c.highlightAt)
            accessibility->moveFocus(makeElement("AXMenuItem", std::nullopt, {{"AXTitle", "Advanced"}}),
                                     kTrackerStart + *c.highlightAt);
        if (c.moveInPlace)
            tracker->handle(mouse(Type::mouseMoved, 1.99, 150, 150));
        tracker->handle(mouse(Type::mouseDown, 2.0, 150, 150));
        tracker->handle(mouse(Type::mouseUp, 2.0, 150, 150));
        const auto events = tracker->stop();
        const auto down = std::find_if(events.begin(), events.end(),
                                       [](const TimelineEvent& e) { return e.kind == TrackerKind::down; });
        ASSERT_NE(down, events.end());
        EXPECT_EQ(down->element ? down->element->title : std::nullopt, c.stored);
    }
}

// On a loaded machine the look-up thread runs behind: the read of the point
// where the pointer rested may come only after the press there took its
// pop-up down, and then reads the window beneath. Such a read names the
// press only when it read the window pressed.
TEST_F(InputTrackerTest, ARestReadOnlyAfterThePressNamesItOnlyInTheWindowPressed)
{
    struct Case {
        const char* name;
        bool readBehind;          // the rest's read began after the press
        std::uint32_t restSees;   // the window under the point when the rest is read
        const char* restFinds;    // what the rest's read finds there
        std::optional<std::string> stored;
        const char* source;
    };
    const Case cases[] = {
        // The menu's item highlighted under the pointer names it, not the text area beneath.
        {"read behind the press, the menu gone", true, 5, "Notes", "Scientific", "focus"},
        {"read behind the press, the dialog still there", true, 9, "OK", "OK", "rest"},
        // Read in time, a window that was not there at the rest (the press opened it) still gives way.
        {"read before the press", false, 5, "Size", "Size", "rest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->focused = nullptr;
        accessibility->hitTests = 0;
        const bool dialog = std::string(c.restFinds) == "OK";
        auto atRest = makeElement(dialog ? "AXButton" : std::string(c.restFinds) == "Size" ? "AXPopUpButton" : "AXTextArea",
                                  ScreenRect{100, 100, 200, 200}, {{"AXTitle", c.restFinds}});
        accessibility->hits = {{ScreenRect{0, 0, 20, 20}, makeElement("AXButton", ScreenRect{0, 0, 20, 20}, {{"AXTitle", "Earlier"}})},
                               {ScreenRect{100, 100, 200, 200}, atRest}};
        int windowCalls = 0;
        InputTracker::Dependencies deps = baseDependencies();
        // Asked first by the rest's read, then by the press's: the press's own
        // read finds nothing.
        deps.windowIDAt = [&](double, double) -> std::uint32_t {
            if (++windowCalls == 2)
                accessibility->hits.clear();
            return c.restSees;
        };
        InputTracker tracker(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
        const auto hang = std::make_shared<std::atomic<bool>>(c.readBehind);
        accessibility->hang = hang;
        clock.value = kTrackerStart + 0.5;
        tracker.handle(mouse(Type::mouseDown, 0.5, 10, 10)); // a read that holds the thread up
        tracker.handle(mouse(Type::mouseUp, 0.5, 10, 10));
        tracker.handle(mouse(Type::mouseMoved, 1.0, 150, 150));
        clock.value = kTrackerStart + 1.4;
        tracker.checkHover();
        // Else the rest's read (after the earlier press's) begins before the clock moves on.
        while (!c.readBehind && accessibility->hitTests.load() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!dialog)
            accessibility->moveFocus(makeElement("AXMenuItem", std::nullopt, {{"AXTitle", "Scientific"}}), kTrackerStart + 1.6);
        RawInputEvent down = mouse(Type::mouseDown, 1.8, 150, 150);
        down.pressedWindow = PressedWindow{9, !dialog};
        tracker.handle(down);
        tracker.handle(mouse(Type::mouseUp, 1.8, 150, 150));
        clock.value = kTrackerStart + 2.5;
        hang->store(false);
        const auto press = lastPressOnStop(tracker);
        ASSERT_TRUE(press);
        EXPECT_EQ(press->element ? press->element->title : std::nullopt, c.stored);
        EXPECT_EQ(press->elementSource, c.source);
    }
}

// A menu held open under the button: Qt leaves its pop-up menus out of the
// accessibility tree, so the look-up answers with the text area beneath the
// menu, and the item's highlight (the pointer jumped onto it) comes only with
// the press, heard after the look-up thread's own work on that press.
struct HeldMenuCase {
    const char* name;
    bool onPopup;         // the front-most window at the press is a pop-up
    MouseButton button;
    double highlightLag;  // seconds after the press the highlight is heard
    bool takesTheItem;
};

void PrintTo(const HeldMenuCase& c, std::ostream* out)
{
    *out << c.name;
}

class HeldMenuClick : public InputTrackerTest, public ::testing::WithParamInterface<HeldMenuCase> {};

TEST_P(HeldMenuClick, PressOnAPopUpTakesTheItemHeardLate)
{
    const HeldMenuCase& c = GetParam();
    auto editor = makeElement("AXTextArea", ScreenRect{0, 100, 700, 350}, {});
    accessibility->hits = {{ScreenRect{0, 100, 700, 350}, editor}};
    auto saveAs = makeElement("AXMenuItem", ScreenRect{6, 350, 355, 25}, {{"AXTitle", "Save As"}});
    if (c.onPopup)
        popup = ScreenRect{6, 22, 355, 487};
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 2.0, 180, 362, c.button));
    tracker->handle(mouse(Type::mouseUp, 2.1, 180, 362, c.button));
    accessibility->moveFocus(saveAs, kTrackerStart + 2.0 + c.highlightLag);
    accessibility->moveFocus(editor, kTrackerStart + 2.0 + c.highlightLag + 0.01); // the menu closed
    const auto events = tracker->stop();

    ASSERT_EQ(events.size(), 2u);
    ASSERT_TRUE(events[0].element);
    if (c.takesTheItem) {
        EXPECT_EQ(events[0].element->role, "AXMenuItem");
        EXPECT_EQ(events[0].element->title, "Save As");
        EXPECT_EQ(events[0].elementSource, "focus");
    } else {
        EXPECT_EQ(events[0].element->role, "AXTextArea");
        EXPECT_EQ(events[0].elementSource, "lookup");
    }
}

const HeldMenuCase kHeldMenuCases[] = {
    {"HeldOnThePopUp", true, MouseButton::left, 0.3, true},
    {"HeardWithThePress", true, MouseButton::left, 0.05, true},
    {"HeardTooLongAfter", true, MouseButton::left, 0.8, false},
    // A press on the text area that opened a list under the pointer.
    {"NotOnAPopUp", false, MouseButton::left, 0.3, false},
    // A right press opening a context menu whose first item is under the pointer.
    {"RightPressOnAPopUp", true, MouseButton::right, 0.3, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, HeldMenuClick, ::testing::ValuesIn(kHeldMenuCases),
                         [](const ::testing::TestParamInfo<HeldMenuCase>& info) { return std::string(info.param.name); });

TEST_F(InputTrackerTest, UnknownFocusWithASignInFieldInSightHidesTheText)
{
    auto window = makeElement("AXWindow", ScreenRect{0, 0, 1000, 500}, {{"AXTitle", "Sign in"}});
    auto button = window->add(makeElement("AXButton", ScreenRect{10, 100, 80, 20}, {{"AXTitle", "Log in"}}));
    window->add(makeElement("AXTextField", ScreenRect{10, 10, 200, 20}, {{"AXSubrole", "AXSecureTextField"}}));
    accessibility->hits.emplace_back(ScreenRect{10, 100, 80, 20}, button);
    accessibility->focused = nullptr;
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 1.0, 20, 105));
    tracker->handle(mouse(Type::mouseUp, 1.1, 20, 105));
    tracker->handle(typed(2.0, "x"));
    const auto events = tracker->stop();
    ASSERT_EQ(events.size(), 3u);
    ASSERT_TRUE(events[0].element && events[0].element->privateFields);
    EXPECT_EQ(events[2].key->text, "•");
    EXPECT_TRUE(tracker->typingToConfirm().empty()) << "a sign-in form in sight hides the key whatever the screen shows";

}

// Without accessibility nothing tells where a key went, a password field
// included: every typed character is a bullet, other keys stay as pressed.
// Only keys whose window is a terminal's are offered to the check against
// the recorded screen (what it echoed may still be kept, see ScreenEcho).
TEST_F(InputTrackerTest, WithoutAccessibilityEveryTypedKeyIsABullet)
{
    accessibility->trusted = false;
    terminalPrograms = {77};
    auto blind = makeTracker();
    blind->handle(typed(2.0, "xy"));
    blind->handle(typed(2.1, "", 36)); // Enter
    RawInputEvent intoTerminal = typed(3.0, "ls -la");
    intoTerminal.focusReported = true;
    intoTerminal.focusProcessID = 77;
    blind->handle(intoTerminal);
    const auto events = blind->stop();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].key->text, "••");
    EXPECT_EQ(events[0].elementSource, "none");
    EXPECT_EQ(events[1].key->text, "Enter");
    EXPECT_EQ(events[2].key->text, "••••••");
    // The terminal is named as such, at its window.
    ASSERT_TRUE(events[2].element);
    EXPECT_EQ(events[2].element->title, "Terminal");
    EXPECT_EQ(events[2].element->windowTitle, "ann@host: ~");
    EXPECT_EQ(events[2].element->bundleID, "org.example.Terminal");
    ASSERT_TRUE(events[2].element->frame);
    EXPECT_NEAR(events[2].element->frame->x, 0.1, 1e-9);
    const auto runs = blind->typingToConfirm();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].events, (std::vector<std::size_t>{2}));
    EXPECT_EQ(runs[0].texts, (std::vector<std::string>{"ls -la"}));
    EXPECT_NEAR(runs[0].previousInputTime, 2.1, 1e-9);
    EXPECT_TRUE(runs[0].startsLine) << "after Enter";
}

// Keys that went to a window of another process than the focused field's
// (a terminal that tells nothing over the accessibility bus) are offered,
// run by run, for the check against the recorded screen, by their place in
// the stopped events; keys another client's grab took are not (what it
// shows is not theirs).
TEST_F(InputTrackerTest, KeysWhoseFieldIsNotKnownAreOfferedRunByRunForTheScreenCheck)
{
    element("AXButton", {100, 100, 80, 30}, 7, "app.quorva", {{"AXTitle", "Stop"}});
    auto city = makeElement("AXTextField", ScreenRect{10, 40, 200, 20}, {{"AXTitle", "City"}});
    city->pid = 42;
    accessibility->focused = city;
    terminalPrograms = {77};
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 0.5, 120, 110)); // this application's own button: dropped
    tracker->handle(mouse(Type::mouseUp, 0.55, 120, 110));
    auto intoTerminal = [](double t, std::string text, std::int64_t code = 0) {
        RawInputEvent key = typed(t, std::move(text), code);
        key.focusReported = true;
        key.focusProcessID = 77;
        return key;
    };
    tracker->handle(intoTerminal(1.0, "echo "));
    tracker->handle(intoTerminal(1.1, "before"));
    tracker->handle(intoTerminal(1.2, "", 36)); // Enter
    tracker->handle(intoTerminal(2.0, "hunt"));
    tracker->handle(intoTerminal(2.05, "", 51)); // Backspace: the same line goes on
    tracker->handle(intoTerminal(2.1, "er2"));
    RawInputEvent grabbed = intoTerminal(2.15, "x");
    grabbed.keyboardGrabbed = true;
    tracker->handle(grabbed);
    tracker->handle(intoTerminal(2.2, "yz"));
    tracker->handle(intoTerminal(3.0, "", 36));
    const auto events = tracker->stop();

    ASSERT_EQ(events.size(), 9u);
    for (const std::size_t k : {0, 1, 3, 5, 6, 7})
        EXPECT_EQ(events[k].key->text.find_first_not_of("•"), std::string::npos) << "key " << k << " is in clear";
    const auto runs = tracker->typingToConfirm();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].events, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(runs[0].texts, (std::vector<std::string>{"echo ", "before"}));
    EXPECT_NEAR(runs[0].firstKeyTime, 1.0, 1e-9);
    EXPECT_NEAR(runs[0].lastKeyTime, 1.1, 1e-9);
    EXPECT_NEAR(runs[0].nextInputTime, 1.2, 1e-9);
    EXPECT_TRUE(runs[0].startsLine);
    EXPECT_EQ(runs[1].events, (std::vector<std::size_t>{3}));
    EXPECT_EQ(runs[1].texts, (std::vector<std::string>{"hunt"}));
    EXPECT_NEAR(runs[1].previousInputTime, 1.2, 1e-9);
    EXPECT_TRUE(runs[1].startsLine);
    EXPECT_EQ(runs[2].texts, (std::vector<std::string>{"er2"}));
    EXPECT_FALSE(runs[2].startsLine) << "Backspace goes on with the line";
    EXPECT_NEAR(runs[2].nextInputTime, 2.15, 1e-9) << "the grabbed key ends the run";
    EXPECT_EQ(runs[3].events, (std::vector<std::size_t>{7}));
    EXPECT_EQ(runs[3].texts, (std::vector<std::string>{"yz"}));
    EXPECT_NEAR(runs[3].nextInputTime, 3.0, 1e-9);
}

// The source reads the session's focus with each key: a key goes to the
// field only when the focused window belongs to the field's process and no
// other client holds the keyboard.
struct SessionFocusCase {
    std::string name;
    bool reported;
    std::optional<std::int64_t> windowProcess;
    bool grabbed;
    bool kept;
};

void PrintTo(const SessionFocusCase& c, std::ostream* out)
{
    *out << c.name;
}

class SessionFocus : public InputTrackerTest, public ::testing::WithParamInterface<SessionFocusCase> {};

TEST_P(SessionFocus, KeyIsKeptOnlyWhenItWentToTheField)
{
    const SessionFocusCase& c = GetParam();
    auto city = makeElement("AXTextField", ScreenRect{10, 40, 200, 20}, {{"AXTitle", "City"}});
    city->pid = 42;
    accessibility->focused = city;
    auto tracker = makeTracker();
    RawInputEvent key = typed(1.0, "ab");
    key.focusReported = c.reported;
    key.focusProcessID = c.windowProcess;
    key.keyboardGrabbed = c.grabbed;
    tracker->handle(key);
    const auto events = tracker->stop();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key->text, c.kept ? "ab" : "••");
    EXPECT_EQ(events[0].elementSource, c.kept ? "focus" : "none");
    EXPECT_EQ(events[0].element.has_value(), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionFocus,
    ::testing::Values(SessionFocusCase{"sameProcess", true, 42, false, true},
                      SessionFocusCase{"focusNotRead", false, std::nullopt, false, true},
                      SessionFocusCase{"windowOfAnotherProcess", true, 77, false, false},
                      SessionFocusCase{"windowNamesNoProcess", true, std::nullopt, false, false},
                      SessionFocusCase{"anotherClientHoldsTheKeyboard", true, 42, true, false},
                      SessionFocusCase{"grabSeenWithoutTheFocus", false, std::nullopt, true, false}),
    [](const ::testing::TestParamInfo<SessionFocusCase>& info) { return info.param.name; });

// What is stored of a line typed, by what had the focus: only a text input
// that is not secret keeps it as typed, and a terminal keeps what it was
// seen to echo. Everything else is bullets; of that, only what went to a
// terminal is offered to the check against the recorded screen.
struct FocusedKindCase {
    std::string name;
    // Sets up the focus (on the fixture's fakes) and says how the key comes.
    std::function<void(InputTrackerTest&, RawInputEvent&)> focus;
    const char* stored;   // the line "ls -la" as stored
    bool offered;         // offered to the screen check
    const char* named;    // the element the key event keeps, by its label; nullptr: none
};

void PrintTo(const FocusedKindCase& c, std::ostream* out)
{
    *out << c.name;
}

class FocusedKind : public InputTrackerTest, public ::testing::WithParamInterface<FocusedKindCase> {
public:
    using InputTrackerTest::accessibility;
    using InputTrackerTest::terminalPrograms;
    std::vector<std::shared_ptr<FakeElement>> windows; // elements hold their parents weakly
};

TEST_P(FocusedKind, TypingIsStoredAsTypedOnlyWhereItIsKnownToShow)
{
    const FocusedKindCase& c = GetParam();
    RawInputEvent key = typed(1.0, "ls -la");
    c.focus(*this, key);
    auto tracker = makeTracker();
    tracker->handle(key);
    tracker->handle(typed(1.5, "", 36)); // Enter
    const auto events = tracker->stop();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].key->text, c.stored);
    EXPECT_EQ(!tracker->typingToConfirm().empty(), c.offered);
    if (c.named) {
        ASSERT_TRUE(events[0].element);
        EXPECT_EQ(events[0].element->label(), c.named);
    } else {
        EXPECT_FALSE(events[0].element && events[0].element->label()) << *events[0].element->label();
    }
}

// The focused element of the fakes, in a window.
std::shared_ptr<FakeElement> focusOn(InputTrackerTest& test, const std::string& role,
                                     std::map<std::string, std::string, std::less<>> texts = {}, std::int64_t pid = 42)
{
    auto window = makeElement("AXWindow", ScreenRect{0, 0, 1000, 500}, {{"AXTitle", "ann@host: ~"}});
    auto element = window->add(makeElement(role, ScreenRect{10, 40, 600, 400}, std::move(texts)));
    window->pid = element->pid = pid;
    static_cast<FocusedKind&>(test).windows.push_back(window);
    static_cast<FocusedKind&>(test).accessibility->focused = element;
    return element;
}

const char* const kBullets = "••••••";

INSTANTIATE_TEST_SUITE_P(
    Kinds, FocusedKind,
    ::testing::Values(
        FocusedKindCase{"textField", [](InputTrackerTest& t, RawInputEvent&) { focusOn(t, "AXTextField", {{"AXTitle", "Name"}}); },
                        "ls -la", false, "Name"},
        FocusedKindCase{"document",
                        [](InputTrackerTest& t, RawInputEvent&) { focusOn(t, "AXTextArea", {{"AXTitle", "Letter"}}); },
                        "ls -la", false, "Letter"},
        FocusedKindCase{"passwordField",
                        [](InputTrackerTest& t, RawInputEvent&) { focusOn(t, "AXTextField", {{"AXSubrole", "AXSecureTextField"}}); },
                        kBullets, false, nullptr},
        FocusedKindCase{"terminalSeenEchoing",
                        [](InputTrackerTest& t, RawInputEvent&) {
                            focusOn(t, "AXTextArea", {{"AXTitle", "Terminal"}, {"AXTerminalText", "$ ls -la\nnotes.txt\n$ "}});
                        },
                        "ls -la", false, "Terminal"},
        FocusedKindCase{"terminalNotEchoing",
                        [](InputTrackerTest& t, RawInputEvent&) {
                            focusOn(t, "AXTextArea", {{"AXTitle", "Terminal"}, {"AXTerminalText", "$ read -rs pw\n"}});
                        },
                        kBullets, true, "Terminal"},
        // The line answers sudo's prompt: hidden whatever the terminal shows.
        FocusedKindCase{"terminalAskingForAPassword",
                        [](InputTrackerTest& t, RawInputEvent&) {
                            focusOn(t, "AXTextArea",
                                    {{"AXTitle", "Terminal"}, {"AXTerminalText", "$ ls -la\n[sudo] password for ann: "}});
                        },
                        kBullets, false, "Terminal"},
        FocusedKindCase{"tab", [](InputTrackerTest& t, RawInputEvent&) { focusOn(t, "AXTab", {{"AXTitle", "ann@host: ~"}}); },
                        kBullets, false, "ann@host: ~"},
        // QTermWidget: its tab is told focused, its screen is a nameless pane.
        FocusedKindCase{"tabOfATerminalProgram",
                        [](InputTrackerTest& t, RawInputEvent&) {
                            auto tab = focusOn(t, "AXTab", {{"AXTitle", "ann@host: ~"}}, 77);
                            auto screen = tab->parent.lock()->add(makeElement("AXGroup", ScreenRect{10, 80, 600, 360}));
                            screen->booleans["AXFocused"] = true;
                            screen->pid = 77;
                            static_cast<FocusedKind&>(t).terminalPrograms = {77};
                        },
                        kBullets, true, "Terminal"},
        FocusedKindCase{"group", [](InputTrackerTest& t, RawInputEvent&) { focusOn(t, "AXGroup", {{"AXTitle", "Shell"}}); },
                        kBullets, false, "Shell"},
        FocusedKindCase{"filler", [](InputTrackerTest& t, RawInputEvent&) { focusOn(t, "AXGroup"); }, kBullets, false, nullptr},
        FocusedKindCase{"window", [](InputTrackerTest& t, RawInputEvent&) { focusOn(t, "AXWindow", {{"AXTitle", "Notes"}}); },
                        kBullets, false, "Notes"},
        FocusedKindCase{"button", [](InputTrackerTest& t, RawInputEvent&) { focusOn(t, "AXButton", {{"AXTitle", "OK"}}); },
                        kBullets, false, "OK"},
        FocusedKindCase{"noRole", [](InputTrackerTest& t, RawInputEvent&) { focusOn(t, "", {{"AXTitle", "Name"}}); },
                        kBullets, false, "Name"},
        FocusedKindCase{"unknown",
                        [](InputTrackerTest& t, RawInputEvent&) { static_cast<FocusedKind&>(t).accessibility->focused = nullptr; },
                        kBullets, false, nullptr},
        FocusedKindCase{"noBus",
                        [](InputTrackerTest& t, RawInputEvent&) {
                            focusOn(t, "AXTextField", {{"AXTitle", "Name"}});
                            static_cast<FocusedKind&>(t).accessibility->trusted = false;
                        },
                        kBullets, false, nullptr},
        // A terminal without accessibility, or off the bus: its window has the keyboard.
        FocusedKindCase{"noBusInATerminalWindow",
                        [](InputTrackerTest& t, RawInputEvent& key) {
                            static_cast<FocusedKind&>(t).accessibility->trusted = false;
                            static_cast<FocusedKind&>(t).terminalPrograms = {77};
                            key.focusReported = true;
                            key.focusProcessID = 77;
                        },
                        kBullets, true, "Terminal"},
        // The field told focused lies in another window than the one that has the keyboard.
        FocusedKindCase{"fieldOfAnotherWindow",
                        [](InputTrackerTest& t, RawInputEvent& key) {
                            focusOn(t, "AXTextField", {{"AXTitle", "Name"}});
                            key.focusReported = true;
                            key.focusProcessID = 91;
                        },
                        kBullets, false, nullptr}),
    [](const ::testing::TestParamInfo<FocusedKindCase>& info) { return info.param.name; });

// Two-step sign-in: Enter on the e-mail page, the password field takes the
// focus on the next page, and the look-up thread hears that change only
// after the first password character, long after the Enter.
TEST_F(InputTrackerTest, FocusChangeHeardAfterTheKeyHidesIt)
{
    auto email = makeElement("AXTextField", ScreenRect{10, 10, 200, 20}, {{"AXTitle", "Email"}});
    auto password = makeElement("AXTextField", ScreenRect{10, 40, 200, 20}, {{"AXSubrole", "AXSecureTextField"}});
    accessibility->focused = email;
    auto tracker = makeTracker();
    tracker->handle(typed(1.0, "ada@example.org"));
    tracker->handle(typed(1.5, "", 36)); // Enter
    tracker->handle(typed(2.4, "s"));    // the first password character
    accessibility->moveFocus(password, kTrackerStart + 2.7);
    tracker->handle(typed(2.8, "ecret"));
    tracker->handle(typed(5.0, "", 36));
    const auto events = tracker->stop();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].key->text, "ada@example.org");
    EXPECT_EQ(events[2].key->text, "•") << "went to the field heard of a moment later";
    EXPECT_EQ(events[3].key->text, "•••••");
    EXPECT_EQ(tracker->keysWithUnknownFocus(), 1);
}

// The page moves the focus to its password field by itself (no click), the
// password is typed, and the next field is clicked 0.1 s later: the
// look-up thread hears the password field only after that click. The
// password keys are bullets; the next field's keys, once its focus is
// heard, are kept as typed in it.
TEST_F(InputTrackerTest, PasswordFocusedWithoutAClickThenTheNextFieldClickedAtOnce)
{
    auto name = makeElement("AXTextField", ScreenRect{10, 10, 200, 20}, {{"AXTitle", "Name"}});
    auto password = makeElement("AXTextField", ScreenRect{10, 40, 200, 20}, {{"AXSubrole", "AXSecureTextField"}});
    auto city = makeElement("AXTextField", ScreenRect{10, 70, 200, 20}, {{"AXTitle", "City"}});
    accessibility->hits = {{ScreenRect{10, 70, 200, 20}, city}};
    accessibility->focused = name;
    auto tracker = makeTracker();
    tracker->handle(typed(0.3, "Ada"));
    tracker->handle(typed(1.6, "hunter2")); // the page focused the password field at 1.5
    accessibility->moveFocus(password, kStart + 1.72);
    accessibility->moveFocus(city, kStart + 1.85);
    tracker->handle(mouse(Type::mouseDown, 1.7, 20, 75));
    tracker->handle(mouse(Type::mouseUp, 1.75, 20, 75));
    tracker->handle(typed(2.0, "Oslo"));
    tracker->handle(typed(2.4, "", 36)); // Enter
    const auto events = tracker->stop();

    std::vector<TimelineEvent> keys;
    for (const auto& e : events)
        if (e.kind == TrackerKind::key)
            keys.push_back(e);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].key->text, "Ada");
    EXPECT_EQ(keys[1].key->text, "•••••••") << "the password went to the field heard of after the click";
    EXPECT_EQ(keys[2].key->text, "Oslo");
    ASSERT_TRUE(keys[2].element);
    EXPECT_EQ(keys[2].element->title, "City");
    for (const auto& e : events) {
        if (e.kind == TrackerKind::key) {
            EXPECT_EQ(e.key->text.find("hunter"), std::string::npos);
        }
    }
}

// Waits (60 s at most) until the accessibility thread has run everything posted before.
bool lookUpThreadCaughtUp()
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    AccessibilityThread::shared().postBehindSignals([ran] { ran->store(true); });
    for (int i = 0; i < 60000 && !ran->load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ran->load();
}

// A loaded machine: the look-up thread is still busy with a read when the
// tracker stops, so the focus timeline is not known to be complete. When the
// service tells that no focus signal was left waiting, every change up to the
// stop was heard, and the keys keep their field. A signal still waiting
// since before the keys' lag ran out, or a service that cannot tell, leaves
// them in doubt.
TEST_F(InputTrackerTest, KeysKeepTheirFieldWhenNoFocusSignalWasLeftWaiting)
{
    struct Case {
        const char* name;
        bool tells;                         // the service knows which signals wait
        std::optional<double> waitingSince; // recording time of the earliest signal still waiting
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"nothing left waiting", true, std::nullopt, "A", "da"},
        {"a signal waiting from just after the keys", true, 1.5, "•", "••"},
        {"the service cannot tell", false, std::nullopt, "•", "••"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = std::make_shared<FakeAccessibility>();
        auto field = makeElement("AXTextField", ScreenRect{10, 10, 200, 20}, {{"AXTitle", "Name"}});
        service->focused = field;
        if (c.tells)
            service->toldUntil = [c](double, double now) { return c.waitingSince ? kStart + *c.waitingSince : now; };
        InputTracker::Dependencies deps;
        deps.accessibility = service;
        deps.clock = &clock;
        deps.lookupWaitLimit = 0.05;
        auto tracker = std::make_unique<InputTracker>(InputTrackingOptions{kStart, kDisplay, std::nullopt}, std::move(deps));
        clock.value = kStart + 0.5;
        tracker->handle(mouse(Type::mouseMoved, 0.5, 500, 400)); // starts following the focus
        ASSERT_TRUE(lookUpThreadCaughtUp());
        service->hang = std::make_shared<std::atomic<bool>>(true);
        tracker->handle(scroll(0.8, 0, 3)); // its look-up holds the thread
        tracker->handle(typed(1.0, "A"));
        tracker->handle(typed(1.1, "da"));
        clock.value = kStart + 3.0;
        const auto events = tracker->stop();
        service->hang->store(false);
        ASSERT_TRUE(lookUpThreadCaughtUp());
        std::vector<TimelineEvent> keys;
        for (const auto& e : events)
            if (e.kind == TrackerKind::key)
                keys.push_back(e);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0].key->text, c.first);
        EXPECT_EQ(keys[1].key->text, c.second);
        if (std::string(c.first) == "A") {
            for (const auto& key : keys) {
                ASSERT_TRUE(key.element);
                EXPECT_EQ(key.element->title, "Name");
                EXPECT_EQ(key.elementSource, "focus");
            }
        }
    }
}

// A loaded machine: the look-up thread was measured seconds behind, and the
// last click's look-up still runs when the tracker stops. The stop waits for
// it longer than its own limit (twice the delay measured): without it the
// click would have no element, and a guide step no name.
TEST_F(InputTrackerTest, TheLastLookUpIsWaitedForLongerOnAThreadMeasuredBehind)
{
    element("AXButton", {100, 100, 80, 30}, 42, "org.example.app", {{"AXTitle", "Save"}});
    InputTracker::Dependencies deps = baseDependencies();
    deps.lookupWaitLimit = 0.1;
    InputTracker tracker(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
    const auto releaseAfter = [this](int milliseconds) {
        return std::thread([this, milliseconds] {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            accessibility->hang->store(false);
        });
    };
    // The first look-up holds the thread a second and a half: the second,
    // queued behind it, is measured that far behind.
    accessibility->hang = std::make_shared<std::atomic<bool>>(true);
    tracker.handle(mouse(Type::mouseDown, 1.0, 120, 110));
    tracker.handle(mouse(Type::mouseUp, 1.05, 120, 110));
    tracker.handle(mouse(Type::mouseDown, 1.3, 120, 110));
    tracker.handle(mouse(Type::mouseUp, 1.35, 120, 110));
    std::thread first = releaseAfter(1500);
    first.join();
    ASSERT_TRUE(lookUpThreadCaughtUp());
    // The last click's look-up takes over half a second.
    accessibility->hang->store(true);
    tracker.handle(mouse(Type::mouseDown, 2.5, 121, 110));
    tracker.handle(mouse(Type::mouseUp, 2.55, 121, 110));
    std::thread last = releaseAfter(600);
    const auto events = tracker.stop();
    last.join();
    ASSERT_TRUE(lookUpThreadCaughtUp());
    std::vector<TimelineEvent> downs;
    for (const auto& e : events)
        if (e.kind == TrackerKind::down)
            downs.push_back(e);
    ASSERT_EQ(downs.size(), 3u);
    ASSERT_TRUE(downs[2].element) << "the stop did not wait for the last look-up";
    EXPECT_EQ(downs[2].element->title, "Save");
}

// A slow application holds the look-up thread up: the stop gives up on the
// last click's look-up before it answers. The control read under the resting
// pointer before the press, at the same spot, names the click; with the
// pointer moved since, or nothing read at rest, nothing does.
TEST_F(InputTrackerTest, APressWhoseLookUpNeverAnsweredTakesTheReadAtRest)
{
    struct Case {
        const char* name;
        bool movedAfterRest;
        bool foundAtRest;
        const char* stored; // none: no element
        const char* source; // "": none stored
    };
    const Case cases[] = {
        {"rested on the switch", false, true, "Wi-Fi", "rest"},
        {"moved off it after the rest", true, true, nullptr, ""},
        {"nothing found at rest", false, false, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->hits.clear();
        if (c.foundAtRest)
            element("AXCheckBox", {90, 90, 40, 20}, 42, "org.example.app", {{"AXTitle", "Wi-Fi"}});
        accessibility->hang.reset();
        InputTracker::Dependencies deps = baseDependencies();
        deps.lookupWaitLimit = 0.1;
        InputTracker tracker(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
        clock.value = kTrackerStart;
        tracker.handle(mouse(Type::mouseMoved, 1.0, 100, 100));
        clock.value = kTrackerStart + 1.4;
        checkHoverAndWaitForItsRead(tracker);
        ASSERT_TRUE(lookUpThreadCaughtUp());
        // From now on the application answers nothing until the stop is over.
        accessibility->hang = std::make_shared<std::atomic<bool>>(true);
        const double x = c.movedAfterRest ? 120 : 100;
        if (c.movedAfterRest)
            tracker.handle(mouse(Type::mouseMoved, 1.45, x, 100));
        clock.value = kTrackerStart + 1.6;
        tracker.handle(mouse(Type::mouseDown, 1.5, x, 100));
        tracker.handle(mouse(Type::mouseUp, 1.55, x, 100));
        const std::optional<TimelineEvent> down = lastPressOnStop(tracker);
        accessibility->hang->store(false);
        ASSERT_TRUE(lookUpThreadCaughtUp());
        ASSERT_TRUE(down);
        EXPECT_EQ(down->elementSource.value_or(""), c.source);
        if (c.stored) {
            ASSERT_TRUE(down->element);
            EXPECT_EQ(down->element->title, c.stored);
        } else {
            EXPECT_FALSE(down->element);
        }
    }
}

// A loaded machine: a focus signal reached the recorder before the stop, but
// its accessibility thread gets to it only after every look-up queued. The
// stop waits for it (within its limit) before it no longer follows the
// focus: the change it tells still counts.
TEST_F(InputTrackerTest, AFocusSignalThatCameBeforeTheStopIsWaitedFor)
{
    for (const bool waited : {true, false}) {
        SCOPED_TRACE(waited ? "told within the stop's limit" : "the service cannot tell");
        auto service = std::make_shared<FakeAccessibility>();
        auto field = makeElement("AXTextField", ScreenRect{10, 10, 200, 20}, {{"AXTitle", "Name"}});
        auto signalWaiting = std::make_shared<std::atomic<bool>>(true);
        if (waited)
            service->toldUntil = [signalWaiting](double, double now) {
                return signalWaiting->load() ? std::optional<double>(kStart + 1.0) : std::optional<double>(now);
            };
        InputTracker::Dependencies deps;
        deps.accessibility = service;
        deps.clock = &clock;
        deps.lookupWaitLimit = 5.0;
        auto tracker = std::make_unique<InputTracker>(InputTrackingOptions{kStart, kDisplay, std::nullopt}, std::move(deps));
        clock.value = kStart + 0.5;
        tracker->handle(mouse(Type::mouseMoved, 0.5, 500, 400)); // starts following the focus
        ASSERT_TRUE(lookUpThreadCaughtUp());
        tracker->handle(typed(1.2, "Ada"));
        clock.value = kStart + 3.0;
        // The signal, come at 1.0, is told a moment after the stop began.
        std::thread late([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            AccessibilityThread::shared().postBehindSignals([service, field, signalWaiting] {
                if (service->focusHandler)
                    service->focusHandler(field, kStart + 1.0);
                signalWaiting->store(false);
            });
        });
        const auto events = tracker->stop();
        late.join();
        ASSERT_TRUE(lookUpThreadCaughtUp());
        std::vector<TimelineEvent> keys;
        for (const auto& e : events)
            if (e.kind == TrackerKind::key)
                keys.push_back(e);
        ASSERT_EQ(keys.size(), 1u);
        if (waited) {
            EXPECT_EQ(keys[0].key->text, "Ada");
            ASSERT_TRUE(keys[0].element);
            EXPECT_EQ(keys[0].element->title, "Name");
        } else {
            EXPECT_EQ(keys[0].key->text, "•••") << "a focus nobody told of is no field known";
        }
    }
}

// An application left alone after one of its reads timed out (the focus
// read after a press, on a loaded machine) is asked again, patiently, by the
// read under the resting pointer: the press that follows, whose own look-up
// finds nothing (the window it closed), takes that read.
TEST_F(InputTrackerTest, RestReadAsksAnApplicationLeftAloneAfterATimeOutAgain)
{
    element("AXButton", {90, 90, 40, 20}, 42, "org.example.app", {{"AXTitle", "OK"}});
    accessibility->leftAlone = true;
    int windowCalls = 0;
    InputTracker::Dependencies deps;
    deps.accessibility = accessibility;
    deps.windowList = windows;
    deps.clock = &clock;
    deps.ownProcessID = 7;
    // Asked first by the rest's look-up, then by the press's: the dialog is gone then.
    deps.windowIDAt = [&](double, double) -> std::uint32_t {
        if (++windowCalls > 1)
            accessibility->hits.clear();
        return 5;
    };
    InputTracker tracker(InputTrackingOptions{kStart, kDisplay, std::nullopt}, std::move(deps));
    tracker.handle(mouse(Type::mouseMoved, 1.0, 100, 100));
    clock.value = kStart + 1.4;
    tracker.checkHover(); // the rest's look-up, and its hover
    tracker.handle(mouse(Type::mouseDown, 1.5, 100, 100));
    tracker.handle(mouse(Type::mouseUp, 1.6, 100, 100));
    const auto events = tracker.stop();
    const auto down = std::find_if(events.begin(), events.end(), [](const TimelineEvent& e) { return e.kind == TrackerKind::down; });
    ASSERT_NE(down, events.end());
    ASSERT_TRUE(down->element) << "source " << down->elementSource.value_or("?");
    EXPECT_EQ(down->element->title, "OK");
    EXPECT_EQ(down->elementSource, "rest");
    EXPECT_GE(accessibility->timeoutsForgotten.load(), 1);
}

// A terminal shows what it echoes: a command typed at its prompt is kept, a
// password typed at a prompt that does not echo becomes bullets.
TEST_F(InputTrackerTest, TerminalTypingIsKeptOnlyWhereTheTerminalEchoedIt)
{
    auto terminal = makeElement("AXTextArea", ScreenRect{0, 0, 1000, 500},
                                {{"AXTerminalText", "$ echo before\nbefore\n$ read -rs secret\n$ echo after\nafter\n$ "}});
    accessibility->focused = terminal;
    auto tracker = makeTracker();
    tracker->handle(typed(1.0, "echo before"));
    tracker->handle(typed(1.5, "", 36)); // Enter
    tracker->handle(typed(2.0, "read -rs secret"));
    tracker->handle(typed(2.5, "", 36));
    tracker->handle(typed(3.0, "hunter2"));
    tracker->handle(typed(3.5, "", 36));
    tracker->handle(typed(4.0, "echo after"));
    tracker->handle(typed(4.5, "", 36));
    const auto events = tracker->stop();
    std::vector<std::string> texts;
    for (const auto& e : events)
        if (e.kind == TrackerKind::key && e.key->kind == KeyInfo::Kind::text)
            texts.push_back(e.key->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"echo before", "read -rs secret", "•••••••", "echo after"}));
    // The terminal's text may have been read before it drew the keys: the
    // recorded screen decides last (see ScreenEcho).
    const auto runs = tracker->typingToConfirm();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].events, (std::vector<std::size_t>{4}));
    EXPECT_EQ(runs[0].texts, (std::vector<std::string>{"hunter2"}));
}

// A text area that is not a terminal keeps its typing without any echo check.
TEST_F(InputTrackerTest, EditorTypingNeedsNoEcho)
{
    accessibility->focused = makeElement("AXTextArea", ScreenRect{0, 0, 1000, 500}, {{"AXTitle", "Notes"}});
    auto tracker = makeTracker();
    tracker->handle(typed(1.0, "hunter2"));
    tracker->handle(typed(1.5, "", 36));
    const auto events = tracker->stop();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].key->text, "hunter2");
}

// The same field reported again, or a change that a later click made, leaves
// the keys before it as typed.
TEST_F(InputTrackerTest, ChangesThatMoveNoFieldKeepTheKeysBeforeThem)
{
    auto name = makeElement("AXTextField", ScreenRect{10, 10, 200, 20}, {{"AXTitle", "Name"}});
    auto city = makeElement("AXTextField", ScreenRect{10, 40, 200, 20}, {{"AXTitle", "City"}});
    accessibility->hits = {{ScreenRect{10, 40, 200, 20}, city}};
    accessibility->focused = name;
    auto tracker = makeTracker();
    tracker->handle(typed(1.0, "Ada"));
    accessibility->moveFocus(name, kTrackerStart + 1.2); // the window became active again
    tracker->handle(typed(1.5, "B"));
    tracker->handle(mouse(Type::mouseDown, 1.6, 20, 45));
    tracker->handle(mouse(Type::mouseUp, 1.65, 20, 45));
    accessibility->moveFocus(city, kTrackerStart + 1.7);
    tracker->handle(typed(1.8, "Oslo"));
    const auto events = tracker->stop();
    std::vector<std::string> typedTexts;
    for (const auto& e : events)
        if (e.kind == TrackerKind::key)
            typedTexts.push_back(e.key->text);
    EXPECT_EQ(typedTexts, (std::vector<std::string>{"Ada", "B", "Oslo"}));
    EXPECT_EQ(tracker->keysWithUnknownFocus(), 0);
}

TEST_F(InputTrackerTest, WindowRecordingDropsOtherApplicationsAndOwnWindows)
{
    element("AXButton", {0, 0, 100, 100}, 42, "org.example.a", {{"AXTitle", "A"}});
    element("AXButton", {200, 0, 100, 100}, 43, "org.example.b", {{"AXTitle", "B"}});
    element("AXButton", {400, 0, 100, 100}, 44, "app.quorva", {{"AXTitle", "Stop"}});
    auto tracker = makeTracker(std::string("org.example.a"));
    tracker->handle(mouse(Type::mouseDown, 1.0, 50, 50));
    tracker->handle(mouse(Type::mouseUp, 1.1, 50, 50));
    tracker->handle(mouse(Type::mouseMoved, 1.5, 250, 50));
    tracker->handle(mouse(Type::mouseDown, 2.0, 250, 50));
    tracker->handle(mouse(Type::mouseUp, 2.1, 250, 50));
    tracker->handle(mouse(Type::mouseDown, 3.0, 450, 50));
    tracker->handle(mouse(Type::mouseUp, 3.1, 450, 50));
    tracker->handle(mouse(Type::mouseDown, 4.0, 700, 50)); // nothing there: kept
    tracker->handle(mouse(Type::mouseUp, 4.1, 700, 50));
    const auto events = tracker->stop();
    ASSERT_EQ(kinds(events), (std::vector<TrackerKind>{TrackerKind::down, TrackerKind::up, TrackerKind::move, TrackerKind::down, TrackerKind::up}));
    EXPECT_EQ(events[0].element->title, "A");
    EXPECT_FALSE(events[3].element);
    EXPECT_EQ(tracker->events().size(), 9u) << "the tracker keeps the unfiltered list";
}

TEST_F(InputTrackerTest, LookupsLandOnTheirOwnEvents)
{
    for (int i = 0; i < 10; ++i)
        element("AXButton", {i * 100.0, 0, 100, 100}, 42, "org.example.a", {{"AXTitle", "B" + std::to_string(i)}});
    auto tracker = makeTracker();
    for (int i = 0; i < 10; ++i) {
        tracker->handle(mouse(Type::mouseDown, 1.0 + i, i * 100.0 + 5, 5));
        tracker->handle(mouse(Type::mouseMoved, 1.2 + i, i * 100.0 + 50, 300));
        tracker->handle(mouse(Type::mouseUp, 1.4 + i, i * 100.0 + 50, 300));
    }
    const auto events = tracker->stop();
    ASSERT_EQ(events.size(), 30u);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(events[3 * i].element) << i;
        EXPECT_EQ(events[3 * i].element->title, "B" + std::to_string(i));
    }
}

TEST_F(InputTrackerTest, WithoutAccessibilityTheWindowListDescribesClicks)
{
    accessibility->trusted = false;
    windows->windows = {
        WindowListEntry{"Own", "Quorva", 7, 0, ScreenRect{0, 0, 1000, 500}},
        WindowListEntry{"Menu", "Editor", 50, 101, ScreenRect{0, 0, 1000, 500}},
        WindowListEntry{"Unnamed", std::nullopt, std::nullopt, 0, ScreenRect{0, 0, 1000, 500}},
        WindowListEntry{"Report.txt", "Editor", 50, 0, ScreenRect{0, 0, 500, 250}},
    };
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 1, 100, 100));
    tracker->handle(typed(2, "a"));
    const auto events = tracker->stop();
    ASSERT_EQ(events.size(), 2u);
    ASSERT_TRUE(events[0].element);
    EXPECT_EQ(events[0].element->windowTitle, "Report.txt");
    EXPECT_EQ(events[0].element->appName, "Editor");
    EXPECT_EQ(events[0].element->windowFrame, (NormalizedRect{0, 0, 0.5, 0.5}));
    EXPECT_FALSE(events[0].element->role);
    EXPECT_FALSE(events[1].element) << "keys get no element without accessibility";
}

// An application not on the accessibility bus (a GTK 2 program, xterm)
// answers no look-up: its window, as the window list tells it, describes the
// click, so that the step knows its window and application. A press on an
// element the bus tells keeps that element alone.
TEST_F(InputTrackerTest, AWindowOffTheBusIsDescribedFromTheWindowList)
{
    element("AXButton", {600, 300, 80, 30}, 42, "org.example.app", {{"AXTitle", "Save"}});
    windows->windows = {
        WindowListEntry{"New Folder", "pcmanfm", 50, 0, ScreenRect{100, 100, 300, 150}},
        WindowListEntry{"Editor", "Editor", 42, 0, ScreenRect{0, 0, 1000, 500}},
    };
    auto tracker = makeTracker();
    tracker->handle(mouse(Type::mouseDown, 1, 350, 220));
    tracker->handle(mouse(Type::mouseUp, 1.05, 350, 220));
    tracker->handle(mouse(Type::mouseDown, 2, 620, 310));
    tracker->handle(mouse(Type::mouseUp, 2.05, 620, 310));
    const auto events = tracker->stop();
    std::vector<TimelineEvent> downs;
    for (const auto& e : events)
        if (e.kind == TrackerKind::down)
            downs.push_back(e);
    ASSERT_EQ(downs.size(), 2u);
    ASSERT_TRUE(downs[0].element);
    EXPECT_EQ(downs[0].elementSource, "window list");
    EXPECT_EQ(downs[0].element->windowTitle, "New Folder");
    EXPECT_EQ(downs[0].element->appName, "pcmanfm");
    EXPECT_EQ(downs[0].element->windowFrame, (NormalizedRect{0.1, 0.2, 0.3, 0.3}));
    EXPECT_FALSE(downs[0].element->role);
    ASSERT_TRUE(downs[1].element);
    EXPECT_EQ(downs[1].element->title, "Save");
    EXPECT_EQ(downs[1].elementSource, "lookup");
}

TEST_F(InputTrackerTest, AHungApplicationDoesNotHoldUpStopForever)
{
    element("AXButton", {0, 0, 100, 100}, 42, "org.example.a", {{"AXTitle", "A"}});
    accessibility->hang = std::make_shared<std::atomic<bool>>(true);
    InputTracker::Dependencies deps;
    deps.accessibility = accessibility;
    deps.clock = &clock;
    deps.lookupWaitLimit = 0.05;
    auto tracker = std::make_unique<InputTracker>(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
    for (int i = 0; i < 5; ++i) {
        tracker->handle(mouse(Type::mouseDown, 1.0 + i, 50, 50));
        tracker->handle(mouse(Type::mouseUp, 1.1 + i, 50, 50));
    }
    const auto events = tracker->stop();
    EXPECT_EQ(events.size(), 10u) << "the events themselves are all kept";
    for (const auto& e : events)
        EXPECT_FALSE(e.element);
    accessibility->hang->store(false);
    tracker.reset();
}

TEST_F(InputTrackerTest, EventsFromTheSourceThreadArriveInOrderAndStopDeliversTheRest)
{
    auto input = std::make_unique<inputtest::ScriptedInput>();
    auto* script = input.get();
    InputTracker::Dependencies deps;
    deps.input = std::move(input);
    deps.accessibility = accessibility;
    deps.clock = &clock;
    auto tracker = std::make_unique<InputTracker>(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
    tracker->start();
    EXPECT_TRUE(tracker->capturesKeyboard());
    std::thread reader([&] {
        for (int i = 0; i < 200; ++i)
            script->push(mouse(Type::mouseMoved, 1.0 + i * 0.05, i * 4.0, 0));
    });
    reader.join();
    QCoreApplication::processEvents();
    const auto events = tracker->stop();
    EXPECT_TRUE(script->stopped);
    ASSERT_EQ(events.size(), 200u);
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_LT(events[i - 1].time, events[i].time);
}

TEST_F(InputTrackerTest, NoSourceMeansNoKeyboardAndAnEmptyRecording)
{
    auto input = std::make_unique<inputtest::ScriptedInput>();
    input->startResult = false;
    InputTracker::Dependencies deps;
    deps.input = std::move(input);
    auto tracker = std::make_unique<InputTracker>(InputTrackingOptions{kTrackerStart, kTrackerDisplay, std::nullopt}, std::move(deps));
    tracker->start();
    EXPECT_FALSE(tracker->capturesKeyboard());
    EXPECT_TRUE(tracker->stop().empty());
}

} // namespace
} // namespace quorva
