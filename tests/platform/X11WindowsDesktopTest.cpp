#include "X11TestWindow.h"

#include "platform/X11Windows.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace quorva {
namespace {

using test::X11TestWindow;

// A menu shows as a window no window manager looks after, on top of the
// application's own window: a press there is on a pop-up, a press beside it
// on the window. Drawn at x 1200 to 1500, y 600 to 800, away from the other
// tests on the display.
TEST(X11WindowsDesktop, PopUpIsToldFromTheWindowBeneathIt)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "No X display: the test script runs these tests under Xvfb with DISPLAY set.";
    X11TestWindow window(1200, 600, 300, 200, 0x10C010, 4242, "quorva-popup-test", true);
    X11TestWindow menu(1250, 650, 100, 50, 0xE01010, 4242, "quorva-popup-test");
    X11Windows windows;
    ASSERT_TRUE(windows.isConnected());
    // A window manager maps a window of its own in its frame a moment later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(windows.windowAt(1450, 780) && windows.windowAt(1450, 780)->processID == 4242)
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(windows.windowAt(1450, 780)) << "the managed window never showed";

    EXPECT_TRUE(windows.popupAt(1300, 675)) << "on the menu";
    EXPECT_FALSE(windows.popupAt(1450, 780)) << "on the window beside the menu";
}

// A sandboxed application's window claims the pid its program has inside the
// sandbox (often 2, some other process here); the server knows the client's
// real process. Here this test process stands for the sandboxed program: a
// stand-in /proc shows it inside a sandbox. Drawn at x 1200 to 1400, y 850 to 950.
TEST(X11WindowsDesktop, SandboxedWindowIsKnownByItsRealProcessAndApplicationId)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "No X display: the test script runs these tests under Xvfb with DISPLAY set.";
    const std::int64_t self = ::getpid();
    const std::uint32_t innerPid = self == 2 ? 3 : 2;
    test::TempDir proc;
    test::writeText(proc / std::to_string(self) / "root" / ".flatpak-info",
                    "[Application]\nname=org.example.SandboxedPaint\n");
    X11TestWindow window(1200, 850, 200, 100, 0x2020C0, innerPid, "quorva-sandbox-test");

    X11Windows plain;
    ASSERT_TRUE(plain.isConnected());
    EXPECT_EQ(plain.clientProcessOf(window.id()), self) << "the server knows who made the window";
    // Outside a sandbox a window's claim stands (launchers and these tests set other pids).
    ASSERT_TRUE(plain.windowAt(1300, 900));
    EXPECT_EQ(plain.windowAt(1300, 900)->processID, innerPid);

    X11Windows sandboxed({}, proc.path());
    const auto hit = sandboxed.windowAt(1300, 900);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->processID, self) << "the claim is a pid of the sandbox's numbering";
    const ApplicationInfo app = sandboxed.application(self);
    EXPECT_EQ(app.bundleID, "org.example.SandboxedPaint");
    bool listed = false;
    for (const auto& entry : sandboxed.onScreenWindows())
        listed = listed || entry.ownerProcessID == self;
    EXPECT_TRUE(listed) << "the window list names the real process too";
}

// A browser's page process has no window of its own; the accessibility
// bus tells of its page's elements: it is the application that started it
// (its window's class names it), not "WebKitWebProces". A stand-in /proc
// gives the page process its parent, the window's claimed process. Drawn
// at x 1500 to 1600, y 850 to 950.
TEST(X11WindowsDesktop, AHelperProcessWithoutWindowsIsTheApplicationThatStartedIt)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "No X display: the test script runs these tests under Xvfb with DISPLAY set.";
    test::TempDir proc;
    test::writeText(proc / "6262" / "stat", "6262 (WebKitWebProces) S 5151 5151 5000 0 -1 4194560");
    test::writeText(proc / "6262" / "comm", "WebKitWebProces\n");
    test::writeText(proc / "7373" / "stat", "7373 (lonely-helper) S 1 7373 7373 0 -1 4194560");
    test::writeText(proc / "7373" / "comm", "lonely-helper\n");
    X11TestWindow window(1500, 850, 100, 100, 0xC02020, 5151, "quorva-browser-test", true);
    X11Windows windows({}, proc.path());
    ASSERT_TRUE(windows.isConnected());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(windows.windowAt(1550, 900) && windows.windowAt(1550, 900)->processID == 5151)
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(windows.windowAt(1550, 900)) << "the window never showed";

    const ApplicationInfo page = windows.application(6262);
    EXPECT_EQ(page.bundleID, "quorva-browser-test");
    EXPECT_EQ(page.name, "quorva-browser-test");
    // Started by no application with a window: its own name, no identity.
    const ApplicationInfo lonely = windows.application(7373);
    EXPECT_FALSE(lonely.bundleID);
    EXPECT_EQ(lonely.name, "lonely-helper");
}

} // namespace
} // namespace quorva
