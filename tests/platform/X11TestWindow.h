#pragma once

// A plain coloured top-level window on the test display, drawn with xcb.

#include <cstdint>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <xcb/xcb.h>

namespace quorva::test {

class X11TestWindow {
public:
    // `pid` and `wmClass` are what the window claims about its application.
    // A window `managed` by the window manager is not override-redirect.
    X11TestWindow(int x, int y, int width, int height, std::uint32_t rgb, std::uint32_t pid,
                  const std::string& wmClass, bool managed = false)
    {
        for (int attempt = 0; attempt < 10; ++attempt) { // the server now and then drops a new client
            connection_ = xcb_connect(nullptr, nullptr);
            if (!xcb_connection_has_error(connection_))
                break;
            xcb_disconnect(connection_);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {rgb, managed ? 0u : 1u};
        auto cookie = xcb_create_window_checked(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        std::free(xcb_request_check(connection_, cookie));
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        const std::string classText = wmClass + '\0' + wmClass + '\0';
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(classText.size()), classText.data());
        if (managed) {
            // Placed where asked (user-specified position and size), not where the manager would.
            std::uint32_t hints[18] = {1 | 2, std::uint32_t(x), std::uint32_t(y), std::uint32_t(width), std::uint32_t(height)};
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                                XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        }
        xcb_map_window(connection_, window_);
        sync();
    }
    ~X11TestWindow()
    {
        xcb_destroy_window(connection_, window_);
        sync();
        xcb_disconnect(connection_);
    }
    X11TestWindow(const X11TestWindow&) = delete;
    X11TestWindow& operator=(const X11TestWindow&) = delete;

    xcb_window_t id() const { return window_; }

    void setColour(std::uint32_t rgb)
    {
        xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
        sync();
    }
    void raise()
    {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        sync();
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    }
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
};

} // namespace quorva::test
