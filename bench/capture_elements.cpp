// Element look-up latency per click and the delay from a focus change to its
// event, on real applications from Debian (FeatherPad, Qt 5; qt6ct, Qt 6;
// gtk3-widget-factory, GTK 3; gnome-calculator, GTK 4, its window away from the
// screen's corner; a form on a local page in Chromium and in Firefox ESR),
// over AT-SPI. A timed tool run, inside a private desktop (a virtual X display
// with a window manager, and a session bus whose accessibility bus runs):
//
//   DISPLAY=:N dbus-run-session --config-file=tests/support/dbus/session.conf -- sh -c
//     '/usr/libexec/at-spi-bus-launcher --launch-immediately & sleep 1; build/bench/capture_elements [rounds]'
//
// (the test buses' configuration starts nothing of the machine's, so the
// accessibility bus launcher is started by hand).
//
// Prints per application: look-ups (median and slowest, in ms, how many found
// nothing and, for points taken from a named element, how many found another
// element) at the points a person clicks, both the platform's (the element
// under the point) and a click's whole (the inspector's description of it), with the calls each
// made on the accessibility bus (median and most), and focus changes made with
// xdotool (median and slowest delay until the event was heard, and how many
// were never heard within a second).

#include "capture/ElementInspector.h"
#include "platform/AccessibilityThread.h"
#include "platform/AtspiAccessibility.h"
#include "platform/UptimeClock.h"
#include "platform/X11Windows.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <future>
#include <memory>
#include <mutex>
#include <signal.h>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using namespace quorva;

template <typename F>
auto onAccessibilityThread(F f) -> decltype(f())
{
    auto done = std::make_shared<std::promise<decltype(f())>>();
    auto answer = done->get_future();
    AccessibilityThread::shared().post([done, f] { done->set_value(f()); });
    return answer.get();
}

pid_t launch(const std::vector<std::string>& command, const std::vector<std::pair<std::string, std::string>>& env)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("QT_NO_GLIB");
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& part : command)
            argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// The serial of a message sent on `connection` now: every message this
// process sends there takes the next serial, so the difference between two
// of these, less one, is what was sent between them.
dbus_uint32_t serialNow(DBusConnection* connection)
{
    DBusMessage* ping = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus.Peer", "Ping");
    dbus_message_set_no_reply(ping, TRUE);
    dbus_uint32_t serial = 0;
    dbus_connection_send(connection, ping, &serial);
    dbus_message_unref(ping);
    return serial;
}

// Counts the calls made on the accessibility bus and on the connections of
// their own that applications (GTK 3's, the browsers') offer libatspi, from
// its making to calls(). On the accessibility thread only.
class BusCalls {
public:
    BusCalls()
    {
        std::vector<DBusConnection*> connections{atspi_get_a11y_bus()};
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const int apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (int a = 0; a < apps; ++a) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
            const auto* object = reinterpret_cast<const AtspiObject*>(app);
            if (object && object->app && object->app->bus)
                connections.push_back(object->app->bus);
            if (app)
                g_object_unref(app);
        }
        g_object_unref(desktop);
        for (DBusConnection* connection : connections)
            if (std::find_if(serials_.begin(), serials_.end(), [&](const auto& s) { return s.first == connection; })
                == serials_.end())
                serials_.emplace_back(connection, serialNow(connection));
    }
    unsigned calls() const
    {
        unsigned sent = 0;
        for (const auto& [connection, before] : serials_)
            sent += serialNow(connection) - before - 1;
        return sent;
    }

private:
    std::vector<std::pair<DBusConnection*, dbus_uint32_t>> serials_;
};

struct Stats {
    std::vector<double> ms;
    std::vector<unsigned> calls; // messages sent on the accessibility bus, each
    int missing = 0;
    int other = 0; // found, but not the element named as the target
    void print(const char* what) const
    {
        if (ms.empty()) {
            std::printf("  %-28s none measured (%d missing)\n", what, missing);
            return;
        }
        auto sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        std::printf("  %-28s median %6.1f ms   slowest %6.1f ms   n=%zu   missing %d", what, sorted[sorted.size() / 2],
                    sorted.back(), sorted.size(), missing);
        if (other)
            std::printf("   another element %d", other);
        if (!calls.empty()) {
            auto counted = calls;
            std::sort(counted.begin(), counted.end());
            std::printf("   bus calls median %u most %u", counted[counted.size() / 2], counted.back());
        }
        std::printf("\n");
    }
};

// The box (as the toolkit gives it) of the first showing element with `role`
// (AT-SPI role name) and `name` in the application named `app`, walking its
// tree breadth first. On the accessibility thread only.
std::optional<ScreenRect> boxOf(const std::string& app, const std::string& role, const std::string& name)
{
    std::optional<ScreenRect> found;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    std::deque<AtspiAccessible*> queue;
    for (int a = 0; a < apps; ++a) {
        AtspiAccessible* candidate = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!candidate)
            continue;
        gchar* label = atspi_accessible_get_name(candidate, nullptr);
        if (label && app == label)
            queue.push_back(candidate);
        else
            g_object_unref(candidate);
        g_free(label);
    }
    for (int visited = 0; !queue.empty(); ++visited) {
        AtspiAccessible* node = queue.front();
        queue.pop_front();
        if (!found && visited < 40000) {
            gchar* r = atspi_accessible_get_role_name(node, nullptr);
            gchar* n = atspi_accessible_get_name(node, nullptr);
            AtspiStateSet* states = atspi_accessible_get_state_set(node);
            // GTK 4 (4.8) marks its shown widgets visible but never showing.
            const bool showing = states
                                 && (atspi_state_set_contains(states, ATSPI_STATE_SHOWING)
                                     || atspi_state_set_contains(states, ATSPI_STATE_VISIBLE));
            if (states)
                g_object_unref(states);
            if (showing && r && n && role == r && name == n) {
                if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
                    if (AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                        if (rect->width > 0 && rect->height > 0)
                            found = ScreenRect{double(rect->x), double(rect->y), double(rect->width), double(rect->height)};
                        g_free(rect);
                    }
                    g_object_unref(component);
                }
            }
            g_free(r);
            g_free(n);
            const int children = found ? 0 : atspi_accessible_get_child_count(node, nullptr);
            for (int c = 0; c < std::min(children, 200); ++c)
                if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node, c, nullptr))
                    queue.push_back(child);
        }
        g_object_unref(node);
    }
    g_object_unref(desktop);
    return found;
}

std::optional<std::pair<int, int>> centreOf(const std::string& app, const std::string& role, const std::string& name)
{
    const auto box = boxOf(app, role, name);
    if (!box)
        return std::nullopt;
    return std::pair{int(box->x + box->width / 2), int(box->y + box->height / 2)};
}

// Where a click goes: an offset in the window, or the centre of a named element.
struct Target {
    int dx = 0;
    int dy = 0;
    const char* role = nullptr;
    const char* name = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_NO_GLIB", "1", 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "needs a desktop: run it inside desktop-run\n");
        return 2;
    }
    auto windows = std::make_shared<X11Windows>();
    auto service = std::make_shared<AtspiAccessibility>(windows);
    if (!onAccessibilityThread([service] { return service->isTrusted(); })) {
        std::fprintf(stderr, "the accessibility bus does not answer\n");
        return 2;
    }

    // Focus changes as they are heard.
    std::mutex mutex;
    std::vector<std::pair<double, std::string>> heard;
    onAccessibilityThread([&] {
        service->followFocus([&](const AccessibleElementRef& element, double uptime) {
            std::lock_guard lock(mutex);
            heard.emplace_back(uptime, element->text("AXRole").value_or("?"));
        });
        return true;
    });

    // Chromium's page: a small form in a scratch profile.
    char scratchTemplate[] = "/tmp/quorva-bench-XXXXXX";
    if (!mkdtemp(scratchTemplate)) {
        std::fprintf(stderr, "no scratch folder\n");
        return 2;
    }
    const std::string scratch = scratchTemplate;
    std::ofstream(scratch + "/form.html") << R"(<!doctype html><html><head><title>Sign up</title></head>
<body style="font-size:20px"><p><label>Full name <input style="width:300px"></label></p>
<p><label>Password <input type="password" style="width:300px"></label></p>
<p><label>Size <select><option>Small</option><option>Medium</option></select></label></p>
<p><label><input type="checkbox"> Gift wrap</label></p><p><button>OK</button></p></body></html>)";
    std::filesystem::create_directories(scratch + "/firefox");
    std::ofstream(scratch + "/firefox/user.js") << R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.aboutwelcome.enabled", false);
)";

    struct App {
        const char* name;
        std::vector<std::string> command;
        std::vector<Target> clicks;         // clicked in turn
        std::vector<std::string> focusKeys; // xdotool keys that move the focus
        const char* accessibleName = nullptr;  // for targets named by element
        std::vector<std::pair<std::string, std::string>> env = {};
        std::optional<Target> focusFirst = {}; // clicked once so the focus keys have somewhere to go
        // GTK 4 gives boxes relative to its window (named `windowFrame`), drawn
        // centred in the X window; the window is moved away from the corner.
        const char* windowFrame = nullptr;
    };
    const std::vector<App> apps{
        {"FeatherPad (Qt 5)", {"featherpad"}, {{20, 11}, {300, 200}}, {"alt+f", "Escape"}},
        {"gtk3-widget-factory (GTK 3)", {"gtk3-widget-factory"}, {{150, 78}, {150, 122}}, {"Tab", "shift+Tab"}},
        // Chromium describes its pages only when asked to at start; --test-type
        // keeps the --no-sandbox warning bar (needed as root) off the page.
        {"Chromium page",
         {"chromium", "--no-sandbox", "--test-type", "--disable-gpu", "--no-first-run", "--disable-background-networking",
          "--disable-component-update", "--disable-sync", "--force-renderer-accessibility", "--password-store=basic",
          "--user-data-dir=" + scratch + "/profile", "--window-position=0,0", "--window-size=900,700",
          "file://" + scratch + "/form.html"},
         {{0, 0, "entry", "Full name"}, {0, 0, "password text", "Password"}, {0, 0, "push button", "OK"}},
         {"Tab", "shift+Tab"},
         "Chromium",
         {{"ACCESSIBILITY_ENABLED", "1"}},
         Target{0, 0, "entry", "Full name"}},
        {"Firefox ESR page",
         {"firefox-esr", "--no-remote", "--new-instance", "--profile", scratch + "/firefox", "file://" + scratch + "/form.html"},
         {{0, 0, "entry", "Full name"}, {0, 0, "combo box", "Size"}, {0, 0, "check box", "Gift wrap"}, {0, 0, "push button", "OK"}},
         {"Tab", "shift+Tab"},
         "Firefox",
         {{"GNOME_ACCESSIBILITY", "1"}},
         Target{0, 0, "entry", "Full name"}},
        {"qt6ct (Qt 6)", {"qt6ct"}, {{0, 0, "radio button", "Custom"}, {0, 0, "radio button", "Default"}}, {"Tab", "shift+Tab"},
         "qt6ct"},
        {"gnome-calculator (GTK 4)",
         {"gnome-calculator"},
         {{0, 0, "push button", "7 7"}, {0, 0, "push button", "× ×"}, {0, 0, "push button", "= ="}},
         {"Tab", "shift+Tab"},
         "gnome-calculator",
         {{"GTK_A11Y", "atspi"}},
         std::nullopt,
         "Calculator"},
    };
    ElementInspector inspector(DisplayBounds{0, 0, 1920, 1080}, service);
    for (const auto& app : apps) {
        const pid_t pid = launch(app.command, app.env);
        std::this_thread::sleep_for(std::chrono::seconds(app.accessibleName && std::string(app.accessibleName) == "Firefox" ? 15 : 3));
        char idText[64] = {0};
        FILE* id = popen(("xdotool search --sync --pid " + std::to_string(pid) + " | tail -1").c_str(), "r");
        if (!id || !fgets(idText, sizeof idText, id)) {
            std::printf("%s: no window\n", app.name);
            continue;
        }
        pclose(id);
        const std::string window = std::string(idText).substr(0, std::string(idText).find('\n'));
        if (app.windowFrame)
            run("xdotool windowmove --sync " + window + " 347 163 >/dev/null 2>&1");
        run("xdotool windowactivate --sync " + window + " >/dev/null 2>&1");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int wx = 0, wy = 0, ww = 0, wh = 0;
        FILE* geometry = popen(("xdotool getwindowgeometry --shell " + window).c_str(), "r");
        char line[128];
        while (geometry && fgets(line, sizeof line, geometry)) {
            if (!std::strncmp(line, "X=", 2))
                wx = std::atoi(line + 2);
            if (!std::strncmp(line, "Y=", 2))
                wy = std::atoi(line + 2);
            if (!std::strncmp(line, "WIDTH=", 6))
                ww = std::atoi(line + 6);
            if (!std::strncmp(line, "HEIGHT=", 7))
                wh = std::atoi(line + 7);
        }
        // Where a window-relative toolkit's boxes start on the screen.
        std::pair<int, int> origin{0, 0};
        if (app.windowFrame) {
            if (const auto frame = onAccessibilityThread([&] { return boxOf(app.accessibleName, "frame", app.windowFrame); }))
                origin = {wx + (ww - int(frame->width)) / 2, wy + (wh - int(frame->height)) / 2};
        }
        if (geometry)
            pclose(geometry);

        // Targets named by element are placed once, as a person finds them on screen.
        std::vector<std::pair<int, int>> points;
        std::vector<const char*> expected; // the title the element at each point has, where named
        for (const auto& target : app.clicks) {
            if (!target.role) {
                points.emplace_back(wx + target.dx, wy + target.dy);
                expected.push_back(nullptr);
                continue;
            }
            std::optional<std::pair<int, int>> centre;
            for (int wait = 0; wait < 100 && !centre; ++wait) {
                centre = onAccessibilityThread([&] { return centreOf(app.accessibleName, target.role, target.name); });
                if (!centre)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (centre) {
                points.emplace_back(centre->first + origin.first, centre->second + origin.second);
                expected.push_back(target.name);
            } else
                std::printf("%s: no %s \"%s\" shown\n", app.name, target.role, target.name);
        }
        if (app.focusFirst) {
            const auto centre = onAccessibilityThread(
                [&] { return centreOf(app.accessibleName, app.focusFirst->role, app.focusFirst->name); });
            if (centre)
                run("xdotool mousemove " + std::to_string(centre->first) + " " + std::to_string(centre->second) + " click 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }

        Stats lookups, clicks, focus;
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t i = 0; i < points.size(); ++i) {
                const double x = points[i].first, y = points[i].second;
                const char* title = expected[i];
                const auto [ms, found, right, calls] = onAccessibilityThread([&] {
                    const BusCalls counted;
                    const double start = hostUptimeSeconds();
                    const auto element = service->elementAt(x, y);
                    const double took = (hostUptimeSeconds() - start) * 1000;
                    const unsigned sent = counted.calls();
                    // The element itself, or text inside it (which stands for it).
                    const auto named = [&](const AccessibleElementRef& e) {
                        return e && e->text("AXTitle") == std::optional<std::string>(title);
                    };
                    const bool same = element && (!title || named(element) || named(element->element("AXParent")));
                    return std::tuple{took, element != nullptr, same, sent};
                });
                lookups.ms.push_back(ms);
                lookups.calls.push_back(calls);
                lookups.missing += found ? 0 : 1;
                lookups.other += found && !right ? 1 : 0;
                // What a click costs on the look-up thread: the element, the
                // one it means and its description (ancestors, sign-in scan).
                const auto [clickMs, described, named, clickCalls] = onAccessibilityThread([&] {
                    const BusCalls counted;
                    const double start = hostUptimeSeconds();
                    const auto info = inspector.elementAt(x, y);
                    const double took = (hostUptimeSeconds() - start) * 1000;
                    const unsigned sent = counted.calls();
                    return std::tuple{took, info.has_value(), info && (!title || info->title == std::optional<std::string>(title)),
                                      sent};
                });
                clicks.ms.push_back(clickMs);
                clicks.calls.push_back(clickCalls);
                clicks.missing += described ? 0 : 1;
                clicks.other += described && !named ? 1 : 0;
            }
            for (const auto& key : app.focusKeys) {
                {
                    std::lock_guard lock(mutex);
                    heard.clear();
                }
                const double sent = hostUptimeSeconds();
                run("xdotool key " + key);
                std::optional<double> first;
                for (int wait = 0; wait < 100 && !first; ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    std::lock_guard lock(mutex);
                    if (!heard.empty())
                        first = heard.front().first;
                }
                if (first)
                    focus.ms.push_back((*first - sent) * 1000); // includes xdotool's own start, a few ms
                else
                    ++focus.missing;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        std::printf("%s\n", app.name);
        lookups.print("element under the point");
        clicks.print("element look-up per click");
        focus.print("focus change to its event");
        kill(pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    onAccessibilityThread([&] {
        service->followFocus(nullptr);
        return true;
    });
    return 0;
}
