#include "X11TestWindow.h"

#include "platform/X11InputSource.h"
#include "platform/X11Windows.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace quorva {
namespace {

using namespace std::chrono_literals;
using test::X11TestWindow;

// An open list as a toolkit shows it: a window no window manager looks
// after, taken down by its owner as soon as it is pressed (the option
// chosen), as an instant click (a touchpad's tap) does.
class ListTakenDownOnPress {
public:
    ListTakenDownOnPress(int x, int y, int width, int height)
    {
        connection_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {0xF0F0F0, 1u, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_flush(connection_);
    }
    ~ListTakenDownOnPress()
    {
        stop_ = true;
        if (owner_.joinable())
            owner_.join();
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }

    xcb_window_t id() const { return window_; }

    // Shows the list; its owner takes it down at the first press on it.
    void open()
    {
        xcb_map_window(connection_, window_);
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        owner_ = std::thread([this] {
            while (!stop_) {
                xcb_generic_event_t* e = xcb_poll_for_event(connection_);
                if (!e) {
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                const bool press = (e->response_type & 0x7f) == XCB_BUTTON_PRESS;
                std::free(e);
                if (press) {
                    xcb_unmap_window(connection_, window_);
                    xcb_flush(connection_);
                    closed_ = true;
                    return;
                }
            }
        });
    }
    bool closed() const { return closed_; }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    std::thread owner_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
};

// The input thread asks which window is under a press only after the press
// was read; on a busy machine, after the list's owner already took it down.
// The list is still known as pressed: its showing and its going are read in
// the server's order with the press. Drawn at x 1500 to 1800, y 300 to 500.
TEST(X11InputSourceDesktop, ListTakenDownByTheTapIsStillThePopUpPressed)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "No X display: the test script runs these tests under Xvfb with DISPLAY set.";
    X11TestWindow window(1500, 300, 300, 200, 0x10C010, 4343, "quorva-input-test", true);
    // Made before the capture starts, shown after (a toolkit keeps its list
    // windows and shows them again): its box is asked for when it shows.
    ListTakenDownOnPress list(1550, 350, 150, 100);

    auto windows = std::make_shared<X11Windows>();
    ASSERT_TRUE(windows->isConnected());
    X11InputSource source;
    source.readWindowsPressed([windows](double x, double y) {
        std::this_thread::sleep_for(300ms); // a reading thread held up meanwhile
        const X11Windows::TopAt top = windows->topAt(x, y);
        return PressedWindow{top.window, top.popup};
    });
    std::mutex mutex;
    std::vector<RawInputEvent> seen;
    ASSERT_TRUE(source.start([&](const RawInputEvent& event) {
        std::lock_guard lock(mutex);
        seen.push_back(event);
    }));
    auto downs = [&] {
        std::lock_guard lock(mutex);
        std::vector<RawInputEvent> out;
        for (const auto& e : seen)
            if (e.type == RawInputEvent::Type::mouseDown)
                out.push_back(e);
        return out;
    };
    auto waitFor = [&](std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (downs().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return downs().size() >= count;
    };
    // The window manager frames the window a moment later.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(windows->windowAt(1750, 480) && windows->windowAt(1750, 480)->processID == 4343)
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(windows->windowAt(1750, 480)) << "the managed window never showed";

    // A press on the window beside where the list will be: no pop-up.
    ASSERT_EQ(std::system("xdotool mousemove 1750 480 click 1"), 0);
    ASSERT_TRUE(waitFor(1)) << "no press reached the source";

    list.open();
    const auto shown = std::chrono::steady_clock::now() + 10s;
    while (!windows->popupAt(1600, 400) && std::chrono::steady_clock::now() < shown)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(windows->popupAt(1600, 400)) << "the list never showed";
    ASSERT_EQ(std::system("xdotool mousemove 1600 400 click 1"), 0);
    ASSERT_TRUE(waitFor(2));
    const auto closedBy = std::chrono::steady_clock::now() + 10s;
    while (!list.closed() && std::chrono::steady_clock::now() < closedBy)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(list.closed()) << "the list's owner never heard the press";

    // After the list went, a press on the same spot is on the window again.
    ASSERT_EQ(std::system("xdotool mousemove 1601 401 click 1"), 0);
    ASSERT_TRUE(waitFor(3));
    source.stop();

    const auto presses = downs();
    ASSERT_TRUE(presses[0].pressedWindow);
    EXPECT_FALSE(presses[0].pressedWindow->popup);
    ASSERT_TRUE(presses[1].pressedWindow);
    EXPECT_TRUE(presses[1].pressedWindow->popup) << "the list pressed was gone when the window was asked for";
    EXPECT_EQ(presses[1].pressedWindow->window, list.id());
    ASSERT_TRUE(presses[2].pressedWindow);
    EXPECT_FALSE(presses[2].pressedWindow->popup) << "the list is gone by this press";
    EXPECT_NE(presses[2].pressedWindow->window, list.id());
}

} // namespace
} // namespace quorva
