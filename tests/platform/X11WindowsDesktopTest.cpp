#include "X11TestWindow.h"

#include "platform/X11Windows.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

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

} // namespace
} // namespace quorva
