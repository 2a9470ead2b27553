// The tracker on a real X session: synthetic input through XTest (xdotool)
// on Xvfb, and element look-ups over AT-SPI against a small Qt window.
//
// Without $DISPLAY the tests start their own Xvfb on :43. The AT-SPI test
// needs a private session bus: without one it runs itself again inside
// dbus-run-session, where it starts at-spi-bus-launcher and the test window
// (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1). It runs without a window manager, so
// the window sits where it asked to be and the toolkit's coordinates are exact.

#include "ThirdPartyDesktop.h"

#include "capture/InputTracker.h"
#include "generation/ActionCleanup.h"
#include "generation/PipelineDebugLog.h"
#include "generation/StepWording.h"
#include "platform/AccessibilityThread.h"
#include "platform/AtspiAccessibility.h"
#include "platform/X11InputSource.h"
#include "platform/X11Windows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <QDir>
#include <QTemporaryDir>

#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <future>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <numbers>

namespace quorva {
namespace {

using namespace desktoptest;

TEST_F(InputTrackerDesktop, SyntheticInputBecomesTimelineEvents)
{
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto tracker = makeTracker(nullptr, windows);
    tracker->start();
    ASSERT_TRUE(tracker->capturesKeyboard()) << "RECORD and XKB are needed";
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";

    ASSERT_TRUE(xdotool({"mousemove", "100", "100", "click", "1"}));
    pump(100);
    ASSERT_TRUE(xdotool({"mousemove", "300", "100", "click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(xdotool({"mousemove", "500", "300", "click", "--repeat", "3", "--delay", "30", "5"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "ab"}));
    ASSERT_TRUE(xdotool({"key", "Return", "super+c", "ctrl+alt+super+r", "shift+Tab"}));
    // A rest: the pointer moves, then stays.
    ASSERT_TRUE(xdotool({"mousemove", "400", "400"}));
    pump(700);
    // A circle dragged around (600, 300).
    QStringList circle{"mousemove", "660", "300", "mousedown", "1"};
    for (int i = 1; i <= 40; ++i) {
        const double a = 2 * std::numbers::pi * i / 40;
        circle << "mousemove" << QString::number(int(600 + 60 * std::cos(a))) << QString::number(int(300 + 50 * std::sin(a)));
    }
    circle << "mouseup" << "1";
    ASSERT_TRUE(xdotool(circle));
    pump(200);
    const auto events = tracker->stop();

    const auto downs = only(events, Kind::down);
    const auto ups = only(events, Kind::up);
    ASSERT_EQ(downs.size(), 4u);
    ASSERT_EQ(ups.size(), 4u);
    EXPECT_EQ(downs[0].clickCount, 1);
    EXPECT_EQ(downs[1].clickCount, 1);
    EXPECT_EQ(downs[2].clickCount, 2);
    EXPECT_EQ(downs[0].button, MouseButton::left);
    const ScreenSize size = screenSize();
    EXPECT_NEAR(downs[0].location.x, 100.0 / size.width, 1e-9);
    EXPECT_NEAR(downs[0].location.y, 100.0 / size.height, 1e-9);

    const auto scrolls = only(events, Kind::scroll);
    ASSERT_EQ(scrolls.size(), 3u);
    for (const auto& s : scrolls) {
        EXPECT_EQ(s.scrollDY, -10.0) << "wheel down scrolls down";
        EXPECT_EQ(s.scrollDX, 0.0);
    }

    const auto keys = only(events, Kind::key);
    ASSERT_EQ(keys.size(), 5u) << "the recording shortcut is left out";
    // Without accessibility nothing tells where typing went: typed characters are bullets.
    EXPECT_EQ(keys[0].key->text, "•");
    EXPECT_EQ(keys[0].key->keyCode, 0);
    EXPECT_EQ(keys[1].key->text, "•");
    EXPECT_EQ(keys[1].key->keyCode, 11);
    EXPECT_EQ(keys[2].key->kind, KeyInfo::Kind::special);
    EXPECT_EQ(keys[2].key->text, "Enter");
    EXPECT_EQ(keys[2].key->keyCode, 36);
    EXPECT_EQ(keys[3].key->kind, KeyInfo::Kind::shortcut);
    EXPECT_EQ(keys[3].key->text, "⌘C");
    EXPECT_EQ(keys[4].key->text, "⇧Tab");

    std::vector<TimelineEvent> hovers;
    for (const auto& h : only(events, Kind::hover))
        if (h.time > downs[0].time) // a rest while the test was getting ready does not count
            hovers.push_back(h);
    ASSERT_EQ(hovers.size(), 2u);
    EXPECT_EQ(hovers[0].gesture, HoverGesture::rest);
    EXPECT_NEAR(hovers[0].location.x, 400.0 / size.width, 1e-9);
    EXPECT_EQ(hovers[1].gesture, HoverGesture::circle);
    EXPECT_EQ(downs[3].gesture, HoverGesture::circle);
    ASSERT_TRUE(hovers[1].area);
    EXPECT_NEAR(hovers[1].area->width * size.width, 120, 4);

    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_LE(events[i - 1].time, events[i].time);
}

// Another client's keyboard grab takes the keys away from the focused window:
// they are still recorded, and what was typed is kept only as bullets.
TEST_F(InputTrackerDesktop, AnotherClientsGrabDoesNotStopCaptureAndHidesTheTyping)
{
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto tracker = makeTracker(nullptr, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";

    // Another client grabs pointer and keyboard, as a hung menu would.
    xcb_connection_t* c = connectDisplay();
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, window);
    xcb_flush(c);
    pump(100);
    auto* pointer = xcb_grab_pointer_reply(
        c, xcb_grab_pointer(c, 0, window, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                            XCB_NONE, XCB_NONE, XCB_CURRENT_TIME), nullptr);
    auto* keyboard = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    ASSERT_TRUE(pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS);
    ASSERT_TRUE(keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS);
    std::free(pointer);
    std::free(keyboard);

    ASSERT_TRUE(xdotool({"mousemove", "200", "200", "click", "1"}));
    ASSERT_TRUE(xdotool({"type", "x"}));
    pump(200);
    const auto events = tracker->stop();
    xcb_disconnect(c);

    EXPECT_EQ(only(events, Kind::down).size(), 1u);
    const auto keys = only(events, Kind::key);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].key->text, "•");
}

TEST_F(AccessibleDesktop, ClicksKeysAndPasswordsAgainstARealWindow)
{
    if (!std::getenv(kInnerMarker)) {
        // Run this test again inside a private session bus.
        QProcess inner;
        QProcessEnvironment env = childEnvironment();
        env.insert(kInnerMarker, "1");
        inner.setProcessEnvironment(env);
        inner.setProcessChannelMode(QProcess::ForwardedChannels);
        inner.start("dbus-run-session",
                    {QString::fromStdString("--config-file=" + test::desktopBusConfig()), "--",
                     QCoreApplication::applicationFilePath().isEmpty() ? QString("/proc/self/exe")
                                                                        : QFile::symLinkTarget("/proc/self/exe"),
                     "--gtest_filter=AccessibleDesktop.ClicksKeysAndPasswordsAgainstARealWindow"});
        ASSERT_TRUE(inner.waitForFinished(120000)) << "the inner run did not finish";
        EXPECT_EQ(inner.exitCode(), 0) << "the run inside dbus-run-session failed (its output is above)";
        return;
    }
    startSession();
    if (HasFatalFailure())
        return;

    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    HeardFocus focus;
    ASSERT_TRUE(focus.following()) << "the accessibility thread did not follow the focus";

    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(100, 40) + QStringList{"click", "1"})); // Save draft
    // Each field is typed into once the focus change its click made is heard,
    // as a person types once the caret shows.
    std::size_t since = focus.count();
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(150, 95) + QStringList{"click", "1"})); // Full name
    ASSERT_TRUE(focus.waitFor("Full name", since)) << "the name field's focus was never heard; heard: " << focus.heardSoFar();
    ASSERT_TRUE(xdotool({"type", "--delay", "60", "ab"}));
    // A click's or key's time is when the tracker receives it, which on a
    // loaded machine can be after the focus change it made was heard. A
    // change heard soon after a key (within the tracker's focus wait and
    // lag) leaves that key's field in doubt, and the key is a bullet. A
    // person pauses longer than that before clicking the next field, and so
    // does this test, counted from when the keys were all in.
    ASSERT_TRUE(waitFor([&] { return only(tracker->events(), Kind::key).size() >= 2; }, 60000))
        << "the tracker did not receive the typing";
    const double typed = hostUptimeSeconds();
    const InputTracker::Dependencies rules;
    const double doubtWindow = std::max(rules.focusWait, rules.focusLag);
    ASSERT_TRUE(waitFor([&] { return hostUptimeSeconds() > typed + doubtWindow; }, 60000));
    since = focus.count();
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(150, 145) + QStringList{"click", "1"})); // Secret
    ASSERT_TRUE(focus.waitFor("Secret", since)) << "the password field's focus was never heard; heard: " << focus.heardSoFar();
    ASSERT_TRUE(xdotool({"type", "--delay", "60", "pw"}));
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(150, 280) + QStringList{"click", "--repeat", "3", "--delay", "40", "5"}));
    // The pointer rests on Cancel until the tracker has made a hover of it.
    const auto hoversBefore = only(tracker->events(), Kind::hover).size();
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(280, 40))); // rest on Cancel
    ASSERT_TRUE(waitFor([&] { return only(tracker->events(), Kind::hover).size() > hoversBefore; }, 60000))
        << "the rest on Cancel made no hover";
    const auto events = tracker->stop();

    const auto downs = only(events, Kind::down);
    ASSERT_EQ(downs.size(), 3u);
    ASSERT_TRUE(downs[0].element) << "no description of the clicked button";
    EXPECT_EQ(downs[0].element->role, "AXButton");
    EXPECT_EQ(downs[0].element->title, "Save draft");
    EXPECT_EQ(downs[0].element->windowTitle, "Input test window");
    ASSERT_TRUE(downs[1].element);
    EXPECT_EQ(downs[1].element->role, "AXTextField");
    ASSERT_TRUE(downs[2].element);
    EXPECT_EQ(downs[2].element->subrole, "AXSecureTextField");
    ASSERT_TRUE(downs[2].element->privateFields);
    EXPECT_EQ(downs[2].element->privateFields->front().kind, PrivateField::Kind::password);
    EXPECT_FALSE(downs[2].element->privateFields->front().value);

    const auto keys = only(events, Kind::key);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].key->text, "a");
    EXPECT_EQ(keys[1].key->text, "b");
    ASSERT_TRUE(keys[0].element) << "no focused element for typing";
    EXPECT_EQ(keys[0].element->role, "AXTextField");
    EXPECT_EQ(keys[0].element->title, "Full name");
    EXPECT_EQ(keys[2].key->text, "•");
    EXPECT_EQ(keys[3].key->text, "•");

    const auto scrolls = only(events, Kind::scroll);
    ASSERT_EQ(scrolls.size(), 3u);
    ASSERT_TRUE(scrolls[0].element);
    EXPECT_FALSE(scrolls[1].element);

    const auto hovers = only(events, Kind::hover);
    ASSERT_FALSE(hovers.empty());
    ASSERT_TRUE(hovers.back().element);
    EXPECT_EQ(hovers.back().element->role, "AXButton");
    EXPECT_EQ(hovers.back().element->title, "Cancel");
}

// Another application floods the accessibility bus while recordings start
// and stop: every stop ends within a second, fifty times in a row, the
// interface thread keeps running, and the typing keeps its field.
TEST_F(AccessibleDesktop, StopsWithinASecondWhileAnotherApplicationFloodsTheBus)
{
    if (!insideSession("AccessibleDesktop.StopsWithinASecondWhileAnotherApplicationFloodsTheBus"))
        return;
    startSession();
    if (HasFatalFailure())
        return;
    QProcess flood;
    QProcessEnvironment env = childEnvironment();
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    flood.setProcessEnvironment(env);
    flood.start(QUORVA_FLOOD_WINDOW, {});
    ASSERT_TRUE(flood.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return flood.canReadLine() || flood.state() != QProcess::Running; }, 60000));
    ASSERT_EQ(flood.readLine().trimmed(), "ready");
    // Typing goes to the test window's name field.
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", windowId}));

    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    double slowest = 0;
    int keysWithField = 0;
    int clicksWithElement = 0;
    for (int round = 0; round < 50; ++round) {
        auto accessibility = std::make_shared<AtspiAccessibility>(windows);
        auto tracker = makeTracker(accessibility, windows);
        tracker->start();
        ASSERT_TRUE(primed(*tracker)) << "round " << round << ": no input reached the tracker";
        ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(150, 95) + QStringList{"click", "1"}));
        ASSERT_TRUE(xdotool({"type", "--delay", "0", "ab"}));
        // Both keys are in before the stop: the stop is timed, not the keys' way here.
        ASSERT_TRUE(waitFor([&] { return only(tracker->events(), Kind::key).size() >= 2; }, 60000))
            << "round " << round << ": the typing did not reach the tracker";
        QElapsedTimer timer;
        timer.start();
        const auto events = tracker->stop();
        const double seconds = timer.nsecsElapsed() / 1e9;
        slowest = std::max(slowest, seconds);
        ASSERT_LT(seconds, 1.0) << "round " << round;
        const auto keys = only(events, Kind::key);
        ASSERT_EQ(keys.size(), 2u) << "round " << round;
        // Each key keeps its field, or, where the flood kept the focus from
        // being known in time, is hidden: never another field, never clear text.
        for (const auto& key : keys) {
            if (key.element) {
                EXPECT_EQ(key.element->title, "Full name") << "round " << round;
                EXPECT_EQ(key.elementSource, "focus") << "round " << round;
                ++keysWithField;
            } else {
                EXPECT_EQ(key.key->text, "•") << "round " << round;
                EXPECT_EQ(key.elementSource, "none") << "round " << round;
            }
        }
        // The stop doesn't wait past its limit for a look-up the flood
        // holds up: such a click keeps no element rather than a wrong one.
        const auto downs = only(events, Kind::down);
        ASSERT_EQ(downs.size(), 1u) << "round " << round;
        if (downs[0].element)
            ++clicksWithElement;
    }
    std::printf("slowest stop while flooded: %.3f s; keys with their field: %d of 100; clicks with their element: "
                "%d of 50\n",
                slowest, keysWithField, clicksWithElement);
    EXPECT_GT(keysWithField, 0) << "the focus was never known";
    EXPECT_GT(clicksWithElement, 0) << "no click was ever looked up";
    flood.terminate();
    flood.waitForFinished(3000);
}

// ---- Third-party applications from Debian -----------------------------

// FeatherPad (Qt): typing into the editor, the File menu's "Save As", its
// save dialog, then Ctrl+S; every key keeps its own field.
TEST_P(ThirdPartyApps, FeatherPadTypingMenuPathSaveDialogAndCtrlS)
{
    if (QStandardPaths::findExecutable("featherpad").isEmpty())
        GTEST_SKIP() << "featherpad is not installed";
    const std::string filter = std::string("Speeds/ThirdPartyApps.FeatherPadTypingMenuPathSaveDialogAndCtrlS/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    start("featherpad", {}, home.path());
    const auto file = waitForElement("FeatherPad", "menu item", "File");
    ASSERT_TRUE(file) << "FeatherPad did not show its File menu";
    const QString windowIdText = waitForWindow({"--class", "featherpad"});
    ASSERT_FALSE(windowIdText.isEmpty()) << "no window of the application showed";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", windowIdText.trimmed().split('\n').last()}));
    pump(500);

    const QString delay = QString::number(GetParam().delayMs);
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(500);
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "Dear Ada"}));
    pump(300);
    // A person's hand holds the button about a tenth of a second: the menu
    // still shows while the tracker takes the press (events are pumped
    // meanwhile). xdotool's own click is instant.
    const bool held = GetParam().delayMs >= 100;
    auto click = [held](const ScreenRect& box) {
        if (!held)
            return xdotool(QStringList{"mousemove"} + centre(box) + QStringList{"click", "1"});
        if (!xdotool(QStringList{"mousemove"} + centre(box)))
            return false;
        pump(150);
        if (!xdotool({"mousedown", "1"}))
            return false;
        pump(100);
        return xdotool({"mouseup", "1"});
    };
    ASSERT_TRUE(click(*file));
    pump(300); // a person looks at the menu
    const auto saveAs = waitForElement("FeatherPad", "menu item", "Save As");
    ASSERT_TRUE(saveAs) << "the File menu did not open";
    pump(300);
    ASSERT_TRUE(click(*saveAs));
    pump(300);
    ASSERT_TRUE(waitForElement("FeatherPad", "push button", "Save")) << "no save dialog";
    pump(700);
    const QString path = home.path() + "/letter.txt";
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "letter.txt"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(path); }, 60000)) << "the file was not saved";
    pump(700);
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "!"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+s"}));
    pump(700);
    const auto events = tracker->stop();

    const auto keys = only(events, Kind::key);
    std::string editorText, dialogText;
    // The field that had the focus when recording began is read in the
    // background; on a busy machine the first keys can come before that
    // answer. Such keys went to a field not known yet: they are bullets
    // without an element, never text. Every later key has its field.
    std::size_t keysBeforeTheFocusWasKnown = 0;
    bool focusKnown = false;
    for (const auto& key : keys) {
        if (key.key->kind != KeyInfo::Kind::text)
            continue;
        if (!key.element && !focusKnown) {
            EXPECT_EQ(key.key->text, "\u2022") << "a key whose field was not known is a bullet";
            ++keysBeforeTheFocusWasKnown;
            continue;
        }
        focusKnown = true;
        ASSERT_TRUE(key.element) << "no element for \"" << key.key->text << "\" at " << key.time;
        EXPECT_EQ(key.elementSource, "focus");
        if (key.element->role == "AXTextArea")
            editorText += key.key->text;
        else if (key.element->role == "AXTextField" || key.element->role == "AXComboBox")
            dialogText += key.key->text;
        else
            ADD_FAILURE() << "\"" << key.key->text << "\" went to a " << key.element->role.value_or("?");
    }
    const std::string typed = "Dear Ada!";
    ASSERT_LT(keysBeforeTheFocusWasKnown, typed.size()) << "the editor's field was never known";
    EXPECT_EQ(editorText, typed.substr(keysBeforeTheFocusWasKnown))
        << "the editor's typing stays in the editor, none in the dialog";
    EXPECT_EQ(dialogText, "letter.txt");

    const auto downs = only(events, Kind::down);
    ASSERT_GE(downs.size(), 2u);
    ASSERT_TRUE(downs[0].element && downs[1].element);
    EXPECT_EQ(downs[0].element->role, "AXMenuBarItem");
    EXPECT_EQ(downs[0].element->title, "File");
    EXPECT_EQ(downs[1].element->role, "AXMenuItem");
    EXPECT_EQ(downs[1].element->title, "Save As");

    // The guide's steps, as generation words them.
    const auto titles = stepTitles(events);
    const std::vector<std::string> expected{"Type “Dear Ada”", "Choose “File › Save As”",
                                            "Type “letter.txt” in the “File name” field and press Enter", "Type “!”",
                                            "Press Ctrl + S to save"};
    if (keysBeforeTheFocusWasKnown == 0) {
        EXPECT_EQ(titles, expected);
    } else {
        // The first step's text holds the bullets; the rest is unchanged.
        ASSERT_EQ(titles.size(), expected.size()) << ::testing::PrintToString(titles);
        EXPECT_EQ(std::vector<std::string>(titles.begin() + 1, titles.end()),
                  std::vector<std::string>(expected.begin() + 1, expected.end()));
    }
}

// gtk3-widget-factory (GTK 3, which talks to this process over a connection
// of its own): typing into two of its entries, each key with its entry.
TEST_P(ThirdPartyApps, Gtk3WidgetFactoryEntriesKeepTheirTyping)
{
    if (QStandardPaths::findExecutable("gtk3-widget-factory").isEmpty())
        GTEST_SKIP() << "gtk-3-examples is not installed";
    const std::string filter = std::string("Speeds/ThirdPartyApps.Gtk3WidgetFactoryEntriesKeepTheirTyping/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    start("gtk3-widget-factory", {}, home.path());
    const auto first = waitForElement("gtk3-widget-factory", "text", "", 0);
    const auto second = waitForElement("gtk3-widget-factory", "text", "", 1);
    ASSERT_TRUE(first && second) << "the widget factory did not show its entries";
    const QString windowIdText = waitForWindow({"--class", "gtk3-widget-factory"});
    ASSERT_FALSE(windowIdText.isEmpty()) << "no window of the application showed";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", windowIdText.trimmed().split('\n').last()}));
    pump(500);

    const QString delay = QString::number(GetParam().delayMs);
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(300);
    // GTK takes a press only once the pointer has entered the widget, as a hand moves it there first.
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(*first) + QStringList{"sleep", "0.2", "click", "1"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "Ada Lovelace"}));
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(*second) + QStringList{"sleep", "0.2", "click", "1"}));
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "Analytical"}));
    pump(300);
    QElapsedTimer timer;
    timer.start();
    const auto events = tracker->stop();
    EXPECT_LT(timer.elapsed(), 1500) << "stopping waits on nothing without a deadline";

    // What each entry really holds now is the truth the recording must match:
    // the keys given to an entry are the ones that ended up in it.
    std::map<std::string, std::string> typedInto; // by the entry's frame
    for (const auto& key : only(events, Kind::key)) {
        if (key.key->kind != KeyInfo::Kind::text)
            continue;
        ASSERT_TRUE(key.element) << "no element for \"" << key.key->text << "\" at " << key.time;
        ASSERT_TRUE(key.element->frame);
        EXPECT_EQ(key.element->role, "AXTextField");
        EXPECT_EQ(key.elementSource, "focus");
        const auto& f = *key.element->frame;
        typedInto[std::to_string(int(std::lround(f.x * screenSize().width))) + ","
                  + std::to_string(int(std::lround(f.y * screenSize().height)))] += key.key->text;
    }
    std::string firstText, secondText;
    const auto firstNow = frameOf("gtk3-widget-factory", "text", "", 0, &firstText);
    const auto secondNow = frameOf("gtk3-widget-factory", "text", "", 1, &secondText);
    ASSERT_TRUE(firstNow && secondNow);
    std::string recorded;
    for (const auto& [where, typed] : typedInto) {
        recorded += typed;
        const std::string first = std::to_string(int(firstNow->x)) + "," + std::to_string(int(firstNow->y));
        const std::string second = std::to_string(int(secondNow->x)) + "," + std::to_string(int(secondNow->y));
        ASSERT_TRUE(where == first || where == second) << "typing given to an entry at " << where;
        EXPECT_NE((where == first ? firstText : secondText).find(typed), std::string::npos)
            << "\"" << typed << "\" was given to the entry at " << where << ", which holds \""
            << (where == first ? firstText : secondText) << "\"";
    }
    EXPECT_EQ(recorded.size(), std::string("Ada LovelaceAnalytical").size());
    const auto downs = only(events, Kind::down);
    ASSERT_EQ(downs.size(), 2u);
    for (const auto& down : downs) {
        ASSERT_TRUE(down.element) << "a click on an entry was stored with no element";
        EXPECT_EQ(down.elementSource, "lookup");
    }
}

// An application opened after the recording started (so this process meets
// it first through its window's activation, while following the focus): the
// accessibility thread keeps answering, and its clicks and keys get their
// elements. libatspi once stalled that thread for good here, calling into
// the application from inside the handling of its first reply.
TEST_P(ThirdPartyApps, ApplicationOpenedDuringTheRecordingKeepsTheAccessibilityThreadAnswering)
{
    if (QStandardPaths::findExecutable("gtk3-widget-factory").isEmpty())
        GTEST_SKIP() << "gtk-3-examples is not installed";
    const std::string filter =
        std::string("Speeds/ThirdPartyApps.ApplicationOpenedDuringTheRecordingKeepsTheAccessibilityThreadAnswering/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";

    QTemporaryDir home;
    start("gtk3-widget-factory", {}, home.path());
    const QString windowId = waitForWindow({"--onlyvisible", "--class", "gtk3-widget-factory"});
    ASSERT_FALSE(windowId.isEmpty()) << "the widget factory showed no window";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", windowId}));
    const auto answering = [] {
        auto answered = std::make_shared<std::promise<void>>();
        auto future = answered->get_future();
        AccessibilityThread::shared().post([answered] { answered->set_value(); });
        return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    };
    pump(300);
    ASSERT_TRUE(answering()) << "the accessibility thread stopped answering once the application showed";
    const auto entry = waitForElement("gtk3-widget-factory", "text", "", 0);
    ASSERT_TRUE(entry) << "the widget factory did not show its entries";
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(*entry) + QStringList{"sleep", "0.2", "click", "1"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", QString::number(GetParam().delayMs), "Ada"}));
    pump(300);
    QElapsedTimer timer;
    timer.start();
    const auto events = tracker->stop();
    EXPECT_LT(timer.elapsed(), 1500);
    ASSERT_TRUE(answering()) << "the accessibility thread stopped answering during the recording";

    std::string typed;
    for (const auto& key : only(events, Kind::key)) {
        if (key.key->kind != KeyInfo::Kind::text)
            continue;
        ASSERT_TRUE(key.element) << "no element for a key at " << key.time;
        EXPECT_EQ(key.element->role, "AXTextField");
        typed += key.key->text;
    }
    EXPECT_EQ(typed, "Ada");
    const auto downs = only(events, Kind::down);
    ASSERT_EQ(downs.size(), 1u);
    ASSERT_TRUE(downs[0].element) << "the click on the entry was stored with no element";
    EXPECT_EQ(downs[0].element->role, "AXTextField");
}

// A sign-in form on a local page in Chromium: the password never appears in
// any form but bullets, while the name and e-mail stay as typed, each with its
// field, and the OK button is named from itself.
TEST_P(ThirdPartyApps, ChromiumPasswordFieldNeverStoredInClear)
{
    if (QStandardPaths::findExecutable("chromium").isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    const std::string filter = std::string("Speeds/ThirdPartyApps.ChromiumPasswordFieldNeverStoredInClear/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QFile page(home.path() + "/form.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(R"(<!doctype html><html><head><title>Sign up</title></head><body style="font-size:20px">
<form onsubmit="document.title='Sent';return false">
<p><label>Full name <input id="name" style="width:300px"></label></p>
<p><label>Password <input id="password" type="password" style="width:300px"></label></p>
<p><label>Email <input id="email" type="email" style="width:300px"></label></p>
<p><button type="submit">OK</button></p></form></body></html>)");
    page.close();
    // A window on the display, as a person has it: any value given to
    // --headless (even "false") runs the browser without one, with its page
    // still described over the accessibility bus but no input ever reaching
    // it. --test-type keeps the bar warning of --no-sandbox (needed as root)
    // from pushing the page down after its fields were found.
    start("chromium", {"--no-sandbox", "--test-type", "--disable-gpu", "--disable-quic", "--no-first-run",
                       "--disable-background-networking", "--disable-component-update", "--disable-sync",
                       "--force-renderer-accessibility", "--password-store=basic", "--user-data-dir=" + home.path() + "/profile",
                       "--window-position=0,0", "--window-size=900,700", "file://" + home.path() + "/form.html"},
          home.path());
    const QString windowId = waitForWindow({"--name", "^Sign up - Chromium$"});
    ASSERT_FALSE(windowId.isEmpty()) << "Chromium showed no window";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", windowId}));
    const auto name = waitForElement("Chromium", "entry", "Full name");
    ASSERT_TRUE(name) << "Chromium did not show the form";
    const auto ok = waitForElement("Chromium", "push button", "OK");
    ASSERT_TRUE(ok);
    pump(500);

    const QString delay = QString::number(GetParam().delayMs);
    const std::string secret = "Zq7#wX9v";
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    HeardFocus focus;
    ASSERT_TRUE(focus.following()) << "the accessibility thread did not follow the focus";
    pump(500);
    // Each field is typed into once its focus is heard, as a person types once
    // the caret shows; before the next field the hand pauses until the keys
    // are all in and the tracker's doubt about their field has passed (a
    // focus change heard soon after a key leaves that key's field in doubt,
    // and the key a bullet). The typing itself goes at the speed under test.
    const InputTracker::Dependencies rules;
    const double doubtWindow = std::max(rules.focusWait, rules.focusLag);
    std::size_t keysSent = 0;
    const auto typeThenPause = [&](const QString& text) {
        ASSERT_TRUE(xdotool({"type", "--delay", delay, text}));
        keysSent += static_cast<std::size_t>(text.size());
        ASSERT_TRUE(waitFor([&] { return only(tracker->events(), Kind::key).size() >= keysSent; }, 60000))
            << "the tracker did not receive the typing";
        const double typed = hostUptimeSeconds();
        ASSERT_TRUE(waitFor([&] { return hostUptimeSeconds() > typed + doubtWindow; }, 60000));
    };
    const auto tabTo = [&](const std::string& field) {
        const std::size_t since = focus.count();
        ASSERT_TRUE(xdotool({"key", "Tab"}));
        ++keysSent;
        ASSERT_TRUE(focus.waitFor(field, since)) << "the focus of “" << field << "” was never heard; heard: "
                                                 << focus.heardSoFar();
    };
    const std::size_t since = focus.count();
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(*name) + QStringList{"click", "1"}));
    ASSERT_TRUE(focus.waitFor("Full name", since)) << "the name field's focus was never heard; heard: "
                                                   << focus.heardSoFar();
    for (const auto& step : std::vector<std::function<void()>>{
             [&] { typeThenPause("Ada Lovelace"); }, [&] { tabTo("Password"); },
             [&] { typeThenPause(QString::fromStdString(secret)); }, [&] { tabTo("Email"); },
             [&] { typeThenPause("ada@example.org"); }}) {
        step();
        if (HasFatalFailure())
            return;
    }
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(*ok) + QStringList{"click", "1"}));
    ASSERT_FALSE(waitForWindow({"--name", "^Sent - Chromium$"}, 60000).isEmpty()) << "the form was not sent";
    pump(300);
    const auto events = tracker->stop();

    // The page got the typing (so the keys below really went to its fields).
    std::string nameNow, emailNow;
    ASSERT_TRUE(frameOf("Chromium", "entry", "Full name", 0, &nameNow));
    ASSERT_TRUE(frameOf("Chromium", "entry", "Email", 0, &emailNow));
    EXPECT_EQ(nameNow, "Ada Lovelace");
    EXPECT_EQ(emailNow, "ada@example.org");

    // Every character with the field that had the focus when it was typed.
    std::map<std::string, std::string> typedInto; // by the field's title
    std::string clear;
    for (const auto& key : only(events, Kind::key)) {
        if (key.key->kind != KeyInfo::Kind::text)
            continue;
        ASSERT_TRUE(key.element) << "no element for a key at " << key.time;
        EXPECT_EQ(key.elementSource, "focus");
        const std::string field = key.element->title.value_or("?");
        typedInto[field] += key.key->text;
        if (field == "Password") {
            EXPECT_EQ(key.element->subrole, "AXSecureTextField");
        } else {
            EXPECT_EQ(key.element->role, "AXTextField") << field;
            clear += key.key->text;
        }
    }
    std::string bullets;
    for (std::size_t i = 0; i < secret.size(); ++i)
        bullets += "•";
    EXPECT_EQ(typedInto, (std::map<std::string, std::string>{{"Full name", "Ada Lovelace"}, {"Password", bullets},
                                                             {"Email", "ada@example.org"}}));

    const auto downs = only(events, Kind::down);
    ASSERT_EQ(downs.size(), 2u);
    ASSERT_TRUE(downs[0].element) << "the click on the name field was not read";
    EXPECT_EQ(downs[0].element->role, "AXTextField");
    EXPECT_EQ(downs[0].element->title, "Full name");
    ASSERT_TRUE(downs[1].element) << "the OK button was not read";
    EXPECT_EQ(downs[1].element->role, "AXButton");
    EXPECT_EQ(downs[1].element->title, "OK");
    // The guide's steps: the e-mail address, stored as typed, is masked by generation.
    const std::vector<std::string> steps{"Click the “Full name” field", "Type “Ada Lovelace” in the “Full name” field",
                                         "Press Tab", "Type your password", "Press Tab", "Type your email address",
                                         "Click “OK”"};
    EXPECT_EQ(stepTitles(events), steps);

    // Nowhere: not in the events as stored, not in what generation notes.
    std::vector<std::string> texts{writeJsonText(JsonCoder<std::vector<TimelineEvent>>::encode(events))};
    PipelineDebugLog log;
    log.logInputs(events);
    cleanUpActions(events, ActionCleanupSettings::standard(), &log, events.back().time + 1);
    texts.push_back(log.encode(1, now()));
    for (std::size_t n = 0; n + 3 <= secret.size(); ++n) // no piece of it in the typed text either
        expectNowhere(secret.substr(n, 3), {clear});
    expectNowhere(secret, texts);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ThirdPartyApps, ::testing::ValuesIn(kSpeeds),
                         [](const ::testing::TestParamInfo<TypingSpeed>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
