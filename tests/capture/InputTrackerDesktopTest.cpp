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
#include "capture/RecordingController.h"
#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"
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
#include <mutex>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <thread>

namespace quorva {
namespace {

using namespace desktoptest;

// Everything the tracker's events leave behind: the events as stored and
// what generation notes of them.
std::vector<std::string> storedTexts(std::vector<TimelineEvent> events)
{
    std::vector<std::string> texts{writeJsonText(JsonCoder<std::vector<TimelineEvent>>::encode(events))};
    PipelineDebugLog log;
    log.logInputs(events);
    if (!events.empty())
        cleanUpActions(events, ActionCleanupSettings::standard(), &log, events.back().time + 1);
    texts.push_back(log.encode(1, now()));
    return texts;
}

// The text typed in clear (not as bullets), in order.
std::string clearTyping(const std::vector<TimelineEvent>& events)
{
    std::string clear;
    for (const auto& key : only(events, Kind::key))
        if (key.key->kind == KeyInfo::Kind::text && key.key->text.find("•") == std::string::npos)
            clear += key.key->text;
    return clear;
}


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
    // Without accessibility nobody knows which field took the typing: hidden.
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

// Another client's keyboard grab (a password prompt, a screen locker, a hung
// menu) takes the keys wherever the focus is: capture goes on, and the keys
// typed under it are told as grabbed, so that they are never kept as typed.
TEST_F(InputTrackerDesktop, AnotherClientsGrabDoesNotStopCaptureAndItsKeysAreHidden)
{
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto tracker = makeTracker(nullptr, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    // A second source beside the tracker's, to read what it tells of each key.
    std::mutex mutex;
    std::vector<RawInputEvent> raw;
    X11InputSource source(Desktop::shared().display());
    ASSERT_TRUE(source.start([&](const RawInputEvent& e) {
        std::lock_guard lock(mutex);
        if (e.type == RawInputEvent::Type::keyDown)
            raw.push_back(e);
    }));
    auto keysSeen = [&] {
        std::lock_guard lock(mutex);
        return raw.size();
    };
    // An application window has the focus (and hears of its focus, as
    // toolkits' windows do).
    xcb_connection_t* app = connectDisplay();
    ASSERT_FALSE(xcb_connection_has_error(app));
    {
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(app)).data;
        const xcb_window_t focused = xcb_generate_id(app);
        const std::uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_KEY_PRESS;
        xcb_create_window(app, XCB_COPY_FROM_PARENT, focused, root->root, 100, 100, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(app, focused);
        xcb_flush(app);
        pump(200);
        xcb_set_input_focus(app, XCB_INPUT_FOCUS_PARENT, focused, XCB_CURRENT_TIME);
        xcb_flush(app);
        pump(200);
    }
    ASSERT_TRUE(xdotool({"type", "y"}));
    ASSERT_TRUE(waitFor([&] { return keysSeen() >= 1; }, 60000));

    // Another client grabs pointer and keyboard, as a hung menu would.
    xcb_connection_t* c = connectDisplay();
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // Left alone by the window manager: the grab, not a focus change, takes the keys.
    const std::uint32_t unmanaged = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, &unmanaged);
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
    ASSERT_TRUE(waitFor([&] { return keysSeen() >= 2; }, 60000));
    xcb_disconnect(c); // the grab ends with its client
    pump(200);
    ASSERT_TRUE(xdotool({"type", "z"}));
    ASSERT_TRUE(waitFor([&] { return keysSeen() >= 3; }, 60000));
    pump(200);
    const auto events = tracker->stop();
    source.stop();
    xcb_disconnect(app);

    EXPECT_EQ(only(events, Kind::down).size(), 1u);
    const auto keys = only(events, Kind::key);
    ASSERT_EQ(keys.size(), 3u);
    for (const auto& key : keys)
        EXPECT_EQ(key.key->text, "•") << "no accessibility here: every key is hidden";
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_EQ(raw[0].key.characters, "y");
    EXPECT_FALSE(raw[0].keyboardGrabbed);
    EXPECT_EQ(raw[1].key.characters, "x");
    EXPECT_TRUE(raw[1].keyboardGrabbed) << "typed under another client's grab";
    EXPECT_EQ(raw[2].key.characters, "z");
    EXPECT_FALSE(raw[2].keyboardGrabbed) << "the grab ended";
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
                    {"--", QCoreApplication::applicationFilePath().isEmpty() ? QString("/proc/self/exe")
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
    pump(1000);

    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(100, 40) + QStringList{"click", "1"})); // Save draft
    pump(800);
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(150, 95) + QStringList{"click", "1"})); // Full name
    pump(800);
    ASSERT_TRUE(xdotool({"type", "--delay", "60", "ab"}));
    pump(800);
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(150, 145) + QStringList{"click", "1"})); // Secret
    pump(800);
    ASSERT_TRUE(xdotool({"type", "--delay", "60", "pw"}));
    pump(800);
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(150, 280) + QStringList{"click", "--repeat", "3", "--delay", "40", "5"}));
    pump(800);
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(280, 40))); // rest on Cancel
    pump(1000);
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

// The desktop's assistive technologies are switched off (no accessibility
// bus): nothing tells which field took the typing, so none of it is kept in
// clear, the password least of all, and the recording says so at its start.
TEST_F(AccessibleDesktop, WithTheAccessibilityBusSwitchedOffNoTypingIsKept)
{
    if (!insideSession("AccessibleDesktop.WithTheAccessibilityBusSwitchedOffNoTypingIsKept"))
        return;
    // Every client of this run, the test window included, looks for the bus
    // where there is none.
    ::setenv("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent/quorva-accessibility-off", 1);
    window = new QProcess;
    QProcessEnvironment env = childEnvironment();
    env.insert("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent/quorva-accessibility-off");
    env.insert("QT_QPA_PLATFORM", "xcb");
    window->setProcessEnvironment(env);
    window->start(QUORVA_INPUT_TEST_WINDOW, {});
    ASSERT_TRUE(window->waitForStarted(5000));
    ASSERT_TRUE(waitFor([this] { return window->canReadLine() || window->state() != QProcess::Running; }, 60000));
    ASSERT_EQ(window->readLine().trimmed(), "ready");
    QString shell;
    ASSERT_TRUE(xdotool({"search", "--sync", "--name", "Input test window"}, &windowId));
    windowId = windowId.trimmed().split('\n').first();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", windowId}));
    ASSERT_TRUE(xdotool({"getwindowgeometry", "--shell", windowId}, &shell));
    for (const QString& line : shell.split('\n')) {
        if (line.startsWith("X="))
            originX = line.mid(2).toInt();
        if (line.startsWith("Y="))
            originY = line.mid(2).toInt();
    }
    pump(300);
    EXPECT_FALSE(atspiTrustCheck()()) << "the bus is off";

    const std::string secret = "Zq7#wX9v";
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(150, 95) + QStringList{"click", "1"})); // Full name
    pump(300);
    ASSERT_TRUE(xdotool({"type", "--delay", "40", "Ada"}));
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(150, 145) + QStringList{"click", "1"})); // Secret
    pump(300);
    ASSERT_TRUE(xdotool({"type", "--delay", "40", QString::fromStdString(secret)}));
    pump(300);
    const auto events = tracker->stop();

    const auto keys = only(events, Kind::key);
    ASSERT_EQ(keys.size(), 3u + secret.size());
    EXPECT_EQ(clearTyping(events), "");
    for (const auto& key : keys)
        EXPECT_EQ(key.elementSource, "none");
    expectNowhere(secret, storedTexts(events));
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
    for (int round = 0; round < 50; ++round) {
        auto accessibility = std::make_shared<AtspiAccessibility>(windows);
        auto tracker = makeTracker(accessibility, windows);
        tracker->start();
        ASSERT_TRUE(primed(*tracker)) << "round " << round << ": no input reached the tracker";
        ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(150, 95) + QStringList{"click", "1"}));
        ASSERT_TRUE(xdotool({"type", "--delay", "0", "ab"}));
        pump(30);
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
        const auto downs = only(events, Kind::down);
        ASSERT_EQ(downs.size(), 1u) << "round " << round;
        EXPECT_TRUE(downs[0].element) << "round " << round;
    }
    std::printf("slowest stop while flooded: %.3f s; keys with their field: %d of 100\n", slowest, keysWithField);
    EXPECT_GT(keysWithField, 0) << "the focus was never known";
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
    QString windowIdText;
    ASSERT_TRUE(xdotool({"search", "--sync", "--class", "featherpad"}, &windowIdText));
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
    for (const auto& key : keys) {
        if (key.key->kind != KeyInfo::Kind::text)
            continue;
        ASSERT_TRUE(key.element) << "no element for \"" << key.key->text << "\" at " << key.time;
        EXPECT_EQ(key.elementSource, "focus");
        if (key.element->role == "AXTextArea")
            editorText += key.key->text;
        else if (key.element->role == "AXTextField" || key.element->role == "AXComboBox")
            dialogText += key.key->text;
        else
            ADD_FAILURE() << "\"" << key.key->text << "\" went to a " << key.element->role.value_or("?");
    }
    EXPECT_EQ(editorText, "Dear Ada!") << "the editor's typing stays in the editor, none in the dialog";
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
                                            "Type “letter.txt” in the “File name:” field and press Enter", "Type “!”",
                                            "Press Ctrl + S to save"};
    EXPECT_EQ(titles, expected);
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
    QString windowIdText;
    ASSERT_TRUE(xdotool({"search", "--sync", "--class", "gtk3-widget-factory"}, &windowIdText));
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
    pump(500);
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(*name) + QStringList{"click", "1"}));
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "Ada Lovelace"}));
    ASSERT_TRUE(xdotool({"key", "Tab"}));
    ASSERT_TRUE(xdotool({"type", "--delay", delay, QString::fromStdString(secret)}));
    ASSERT_TRUE(xdotool({"key", "Tab"}));
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "ada@example.org"}));
    pump(300);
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

// The accessibility bus daemon stops answering in the middle of a recording
// (here it is stopped with SIGSTOP): the recording still stops within
// seconds, with its frames and events, and is listed.
TEST_F(AccessibleDesktop, RecordingStopsAndIsListedWhenTheAccessibilityBusStopsAnswering)
{
    if (!insideSession("AccessibleDesktop.RecordingStopsAndIsListedWhenTheAccessibilityBusStopsAnswering"))
        return;
    startSession();
    if (HasFatalFailure())
        return;
    std::vector<pid_t> busDaemons;
    {
        const QString pid = QString::number(launcher->processId());
        QFile children("/proc/" + pid + "/task/" + pid + "/children");
        ASSERT_TRUE(children.open(QIODevice::ReadOnly));
        for (const QByteArray& child : children.readAll().split(' '))
            if (child.trimmed().toLongLong() > 0)
                busDaemons.push_back(static_cast<pid_t>(child.trimmed().toLongLong()));
    }
    ASSERT_FALSE(busDaemons.empty()) << "the launcher started no bus daemon";

    QTemporaryDir data;
    SessionStore store{std::filesystem::path(data.path().toStdString()) / "Sessions"};
    RecordingServices services = RecordingServices::desktop();
    services.makeAudioSource = nullptr;
    services.makeInputTracker = x11InputTrackerFactory();
    services.accessibilityTrusted = atspiTrustCheck();
    RecordingController controller(store, services);
    controller.start(false, std::nullopt);
    EXPECT_TRUE(std::find(controller.warnings().begin(), controller.warnings().end(),
                          RecordingController::accessibilityWarning) == controller.warnings().end())
        << "the bus answered when the recording started";
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(60, 60) + QStringList{"click", "1"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "40", "abc"}));
    pump(500);

    // The bus stops answering; input goes on, and its look-ups wait on the bus.
    for (pid_t pid : busDaemons)
        ::kill(pid, SIGSTOP);
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(60, 120) + QStringList{"click", "1"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "40", "xyz"}));
    pump(500);

    // A watchdog lets the bus go on after a generous while, so that a stop
    // that waits on the bus ends the test instead of hanging it.
    std::atomic<bool> stopped{false};
    std::atomic<bool> released{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !stopped.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!stopped.load())
            released.store(true);
        for (pid_t pid : busDaemons)
            ::kill(pid, SIGCONT);
    });
    Uuid id;
    try {
        id = controller.stop();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "stop failed: " << error.what();
    }
    stopped.store(true);
    watchdog.join();
    EXPECT_FALSE(released.load()) << "stop waited on the stopped bus for 30 s";

    const auto sessions = store.listSessions();
    ASSERT_EQ(sessions.size(), 1u) << "the recording is not listed";
    EXPECT_EQ(sessions[0].id, id);
    EXPECT_GT(sessions[0].frameCount, 0);
    const auto folder = store.folderFor(id);
    EXPECT_TRUE(std::filesystem::exists(folder / "events.json"));
    EXPECT_TRUE(std::filesystem::exists(folder / "manifest.json"));
    const auto events = sharedJSONDecoder().read<std::vector<TimelineEvent>>(folder / "events.json");
    EXPECT_EQ(only(events, Kind::down).size(), 2u) << "the events were kept";
    EXPECT_EQ(only(events, Kind::key).size(), 6u);
}

// A terminal shows what it echoes and nothing of what a program reads
// without echo: the password typed at `read -rs` is hidden, the commands
// before and after it (which the terminal showed) are kept.
TEST_P(ThirdPartyApps, VteTerminalHidesWhatItDidNotEcho)
{
    if (QStandardPaths::findExecutable("lxterminal").isEmpty())
        GTEST_SKIP() << "lxterminal is not installed";
    const std::string filter = std::string("Speeds/ThirdPartyApps.VteTerminalHidesWhatItDidNotEcho/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QFile rc(home.path() + "/rc");
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    rc.write("PS1='$ '\nunset PROMPT_COMMAND\nHISTFILE=/dev/null\n");
    rc.close();
    start("lxterminal", {"--no-remote", "--title=Quorva terminal", "--geometry=80x20",
                         "--command=bash --noprofile --rcfile " + home.path() + "/rc -i"},
          home.path());
    const QString windowId = waitForWindow({"--name", "^Quorva terminal$"});
    ASSERT_FALSE(windowId.isEmpty()) << "lxterminal showed no window";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", windowId}));
    auto screen = [] {
        std::string text;
        frameOf("lxterminal", "terminal", "*", 0, &text);
        return text;
    };
    auto shows = [&](const std::string& wanted, int times = 1) {
        return waitFor([&] {
            const std::string text = screen();
            int found = 0;
            for (std::size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1))
                ++found;
            return found >= times;
        }, 15000);
    };
    ASSERT_TRUE(shows("$ ")) << "no prompt; the terminal shows: " << screen();

    const QString delay = QString::number(GetParam().delayMs);
    const std::string secret = "Zq7#wX9v";
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(500);
    auto line = [&](const QString& text) {
        ASSERT_TRUE(xdotool({"type", "--delay", delay, text}));
        ASSERT_TRUE(xdotool({"key", "Return"}));
    };
    line("echo first-command");
    ASSERT_TRUE(shows("first-command", 2));
    line("read -rs -p 'Password: ' pw");
    ASSERT_TRUE(shows("Password: "));
    line(QString::fromStdString(secret));
    line("echo \"read ${#pw}\"");
    ASSERT_TRUE(shows("read 8")) << "the prompt did not get the password; the terminal shows: " << screen();
    line("echo last-command");
    ASSERT_TRUE(shows("last-command", 2));
    pump(300);
    const auto events = tracker->stop();

    const std::string clear = clearTyping(events);
    for (const std::string command : {"echo first-command", "read -rs -p 'Password: ' pw", "echo \"read ${#pw}\"",
                                      "echo last-command"})
        EXPECT_NE(clear.find(command), std::string::npos) << "the command the terminal showed was not kept: " << command
                                                          << "\nkept: " << clear;
    for (std::size_t n = 0; n + 3 <= secret.size(); ++n)
        expectNowhere(secret.substr(n, 3), {clear});
    expectNowhere(secret, storedTexts(events));
}

// xterm offers nothing over the accessibility bus: nobody can tell what it
// echoed, so everything typed into it is hidden (its screen is not read yet).
TEST_P(ThirdPartyApps, TerminalWithoutAccessibilityHidesAllTyping)
{
    if (QStandardPaths::findExecutable("xterm").isEmpty())
        GTEST_SKIP() << "xterm is not installed";
    const std::string filter = std::string("Speeds/ThirdPartyApps.TerminalWithoutAccessibilityHidesAllTyping/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QFile rc(home.path() + "/rc");
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    rc.write("PS1='$ '\nunset PROMPT_COMMAND\nHISTFILE=/dev/null\n");
    rc.close();
    QFile done(home.path() + "/done");
    start("xterm", {"-T", "Quorva xterm", "-geometry", "80x20+0+0", "-e", "bash", "--noprofile", "--rcfile",
                    home.path() + "/rc", "-i"},
          home.path());
    const QString windowId = waitForWindow({"--name", "^Quorva xterm$"});
    ASSERT_FALSE(windowId.isEmpty()) << "xterm showed no window";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", windowId}));
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", windowId}));
    pump(1000);

    const QString delay = QString::number(GetParam().delayMs);
    const std::string secret = "Zq7#wX9v";
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(500);
    auto line = [&](const QString& text) {
        ASSERT_TRUE(xdotool({"type", "--delay", delay, text}));
        ASSERT_TRUE(xdotool({"key", "Return"}));
    };
    line("echo first-command");
    line("read -rs -p 'Password: ' pw");
    pump(500);
    line(QString::fromStdString(secret));
    // The shell says it got the password by leaving a file behind.
    line("echo ${#pw} > done");
    ASSERT_TRUE(waitFor([&] { return done.exists() && done.size() > 0; }, 60000)) << "the shell did not run the commands";
    pump(300);
    const auto events = tracker->stop();
    ASSERT_TRUE(done.open(QIODevice::ReadOnly));
    EXPECT_EQ(done.readAll().trimmed(), "8") << "the prompt did not get the password";

    const auto keys = only(events, Kind::key);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(clearTyping(events), "") << "nothing typed into a terminal the recorder cannot read is kept";
    expectNowhere(secret, storedTexts(events));
}

// A two-page sign-in: Enter on the e-mail page, and the next page focuses
// its password field only after it shows. Typed as soon as the page shows,
// the first characters may reach the recorder before the focus change does.
TEST_P(ThirdPartyApps, ChromiumTwoPageSignInNeverStoresThePassword)
{
    if (QStandardPaths::findExecutable("chromium").isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    const std::string filter = std::string("Speeds/ThirdPartyApps.ChromiumTwoPageSignInNeverStoresThePassword/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QFile page(home.path() + "/signin.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(R"(<!doctype html><html><head><title>Sign in</title></head><body style="font-size:20px">
<form id="first"><p><label>Email <input id="email" style="width:300px"></label></p>
<p><button type="submit">Next</button></p></form>
<script>
document.getElementById('first').onsubmit = function () {
  setTimeout(function () {
    document.body.innerHTML = '<form id="second"><p><label>Password <input id="password" type="password"' +
      ' style="width:300px"></label></p></form>';
    document.title = 'Password';
    document.getElementById('second').onsubmit = function () { document.title = 'Signed in'; return false; };
    document.getElementById('password').focus();
  }, 300);
  return false;
};
</script></body></html>)");
    page.close();
    start("chromium", {"--no-sandbox", "--test-type", "--disable-gpu", "--disable-quic", "--no-first-run",
                       "--disable-background-networking", "--disable-component-update", "--disable-sync",
                       "--force-renderer-accessibility", "--password-store=basic", "--user-data-dir=" + home.path() + "/profile",
                       "--window-position=0,0", "--window-size=900,700", "file://" + home.path() + "/signin.html"},
          home.path());
    const QString windowId = waitForWindow({"--name", "^Sign in - Chromium$"});
    ASSERT_FALSE(windowId.isEmpty()) << "Chromium showed no window";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", windowId}));
    const auto email = waitForElement("Chromium", "entry", "Email");
    ASSERT_TRUE(email) << "Chromium did not show the form";
    pump(500);

    const QString delay = QString::number(GetParam().delayMs);
    const std::string secret = "Zq7#wX9v";
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(500);
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(*email) + QStringList{"click", "1"}));
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "ada@example.org"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_FALSE(waitForWindow({"--name", "^Password - Chromium$"}, 10000).isEmpty()) << "the next page did not show";
    ASSERT_TRUE(xdotool({"type", "--delay", delay, QString::fromStdString(secret)}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_FALSE(waitForWindow({"--name", "^Signed in - Chromium$"}, 10000).isEmpty())
        << "the password page did not get Enter";
    pump(300);
    const auto events = tracker->stop();

    // Typed at a person's pace the address is kept, but for its last
    // characters: typed shortly before a focus change nothing right after
    // them explains (the next page's field, focused a while after Enter),
    // they might have gone to that field. Typed at once, all of it is that close.
    const std::string clear = clearTyping(events);
    if (GetParam().delayMs >= 100) {
        EXPECT_EQ(clear.rfind("ada@example.", 0), 0u) << "kept: " << clear;
    }
    for (std::size_t n = 0; n + 3 <= secret.size(); ++n)
        expectNowhere(secret.substr(n, 3), {clear});
    expectNowhere(secret, storedTexts(events));
}

INSTANTIATE_TEST_SUITE_P(Speeds, ThirdPartyApps, ::testing::ValuesIn(kSpeeds),
                         [](const ::testing::TestParamInfo<TypingSpeed>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
