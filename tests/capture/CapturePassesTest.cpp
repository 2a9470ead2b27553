// The tracker's stop-time passes, each as a function of a small evidence.

#include "capture/KeyPasses.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quorva::passtest {
namespace {

using Kind = TimelineEvent::Kind;

UIElementInfo control(const char* role, std::optional<std::string> title, NormalizedRect frame = {0.1, 0.1, 0.2, 0.1})
{
    UIElementInfo e;
    e.role = role;
    e.title = std::move(title);
    e.frame = frame;
    return e;
}

TimelineEvent press(double time, std::optional<UIElementInfo> element, const char* source = "lookup",
                    NormalizedPoint at = {0.15, 0.15})
{
    TimelineEvent e;
    e.kind = Kind::down;
    e.time = time;
    e.location = at;
    e.button = MouseButton::left;
    e.element = std::move(element);
    e.elementSource = source;
    return e;
}

TimelineEvent release(double time, NormalizedPoint at = {0.15, 0.15})
{
    TimelineEvent e;
    e.kind = Kind::up;
    e.time = time;
    e.location = at;
    e.button = MouseButton::left;
    return e;
}

TimelineEvent key(double time, std::string text, KeyInfo::Kind kind = KeyInfo::Kind::text)
{
    TimelineEvent e;
    e.kind = Kind::key;
    e.time = time;
    e.key = KeyInfo{kind, std::move(text), 0, false};
    return e;
}

// A press at 1.0 released at 1.1, as its look-up found it.
CaptureEvidence pressed(std::optional<UIElementInfo> found)
{
    CaptureEvidence e;
    e.accessibility = true;
    e.focusKnowable = 1;
    e.events = {press(1.0, std::move(found)), release(1.1)};
    return e;
}

std::string titleOf(const TimelineEvent& event)
{
    return event.element && event.element->title ? *event.element->title : "(none)";
}

struct PressCase {
    const char* name;
    std::function<void(CaptureEvidence&)> arrange;
    std::string title;  // of the press after the pass
    std::string source; // its element's source
};

void expectPressCases(const std::vector<PressCase>& cases,
                      std::vector<TimelineEvent> (*pass)(const CaptureEvidence&, std::vector<TimelineEvent>))
{
    for (const PressCase& c : cases) {
        CaptureEvidence evidence = pressed(control("AXGroup", std::nullopt));
        c.arrange(evidence);
        const auto events = pass(evidence, evidence.events);
        ASSERT_EQ(events.size(), evidence.events.size()) << c.name;
        EXPECT_EQ(titleOf(events[0]), c.title) << c.name;
        EXPECT_EQ(events[0].elementSource.value_or(""), c.source) << c.name;
    }
}

TEST(CapturePasses, APressReadOnlyAfterItsReleaseTakesTheReadAtRest)
{
    const auto restOn = [](UIElementInfo element, double readAt, std::uint32_t window = 0) {
        return [=](CaptureEvidence& e) {
            e.pressRests[0] = PressRest{0, 5};
            e.rests[0] = RestRead{element, "", window, readAt};
            e.readTimes[0] = 1.3;
        };
    };
    expectPressCases(
        {
            {"read after the release", restOn(control("AXButton", "OK"), 0.5), "OK", "rest"},
            {"read while the button was held", [&](CaptureEvidence& e) {
                 restOn(control("AXButton", "OK"), 0.5)(e);
                 e.readTimes[0] = 1.05;
             }, "(none)", "lookup"},
            {"rest read after the press, elsewhere", restOn(control("AXButton", "OK"), 1.2, 6), "(none)", "lookup"},
            {"rest read after the press, in the window pressed", restOn(control("AXButton", "OK"), 1.2, 5), "OK", "rest"},
            {"only a window at rest", restOn(control("AXWindow", "Notes"), 0.5), "(none)", "lookup"},
            {"the same control read again", [&](CaptureEvidence& e) {
                 restOn(control("AXGroup", "Before"), 0.5)(e);
             }, "(none)", "lookup"},
        },
        preferReadsAtRest);
}

TEST(CapturePasses, APressReadAfterItsReleaseTakesTheControlItFocused)
{
    const auto focusedAt = [](double time, UIElementInfo element, double readTime = 1.3) {
        return [=](CaptureEvidence& e) {
            e.focus.changes.push_back({time, element, std::nullopt, false});
            e.readTimes[0] = readTime;
        };
    };
    expectPressCases(
        {
            {"focused while held", focusedAt(1.05, control("AXButton", "Close")), "Close", "focus"},
            {"read while held", focusedAt(1.05, control("AXButton", "Close"), 1.05), "(none)", "lookup"},
            {"focused elsewhere than pressed", focusedAt(1.05, control("AXButton", "Close", {0.6, 0.6, 0.1, 0.1})),
             "(none)", "lookup"},
            {"focused just after the release", focusedAt(1.2, control("AXButton", "Close")), "Close", "focus"},
            {"focused long after the release", focusedAt(2.5, control("AXButton", "Close")), "(none)", "lookup"},
            {"a nameless group focused", focusedAt(1.05, control("AXGroup", std::nullopt)), "(none)", "lookup"},
        },
        preferControlsFocusedByPress);
}

TEST(CapturePasses, APressThatFoundNoMenuItemTakesTheItemItHighlighted)
{
    const auto highlighted = [](double time, const char* found) {
        return [=](CaptureEvidence& e) {
            e.events[0].element = control(found, "Found");
            e.focus.changes.push_back({time, control("AXMenuItem", "Save"), std::nullopt, false});
        };
    };
    expectPressCases(
        {
            {"a window found", highlighted(0.9, "AXWindow"), "Save", "focus"},
            {"a window found, the highlight heard late", highlighted(1.3, "AXWindow"), "Save", "focus"},
            {"a button found under the item highlighted", highlighted(0.9, "AXButton"), "Save", "focus"},
            {"a button found, the focus gone on from the item", [&](CaptureEvidence& e) {
                 highlighted(0.9, "AXButton")(e);
                 e.focus.changes.push_back({0.95, control("AXButton", "Found"), std::nullopt, false});
             }, "Found", "lookup"},
            {"a button found on a pop-up, the highlight heard late", [&](CaptureEvidence& e) {
                 highlighted(1.3, "AXButton")(e);
                 e.pressesOnPopups = {0};
             }, "Save", "focus"},
            {"a button found off any pop-up, the highlight heard late", highlighted(1.3, "AXButton"), "Found", "lookup"},
            {"a window found, the press on no pop-up", [&](CaptureEvidence& e) {
                 highlighted(0.9, "AXWindow")(e);
                 e.pressesOffPopups = {0};
             }, "Found", "lookup"},
        },
        resolveMenuClicks);
}

TEST(CapturePasses, AButtonItsClickRenamedIsNamedAsItWasPressed)
{
    struct Case {
        const char* name;
        std::vector<ToldName> told;
        std::string title;
        bool changed;
        bool toldOnlyAfter;
    };
    for (const Case& c : {
             Case{"told another name before", {{0.5, "Pause"}, {1.2, "Resume"}}, "Pause", true, false},
             Case{"told the same name before", {{0.5, "Resume"}, {1.2, "Resume"}}, "Resume", false, false},
             Case{"told its name only after", {{1.2, "Resume"}}, "Resume", false, true},
             Case{"told it after the next key", {{0.5, "Pause"}, {2.5, "Resume"}}, "Resume", false, false},
         }) {
        CaptureEvidence evidence = pressed(control("AXButton", "Resume"));
        evidence.events.push_back(key(2.0, "Enter", KeyInfo::Kind::special));
        evidence.identities[0] = "button";
        evidence.toldNames["button"] = c.told;
        const auto events = nameButtonsAsPressed(evidence, evidence.events);
        EXPECT_EQ(titleOf(events[0]), c.title) << c.name;
        EXPECT_EQ(events[0].controlChanged.value_or(false), c.changed) << c.name;
        EXPECT_EQ(events[0].nameToldAfterPress.value_or(false), c.toldOnlyAfter) << c.name;
    }
}

TEST(CapturePasses, APressWhoseControlWasToldChangedIsMarked)
{
    struct Case {
        const char* name;
        const char* role;
        ControlChange told;
        const char* source;
        std::optional<bool> changed;
        std::optional<bool> turnedOn;
    };
    for (const Case& c : {
             Case{"its state", "AXCheckBox", {true, false, std::nullopt}, "lookup", true, std::nullopt},
             Case{"turned on", "AXSwitch", {true, false, true}, "lookup", true, true},
             Case{"a spin button's text", "AXIncrementor", {false, true, std::nullopt}, "lookup", true, std::nullopt},
             Case{"a button's text", "AXButton", {false, true, std::nullopt}, "lookup", std::nullopt, std::nullopt},
             Case{"found by the focus", "AXCheckBox", {true, false, std::nullopt}, "focus", std::nullopt, std::nullopt},
         }) {
        CaptureEvidence evidence = pressed(control(c.role, "Wrap"));
        evidence.events[0].elementSource = c.source;
        evidence.identities[0] = "control";
        evidence.controlChanges[0]["control"] = c.told;
        const auto events = markChangedControls(evidence, evidence.events);
        EXPECT_EQ(events[0].controlChanged, c.changed) << c.name;
        EXPECT_EQ(events[0].turnedOn, c.turnedOn) << c.name;
    }
}

// One key typed at 1.0 after the focus went, at 0.5, to `focused`.
CaptureEvidence typedInto(std::optional<UIElementInfo> focused, bool terminal = false)
{
    CaptureEvidence e;
    e.accessibility = true;
    e.focusKnowable = 1;
    e.events = {key(1.0, "a")};
    e.keys = {KeyContext{0, std::nullopt, 0, false, std::nullopt, false, std::nullopt}};
    e.focus.changes.push_back({0.5, std::move(focused), 42, terminal});
    return e;
}

TEST(CapturePasses, AKeyKeepsItsTextOnlyWhereItIsKnownToBeNoSecret)
{
    UIElementInfo password = control("AXTextField", "Password");
    struct Case {
        const char* name;
        std::function<void(CaptureEvidence&)> arrange;
        std::string text;
        std::string source;
        bool intoTerminal;
        int unknown;
    };
    for (const Case& c : {
             Case{"a text field", [](CaptureEvidence&) {}, "a", "focus", false, 0},
             Case{"a password field", [&](CaptureEvidence& e) { e.focus.changes[0].element = password; }, "•", "focus",
                  false, 0},
             Case{"no accessibility", [](CaptureEvidence& e) { e.accessibility = false; }, "•", "none", false, 1},
             Case{"a service that never answered", [](CaptureEvidence& e) { e.focusKnowable = 2; }, "•", "none", false, 1},
             Case{"a terminal", [](CaptureEvidence& e) { e.focus.changes[0].terminal = true; }, "a", "focus", true, 0},
             Case{"another application's window", [](CaptureEvidence& e) {
                      e.keys[0].focusReported = true;
                      e.keys[0].focusProcessID = 7;
                  }, "•", "none", false, 0},
             Case{"the same application's window", [](CaptureEvidence& e) {
                      e.keys[0].focusReported = true;
                      e.keys[0].focusProcessID = 7;
                      e.sameApplications = {{7, 42}};
                  }, "a", "focus", false, 0},
         }) {
        CaptureEvidence evidence = typedInto(control("AXTextField", "Name"));
        c.arrange(evidence);
        const SettledKeys keys = resolveKeys(evidence, evidence.events);
        EXPECT_EQ(keys.events[0].key->text, c.text) << c.name;
        EXPECT_EQ(keys.events[0].elementSource.value_or(""), c.source) << c.name;
        ASSERT_EQ(keys.intoTerminal.size(), 1u) << c.name;
        EXPECT_EQ(keys.intoTerminal[0], c.intoTerminal) << c.name;
        EXPECT_EQ(keys.keysWithUnknownFocus, c.unknown) << c.name;
    }
}

TEST(CapturePasses, TypingIntoATerminalIsKeptOnlyWhereItsTextEchoedIt)
{
    struct Case {
        const char* name;
        std::vector<FocusTimeline::TerminalText> texts;
        std::string typed;
        bool offeredForTheScreenCheck;
    };
    for (const Case& c : {
             Case{"echoed", {{1.0, "$ "}, {2.0, "$ ls"}}, "ls", false},
             Case{"not echoed", {{1.0, "$ "}, {2.0, "$ "}}, "••", true},
             Case{"never read", {}, "••", true},
             Case{"at a password prompt", {{1.0, "[sudo] password for ann: "}, {2.0, "[sudo] password for ann: "}}, "••",
                  false},
             Case{"echoed after a password prompt", {{1.0, "Password: "}, {2.0, "Password: ls"}}, "••", false},
         }) {
        CaptureEvidence evidence = typedInto(control("AXTextArea", "Terminal"), true);
        evidence.events.push_back(key(1.1, "s"));
        evidence.keys.push_back(KeyContext{1, std::nullopt, 0, false, std::nullopt, false, std::nullopt});
        evidence.events[0].key->text = "l";
        evidence.focus.terminalTexts = c.texts;
        const SettledKeys keys = hideUnechoedTerminalTyping(evidence, resolveKeys(evidence, evidence.events));
        EXPECT_EQ(keys.events[0].key->text + keys.events[1].key->text, c.typed) << c.name;
        EXPECT_EQ(!keys.unconfirmed.empty(), c.offeredForTheScreenCheck) << c.name;
        if (c.offeredForTheScreenCheck) {
            EXPECT_EQ(keys.unconfirmed.at(0) + keys.unconfirmed.at(1), "ls") << c.name;
        }
    }
}

TEST(CapturePasses, TypingIntoAPasswordFieldOrASignInFormOfUnknownFocusIsHidden)
{
    UIElementInfo password = control("AXTextField", std::nullopt);
    password.subrole = "AXSecureTextField";
    UIElementInfo form = control("AXWebArea", "Sign in");
    form.privateFields = std::vector<PrivateField>{PrivateField{PrivateField::Kind::password, {0.1, 0.1, 0.2, 0.05}, {}}};
    struct Case {
        const char* name;
        std::vector<TimelineEvent> before;
        std::optional<UIElementInfo> keyElement;
        std::string text;
    };
    for (const Case& c : {
             Case{"into a plain field", {}, control("AXTextField", "City"), "a"},
             Case{"into a password field", {}, password, "•"},
             Case{"right after a click into a password field", {press(0.5, password), release(0.6)},
                  control("AXTextField", "City"), "•"},
             Case{"after a click into one and Tab", {press(0.5, password), release(0.6), key(0.7, "Tab", KeyInfo::Kind::special)},
                  control("AXTextField", "City"), "a"},
             Case{"of unknown focus with a sign-in form in sight", {press(0.5, form), release(0.6)}, std::nullopt, "•"},
             Case{"of unknown focus", {press(0.5, control("AXButton", "OK")), release(0.6)}, std::nullopt, "a"},
         }) {
        std::vector<TimelineEvent> events = c.before;
        events.push_back(key(1.0, "a"));
        events.back().element = c.keyElement;
        maskPrivateTyping(events);
        EXPECT_EQ(events.back().key->text, c.text) << c.name;
    }
}

TEST(CapturePasses, TheRecordingKeepsNeitherItsOwnApplicationsEventsNorAnotherOnesInAWindowRecording)
{
    const auto of = [](const char* bundle) {
        UIElementInfo e = control("AXButton", "OK");
        e.bundleID = bundle;
        return e;
    };
    const std::vector<TimelineEvent> events{press(1.0, of("app.quorva")), release(1.1), press(2.0, of("org.example.a")),
                                            release(2.1), press(3.0, of("org.example.b")), release(3.1), key(4.0, "a")};
    struct Case {
        const char* name;
        std::optional<std::string> only;
        std::vector<std::size_t> kept;
    };
    for (const Case& c : {Case{"the whole display", std::nullopt, {2, 3, 4, 5, 6}},
                          Case{"one application's window", std::string("org.example.a"), {2, 3, 6}}})
        EXPECT_EQ(keptOwnAndForeignEvents(events, std::string("app.quorva"), c.only), c.kept) << c.name;
}

} // namespace
} // namespace quorva::passtest
