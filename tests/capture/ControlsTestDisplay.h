#pragma once

// An X display for the desktop tests of the recording controls: the one in
// $DISPLAY when the test script gives one, else a private Xvfb on :45
// started here and stopped when the process ends.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

extern char** environ;

namespace quorva::test {

// A connection to $DISPLAY; Xvfb now and then drops a client as it connects.
inline xcb_connection_t* connectRetrying()
{
    xcb_connection_t* c = nullptr;
    for (int attempt = 0; attempt < 10; ++attempt) {
        c = xcb_connect(nullptr, nullptr);
        if (c && !xcb_connection_has_error(c))
            return c;
        if (c)
            xcb_disconnect(c);
        c = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return xcb_connect(nullptr, nullptr);
}

inline bool displayAnswers()
{
    xcb_connection_t* c = connectRetrying();
    const bool ok = c && !xcb_connection_has_error(c);
    if (c)
        xcb_disconnect(c);
    return ok;
}

// The test programs of one suite run may share the private server: each
// holds a shared lock on a file beside it while it lives, and the last one
// to leave stops the server whose id the file records.
inline int& displayLock()
{
    static int fd = -1;
    return fd;
}

inline void releaseTestDisplay()
{
    const int fd = displayLock();
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        char text[32] = {};
        if (::pread(fd, text, sizeof text - 1, 0) > 0) {
            const pid_t pid = static_cast<pid_t>(std::atol(text));
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, WNOHANG);
            }
        }
        if (::ftruncate(fd, 0) != 0) {
        }
    }
    ::close(fd);
}

// True when an X display is reachable (starting Xvfb :45 when none is set).
inline bool ensureTestDisplay()
{
    static const bool ready = [] {
        if (std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
            return displayAnswers();
        ::setenv("DISPLAY", ":45", 1);
        const int fd = ::open("/tmp/quorva-controls-display-45.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        displayLock() = fd;
        std::atexit(releaseTestDisplay);
        ::flock(fd, LOCK_EX);
        bool up = std::filesystem::exists("/tmp/.X11-unix/X45") && displayAnswers();
        if (!up) {
            const char* argv[] = {"Xvfb", ":45", "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr};
            pid_t pid = 0;
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (failed == 0) {
                const std::string text = std::to_string(pid);
                if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) < 0) {
                }
                for (int i = 0; i < 100 && !up; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    up = std::filesystem::exists("/tmp/.X11-unix/X45") && displayAnswers();
                }
            }
        }
        ::flock(fd, LOCK_SH);
        return up;
    }();
    return ready;
}

// Waits (up to about a minute: a busy machine is slow) until `done` holds.
template <class F>
bool waitFor(F done)
{
    for (int i = 0; i < 3000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

inline void xsync(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// A second X client: synthetic key presses through XTest, and key grabs of its own.
class OtherClient {
public:
    OtherClient() : c_(connectRetrying())
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(c_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    xcb_connection_t* get() const { return c_; }

    void key(std::uint8_t keycode, bool down)
    {
        xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xsync(c_);
    }
    // Presses the modifiers, taps the key, releases the modifiers.
    void chord(std::initializer_list<std::uint8_t> modifiers, std::uint8_t keycode)
    {
        for (auto m : modifiers)
            key(m, true);
        key(keycode, true);
        key(keycode, false);
        for (auto m : modifiers)
            key(m, false);
    }
    bool grab(std::uint8_t keycode, std::uint16_t modifiers)
    {
        auto cookie = xcb_grab_key_checked(c_, 0, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(c_, cookie);
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

// A top-level window with an optional title and application class.
class TitledWindow {
public:
    TitledWindow(int x, int y, int width, int height, const std::string& title, const std::string& wmClass,
                 std::uint32_t rgb = 0x3366CC)
        : c_(connectRetrying())
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {rgb};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        if (!title.empty()) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                                static_cast<std::uint32_t>(title.size()), title.data());
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(title.size()), title.data());
        }
        if (!wmClass.empty()) {
            const std::string classText = wmClass + '\0' + wmClass + '\0';
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(classText.size()), classText.data());
            const std::uint32_t pid = 4000000 + (window_ & 0xffff); // a process that does not exist
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                                &pid);
        }
        xcb_map_window(c_, window_);
        xsync(c_);
    }
    ~TitledWindow()
    {
        xcb_destroy_window(c_, window_);
        xsync(c_);
        xcb_disconnect(c_);
    }
    TitledWindow(const TitledWindow&) = delete;
    TitledWindow& operator=(const TitledWindow&) = delete;

    std::uint32_t id() const { return window_; }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    }

    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
};

} // namespace quorva::test
