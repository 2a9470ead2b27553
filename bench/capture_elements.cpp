// Element look-up latency per click and the delay from a focus change to its
// event, on real applications from Debian (FeatherPad, Qt; gtk3-widget-factory,
// GTK 3), over AT-SPI. A timed tool run, inside a private desktop:
//
//   /work/wt/desktop-run build/bench/capture_elements [rounds]
//
// Prints per application: look-ups (median and slowest, in ms, and how many
// found nothing) at the points a person clicks, and focus changes made with
// xdotool (median and slowest delay until the event was heard, and how many
// were never heard within a second).

#include "platform/AccessibilityThread.h"
#include "platform/AtspiAccessibility.h"
#include "platform/UptimeClock.h"
#include "platform/X11Windows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <future>
#include <memory>
#include <mutex>
#include <signal.h>
#include <string>
#include <thread>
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

pid_t launch(const std::vector<std::string>& command)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("QT_NO_GLIB");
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

struct Stats {
    std::vector<double> ms;
    int missing = 0;
    void print(const char* what) const
    {
        if (ms.empty()) {
            std::printf("  %-28s none measured (%d missing)\n", what, missing);
            return;
        }
        auto sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        std::printf("  %-28s median %6.1f ms   slowest %6.1f ms   n=%zu   missing %d\n", what, sorted[sorted.size() / 2],
                    sorted.back(), sorted.size(), missing);
    }
};

// The centre of the first showing element with `role` and `name` of the
// application whose window owns the point (found by walking the tree).
struct Target {
    const char* role;
    const char* name;
    double x;
    double y;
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

    struct App {
        const char* name;
        std::vector<std::string> command;
        std::vector<std::pair<int, int>> clicks; // offsets in the window, clicked in turn
        std::vector<std::string> focusKeys;      // xdotool keys that move the focus
    };
    const std::vector<App> apps{
        {"FeatherPad (Qt 5)", {"featherpad"}, {{20, 11}, {300, 200}}, {"alt+f", "Escape"}},
        {"gtk3-widget-factory (GTK 3)", {"gtk3-widget-factory"}, {{150, 78}, {150, 122}}, {"Tab", "shift+Tab"}},
    };
    for (const auto& app : apps) {
        const pid_t pid = launch(app.command);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        char idText[64] = {0};
        FILE* id = popen(("xdotool search --sync --pid " + std::to_string(pid) + " | tail -1").c_str(), "r");
        if (!id || !fgets(idText, sizeof idText, id)) {
            std::printf("%s: no window\n", app.name);
            continue;
        }
        pclose(id);
        const std::string window = std::string(idText).substr(0, std::string(idText).find('\n'));
        run("xdotool windowactivate --sync " + window + " >/dev/null 2>&1");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int wx = 0, wy = 0;
        FILE* geometry = popen(("xdotool getwindowgeometry --shell " + window).c_str(), "r");
        char line[128];
        while (geometry && fgets(line, sizeof line, geometry)) {
            if (!std::strncmp(line, "X=", 2))
                wx = std::atoi(line + 2);
            if (!std::strncmp(line, "Y=", 2))
                wy = std::atoi(line + 2);
        }
        if (geometry)
            pclose(geometry);

        Stats lookups, focus;
        for (int round = 0; round < rounds; ++round) {
            for (const auto& [dx, dy] : app.clicks) {
                const double x = wx + dx, y = wy + dy;
                const auto [ms, found] = onAccessibilityThread([&] {
                    const double start = hostUptimeSeconds();
                    const bool hit = service->elementAt(x, y) != nullptr;
                    return std::pair{(hostUptimeSeconds() - start) * 1000, hit};
                });
                lookups.ms.push_back(ms);
                lookups.missing += found ? 0 : 1;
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
        lookups.print("element look-up per click");
        focus.print("focus change to its event");
        kill(pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    onAccessibilityThread([&] {
        service->followFocus(nullptr);
        return true;
    });
    return 0;
}
