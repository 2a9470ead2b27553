// The recording controls on a real X display (the test script's, or a
// private Xvfb on :45): global shortcuts pressed through XTest, a shortcut
// held by another client, and the record picker's listing of the display.

#include "ControlsTestApp.h"
#include "ControlsTestDisplay.h"

#include "capture/GlobalShortcuts.h"
#include "capture/RecordPickerModel.h"
#include "model/UserDefaults.h"
#include "platform/KeyCodeTable.h"
#include "platform/LinuxPermissions.h"
#include "support/DesktopShortcutSettings.h"
#include "support/TempDir.h"
#include "platform/X11HotKeyRegistrar.h"
#include "platform/X11RecordPickerSource.h"

#ifdef QT_WIDGETS_LIB
#include "capture/RecordPickerCards.h"
#include "capture/RecordPickerPanel.h"
#include "capture/RecordPickerView.h"
#endif

#include <algorithm>
#include <gtest/gtest.h>

namespace quorva {
namespace {

// X key codes of the left modifiers (evdev + 8).
constexpr std::uint8_t kControl = 37;
constexpr std::uint8_t kAlt = 64;
constexpr std::uint8_t kSuper = 133;
constexpr std::uint8_t kCapsLock = 66;

std::uint8_t xKey(std::uint32_t storedKeyCode)
{
    return static_cast<std::uint8_t>(*keycodes::xKeycodeForStored(storedKeyCode));
}

class ControlsDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::ensureTestDisplay())
            GTEST_SKIP() << "no X server could be reached or started";
        test::ensureApplication();
        // Global shortcuts are exclusive on a display and synthetic keys reach
        // every client: the test programs that run at once take turns.
        std::string display = std::getenv("DISPLAY");
        for (auto& ch : display) {
            if (ch == '/' || ch == ':')
                ch = '_';
        }
        keyboardLock_ = ::open(("/tmp/quorva-controls-keys" + display + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                               0600);
        if (keyboardLock_ >= 0)
            ::flock(keyboardLock_, LOCK_EX);
    }
    void TearDown() override
    {
        if (keyboardLock_ >= 0)
            ::close(keyboardLock_);
    }

    // Lets the registrar read what the server sent, then settles.
    static void settle()
    {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    int keyboardLock_ = -1;
};

TEST_F(ControlsDesktop, RecordingShortcutTogglesOncePerPress)
{
    UserDefaults defaults = UserDefaults::inMemory();
    X11HotKeyRegistrar registrar;
    ASSERT_TRUE(registrar.isConnected());
    int toggles = 0;
    int pastes = 0;
    GlobalShortcuts shortcuts(registrar, defaults, [&] { ++toggles; }, [&] { ++pastes; });
    ASSERT_TRUE(shortcuts.isRecordingRegistered());

    test::OtherClient keyboard;
    keyboard.chord({kControl, kAlt, kSuper}, xKey(15));
    EXPECT_TRUE(test::processEventsUntil([&] { return toggles >= 1; }));
    settle();
    EXPECT_EQ(toggles, 1);

    // With Caps Lock lit the shortcut still works.
    keyboard.key(kCapsLock, true);
    keyboard.key(kCapsLock, false);
    keyboard.chord({kControl, kAlt, kSuper}, xKey(15));
    EXPECT_TRUE(test::processEventsUntil([&] { return toggles >= 2; }));
    keyboard.key(kCapsLock, true);
    keyboard.key(kCapsLock, false);
    settle();
    EXPECT_EQ(toggles, 2);

    // And with Num Lock lit.
    constexpr std::uint8_t kNumLock = 77;
    keyboard.key(kNumLock, true);
    keyboard.key(kNumLock, false);
    keyboard.chord({kControl, kAlt, kSuper}, xKey(15));
    EXPECT_TRUE(test::processEventsUntil([&] { return toggles >= 3; }));
    keyboard.key(kNumLock, true);
    keyboard.key(kNumLock, false);
    settle();
    EXPECT_EQ(toggles, 3);

    // The paste shortcut does nothing until the paste queue is armed.
    keyboard.chord({kControl, kAlt, kSuper}, xKey(9));
    settle();
    EXPECT_EQ(pastes, 0);
    shortcuts.setPasteQueuePhase(PasteQueuePhase::ready);
    keyboard.chord({kControl, kAlt, kSuper}, xKey(9));
    EXPECT_TRUE(test::processEventsUntil([&] { return pastes >= 1; }));
    settle();
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(toggles, 3);
}

TEST_F(ControlsDesktop, ShortcutHeldByAnotherClientIsRefusedAndTheOldOneKeepsWorking)
{
    UserDefaults defaults = UserDefaults::inMemory();
    X11HotKeyRegistrar registrar;
    int toggles = 0;
    GlobalShortcuts shortcuts(registrar, defaults, [&] { ++toggles; }, [] {});
    ASSERT_TRUE(shortcuts.isRecordingRegistered());

    test::OtherClient other;
    // Ctrl+Alt+O: not one of the desktop's own keys (Ctrl+Alt+T opens a terminal), so only the grab refuses it.
    const Shortcut wanted{31, Shortcut::control | Shortcut::option, "O"};
    ASSERT_TRUE(other.grab(xKey(31), static_cast<std::uint16_t>(keycodes::xStateFromCarbonModifiers(wanted.carbonModifiers))));

    const auto problem = shortcuts.updateRecording(wanted);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, ShortcutProblem::usedByAnotherApp());
    EXPECT_EQ(problem->message(wanted), "Ctrl+Alt+O isn’t available. Another app is already using it.");
    EXPECT_EQ(shortcuts.recordingShortcut(), Shortcut::standardRecording());
    EXPECT_FALSE(defaults.contains("recordingShortcut"));

    test::OtherClient keyboard;
    keyboard.chord({kControl, kAlt, kSuper}, xKey(15));
    EXPECT_TRUE(test::processEventsUntil([&] { return toggles >= 1; }));
    settle();
    EXPECT_EQ(toggles, 1);

    // A free combination is taken and saved.
    const Shortcut free{16, Shortcut::control | Shortcut::option | Shortcut::shift, "Y"};
    EXPECT_EQ(shortcuts.updateRecording(free), std::nullopt);
    EXPECT_EQ(defaults.data("recordingShortcut"), free.toJson());
    keyboard.chord({kControl, kAlt, 50 /* left Shift */}, xKey(16));
    EXPECT_TRUE(test::processEventsUntil([&] { return toggles >= 2; }));
    keyboard.chord({kControl, kAlt, kSuper}, xKey(15));
    settle();
    EXPECT_EQ(toggles, 2);
}

// A combination the desktop's own settings hold (one made there by hand,
// which no grab of the window manager refuses here), as each desktop keeps
// it: refused as the desktop's before the old shortcut is let go; one the
// settings leave free is taken.
class DesktopHeldShortcut : public ControlsDesktop, public ::testing::WithParamInterface<test::DesktopKind> {};

TEST_P(DesktopHeldShortcut, IsReportedAsTakenAndTheOldOneKeepsWorking)
{
    test::TempDir dir;
    UserDefaults defaults = UserDefaults::inMemory();
    X11HotKeyRegistrar registrar;
    ASSERT_TRUE(registrar.isConnected());
    registrar.setDesktopShortcutPlaces(test::writeDesktopShortcutSettings(GetParam(), dir.path()));
    int toggles = 0;
    GlobalShortcuts shortcuts(registrar, defaults, [&] { ++toggles; }, [] {});
    ASSERT_TRUE(shortcuts.isRecordingRegistered());

    const Shortcut held{45, Shortcut::control | Shortcut::option | Shortcut::command, "N"};
    const auto problem = shortcuts.updateRecording(held);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, ShortcutProblem::usedByMacOS());
    EXPECT_EQ(problem->message(held),
              "Ctrl+Alt+Super+N isn’t available. The desktop already uses it (see its keyboard shortcut settings).");
    EXPECT_EQ(shortcuts.recordingShortcut(), Shortcut::standardRecording());
    EXPECT_FALSE(defaults.contains("recordingShortcut"));
    test::OtherClient keyboard;
    keyboard.chord({kControl, kAlt, kSuper}, xKey(15));
    EXPECT_TRUE(test::processEventsUntil([&] { return toggles >= 1; })) << "the old shortcut stopped working";

    const Shortcut free{40, Shortcut::control | Shortcut::option | Shortcut::command, "K"};
    EXPECT_EQ(shortcuts.updateRecording(free), std::nullopt);
    EXPECT_EQ(defaults.data("recordingShortcut"), free.toJson());
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopHeldShortcut,
                         ::testing::Values(test::DesktopKind::gnome, test::DesktopKind::kde, test::DesktopKind::xfce),
                         [](const auto& info) { return std::string(test::desktopKindName(info.param)); });

TEST_F(ControlsDesktop, LinuxPermissionsReadTheSession)
{
    LinuxPermissions permissions([](const std::vector<std::string>&) { return false; });
    EXPECT_EQ(permissions.status(PermissionKind::screenRecording), PermissionStatus::granted);
    EXPECT_EQ(permissions.status(PermissionKind::inputMonitoring), PermissionStatus::granted);

    // Without an accessibility bus or a sound server the answers are "not granted", never a hang or a crash.
    const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    const std::string pulse = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
    test::TempDir dir;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir.path() / "no-bus").string()).c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + (dir.path() / "no-pulse").string()).c_str(), 1);
    EXPECT_EQ(permissions.status(PermissionKind::accessibility), PermissionStatus::notGranted);
    EXPECT_EQ(permissions.status(PermissionKind::microphone), PermissionStatus::notGranted);
    EXPECT_FALSE(permissions.request(PermissionKind::accessibility));
    bus.empty() ? ::unsetenv("DBUS_SESSION_BUS_ADDRESS") : ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    pulse.empty() ? ::unsetenv("PULSE_SERVER") : ::setenv("PULSE_SERVER", pulse.c_str(), 1);
}

class PickerOnDisplay : public ControlsDesktop {
protected:
    void SetUp() override
    {
        ControlsDesktop::SetUp();
        if (IsSkipped())
            return;
        large = std::make_unique<test::TitledWindow>(100, 120, 400, 300, "Quorva picker test — large", "PickerLarge");
        tiny = std::make_unique<test::TitledWindow>(600, 120, 60, 40, "Quorva picker test — tiny", "PickerTiny");
        untitled = std::make_unique<test::TitledWindow>(700, 300, 300, 200, "", "");
        source = std::make_shared<X11RecordPickerSource>();
        // A window manager, when one runs, lists new windows a moment later.
        ASSERT_TRUE(test::waitFor([&] {
            const auto content = source->shareableContent();
            return std::any_of(content.windows.begin(), content.windows.end(), [&](const PickerWindow& w) {
                return w.windowID == large->id() && w.isOnScreen;
            });
        }));
    }

    std::unique_ptr<test::TitledWindow> large;
    std::unique_ptr<test::TitledWindow> tiny;
    std::unique_ptr<test::TitledWindow> untitled;
    std::shared_ptr<X11RecordPickerSource> source;
};

TEST_F(PickerOnDisplay, ListsTheDisplayAndSuitableWindowsWithPictures)
{
    RecordPickerModel model(source);
    model.load();
    ASSERT_TRUE(test::processEventsUntil([&] { return model.isFinished(); }));
    EXPECT_FALSE(model.loadError());
    ASSERT_FALSE(model.screens().empty());
    const auto displays = source->shareableContent().displays;
    EXPECT_TRUE(std::any_of(displays.begin(), displays.end(),
                            [&](const PickerDisplay& d) { return d.displayID == model.screens()[0].id; }));
    ASSERT_TRUE(model.screens()[0].thumbnail.has_value());
    EXPECT_LE(model.screens()[0].thumbnail->width(), 640);

    auto find = [&](std::uint32_t id) {
        return std::find_if(model.windows().begin(), model.windows().end(),
                            [&](const RecordPickerModel::WindowItem& w) { return w.id == id; });
    };
    const auto listed = find(large->id());
    ASSERT_NE(listed, model.windows().end());
    EXPECT_EQ(listed->title, "Quorva picker test — large");
    EXPECT_EQ(listed->app, "PickerLarge");
    ASSERT_TRUE(listed->thumbnail.has_value());
    EXPECT_EQ(listed->thumbnail->size(), QSize(800, 600));
    EXPECT_EQ(find(tiny->id()), model.windows().end());
    EXPECT_EQ(find(untitled->id()), model.windows().end());
}

// Without a compositor the covered part of a window reads back black: a
// window another one covers gets no picture (its card shows its icon and
// title instead), while the window on top still gets its own.
TEST_F(PickerOnDisplay, AWindowCoveredByAnotherGetsNoBlackPicture)
{
    // As big as the screen: wherever a window manager places it, it covers the others.
    const auto displays = source->shareableContent().displays;
    ASSERT_FALSE(displays.empty());
    test::TitledWindow cover(0, 0, int(displays[0].frame.width), int(displays[0].frame.height),
                             "Quorva picker test — cover", "PickerCover");
    ASSERT_TRUE(test::waitFor([&] {
        const auto content = source->shareableContent();
        return std::any_of(content.windows.begin(), content.windows.end(),
                           [&](const PickerWindow& w) { return w.windowID == cover.id() && w.isOnScreen; });
    }));
    RecordPickerModel model(source);
    model.load();
    ASSERT_TRUE(test::processEventsUntil([&] { return model.isFinished(); }));
    const auto find = [&](std::uint32_t id) {
        return std::find_if(model.windows().begin(), model.windows().end(),
                            [&](const RecordPickerModel::WindowItem& w) { return w.id == id; });
    };
    const auto covered = find(large->id());
    ASSERT_NE(covered, model.windows().end());
    EXPECT_FALSE(covered->thumbnail.has_value()) << "a covered window's picture is mostly black";
    EXPECT_TRUE(covered->pictureUnavailable);
    const auto onTop = find(cover.id());
    ASSERT_NE(onTop, model.windows().end());
    EXPECT_TRUE(onTop->thumbnail.has_value());
    EXPECT_FALSE(onTop->pictureUnavailable);
}

#ifdef QT_WIDGETS_LIB
TEST_F(PickerOnDisplay, PickingTheWindowCardAnswersThatWindow)
{
    if (!test::ensureWidgetApplication())
        GTEST_SKIP();
    auto shared = source;
    RecordPickerPanel panel([shared] { return shared; });
    std::vector<RecordTarget> picks;
    panel.show(false, nullptr, Shortcut::standardRecording().symbolText(),
               [&](RecordTarget t) { picks.push_back(t); }, [] {});
    ASSERT_TRUE(test::processEventsUntil([&] { return panel.model() && panel.model()->isFinished(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel.isOpen());
    const auto& items = panel.model()->windows();
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& w) { return w.id == large->id(); });
    ASSERT_NE(it, items.end());
    const auto index = static_cast<std::size_t>(it - items.begin());
    ASSERT_LT(index, panel.view()->windowCards().size());
    EXPECT_EQ(panel.view()->windowCards()[index]->accessibleName(),
              "Record PickerLarge: Quorva picker test — large");
    panel.view()->windowCards()[index]->click();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], RecordTarget::window(large->id()));
    EXPECT_FALSE(panel.isOpen());
}
#endif

} // namespace
} // namespace quorva
