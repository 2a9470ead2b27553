// Guide generation on real, text-dense screens. A real application on the
// bench's own desktop is driven as a person drives it and recorded by the
// application's own recorder (screen, input, element look-ups, as the
// application wires them); the recording is stopped and its guide generated
// as after the stop shortcut. Scenarios:
//
//   editor    Mousepad filling up: every 6 s a line typed, Return, the Edit
//             menu opened and closed;
//   settings  Qt's configuration tool: every 6 s another of its pages, an
//             option of it changed;
//   web       Firefox on a sign-in and account settings page: scrolling the
//             text, typing into its fields, ticking its boxes.
//
// Reported per recording: its steps and hide drawings; the wait from the
// stop to "guide.json" written, also as a share of the length; CPU seconds
// per recorded second while recording (the capture's own threads, and the
// reading of screens done meanwhile) and after the stop; the peak memory
// from the stop until the guide is written, and the memory a while after.
//
//   bench/on_bench_desktop.sh taskset -c 2,3 build/bench/app_real_screens editor 1 5 10 [--keep FOLDER]
//
// Lengths are minutes (default 1). With --keep, each recording folder is
// copied into FOLDER (for build/bench/generation_folder).

#include "app/road/AccessibleScreen.h"

#include "app/MainThreadInputTracking.h"
#include "app/ScreenReadingWhileRecording.h"
#include "generation/ScreenReaderProcess.h"
#include "capture/InputTracker.h"
#include "capture/RecordingController.h"
#include "generation/GuideGenerator.h"
#include "generation/RecordingScreenText.h"
#include "model/SessionStore.h"
#include "platform/AccessibilityThread.h"
#include "platform/AtspiAccessibility.h"

#include <QGuiApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorva::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

double statusMegabytes(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    return 0;
}

void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs a program and waits for it; its exit code (-1 when it could not start).
int run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    return run(arguments);
}

void clickAt(int x, int y)
{
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(300ms); // a hand comes to rest on what it clicks
    xdotool({"click", "1"});
}

void clickAt(const test::ScreenBox& box)
{
    clickAt(box.centreX(), box.centreY());
}

// An application of the scenario, started in a home of its own and ended with the bench.
class Application {
public:
    Application(const std::vector<std::string>& arguments, const fs::path& home)
    {
        fs::create_directories(home / "config");
        pid_ = fork();
        if (pid_ == 0) {
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            unsetenv("QT_QPA_PLATFORM"); // the bench's own, not the application's
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            std::vector<char*> argv;
            for (const auto& a : arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Application()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

// One scenario: what runs on the desktop, and one cycle of the task.
class Scenario {
public:
    virtual ~Scenario() = default;
    // Starts the application; false when it does not show.
    virtual bool setUp(const fs::path& scratch) = 0;
    // One cycle of the task; cycles start every 6 seconds.
    virtual void cycle(int n) = 0;
};

// The size of the bench's screen.
std::pair<int, int> screenSize()
{
    FILE* out = popen("xdotool getdisplaygeometry", "r");
    int width = 1920, height = 1080;
    if (out) {
        if (std::fscanf(out, "%d %d", &width, &height) != 2) {
            width = 1920;
            height = 1080;
        }
        pclose(out);
    }
    return {width, height};
}

// A line of prose to type, the nth; every fifth names whom to write to.
std::string proseLine(int n)
{
    if (n % 5 == 4)
        return "Write to sam.ortiz" + std::to_string(n + 1) + "@example.com about it.";
    static const char* const words[] = {"open",   "the",     "settings", "window", "and",   "choose", "a",
                                        "font",   "for",     "every",    "note",   "then",  "save",   "it",
                                        "before", "closing", "all",      "pages",  "check", "each",   "line"};
    std::string line = "Note " + std::to_string(n + 1) + ":";
    unsigned state = 2654435761u * unsigned(n + 1);
    while (line.size() < 30) {
        state = state * 1103515245u + 12345u;
        line += " ";
        line += words[(state >> 16) % (sizeof(words) / sizeof(words[0]))];
    }
    return line + ".";
}

class EditorScenario final : public Scenario {
public:
    bool setUp(const fs::path& scratch) override
    {
        app_ = std::make_unique<Application>(std::vector<std::string>{"mousepad"}, scratch / "mousepad");
        window_ = test::waitForShowing({"mousepad", "frame", "", "", std::nullopt, 0, false, false}, 60000);
        if (!window_)
            return false;
        const auto [width, height] = screenSize();
        xdotool({"search", "--sync", "--onlyvisible", "--class", "mousepad", "windowactivate", "--sync", "windowsize",
                 "--sync", std::to_string(width - 20), std::to_string(height - 80), "windowmove", "--sync", "10", "10"});
        std::this_thread::sleep_for(1s);
        edit_ = test::waitForShowing({"mousepad", "menu", "Edit", "", std::nullopt, 0, false, false}, 30000);
        text_ = test::waitForShowing({"mousepad", "text", "", "", std::nullopt, 0, false, false}, 30000);
        if (!edit_ || !text_)
            return false;
        clickAt(text_->x + 200, text_->y + 200);
        return true;
    }
    void cycle(int n) override
    {
        xdotool({"type", "--delay", "80", proseLine(n)});
        std::this_thread::sleep_for(300ms);
        xdotool({"key", "Return"});
        std::this_thread::sleep_for(700ms);
        clickAt(*edit_);
        std::this_thread::sleep_for(1200ms);
        xdotool({"key", "Escape"});
    }

private:
    std::unique_ptr<Application> app_;
    std::optional<test::ScreenBox> window_, edit_, text_;
};

// Qt's configuration tool: its pages in turn, on each a box ticked or an option chosen.
class SettingsScenario final : public Scenario {
public:
    bool setUp(const fs::path& scratch) override
    {
        app_ = std::make_unique<Application>(std::vector<std::string>{"qt5ct"}, scratch / "qt5ct");
        if (!test::waitForShowing({"qt5ct", "page tab", "Appearance", "", std::nullopt, 0, false, false}, 60000))
            return false;
        const auto [width, height] = screenSize();
        xdotool({"search", "--sync", "--onlyvisible", "--class", "qt5ct", "windowactivate", "--sync", "windowsize",
                 "--sync", std::to_string(std::min(1100, width - 40)), std::to_string(std::min(800, height - 80)),
                 "windowmove", "--sync", std::to_string(std::max(10, (width - 1100) / 2)), "40"});
        std::this_thread::sleep_for(1500ms);
        return true;
    }
    void cycle(int n) override
    {
        static const char* const pages[] = {"Appearance", "Fonts", "Icon Theme", "Interface", "Style Sheets"};
        const char* page = pages[n % 5];
        if (auto tab = test::findShowing({"qt5ct", "page tab", page, "", std::nullopt, 0, false, false}))
            clickAt(*tab);
        std::this_thread::sleep_for(2000ms);
        // An option of the page: a box ticked, a choice made.
        const int round = n / 5;
        for (const char* role : {"check box", "radio button", "list item"}) {
            if (auto box = test::findShowing({"qt5ct", role, "", "", std::nullopt, round % 3, false, false});
                box && box->x > 0 && box->y > 0) {
                clickAt(*box);
                break;
            }
        }
    }

private:
    std::unique_ptr<Application> app_;
};

// The page of the web scenario: who is signed in, a form with an e-mail
// address and a password, options to tick, and a long text to scroll.
std::string accountPage()
{
    std::string page = R"(<!doctype html><html><head><meta charset="utf-8"><title>Account settings</title>
<style>body{font-family:sans-serif;font-size:15px;margin:24px;max-width:1100px}label{display:block;margin-top:10px}
input[type=text],input[type=email],input[type=password]{width:320px;font-size:15px}p{line-height:1.45}</style></head><body>
<header>Signed in as jane.doe@example.com &middot; <a href="#">Help</a> &middot; <a href="#">Sign out</a></header>
<h1>Account settings</h1>
<form><label>Email <input type="email" name="email" aria-label="Email"></label>
<label>Password <input type="password" name="password" aria-label="Password"></label>
<label>Display name <input type="text" name="name" aria-label="Display name"></label>
<label><input type="checkbox" aria-label="Weekly summary"> Weekly summary</label>
<label><input type="checkbox" aria-label="Security alerts"> Security alerts</label>
<label><input type="checkbox" aria-label="Product news"> Product news</label></form>
<h2>How your data is kept</h2>)";
    for (int i = 0; i < 40; ++i)
        page += "<p>Paragraph " + std::to_string(i + 1) + ": " + proseLine(i) + " " + proseLine(i + 40) + " " +
                proseLine(i + 80) + " " + proseLine(i + 120) + "</p>\n";
    return page + "</body></html>";
}

// Firefox on that page: fields typed into, boxes ticked, the text scrolled and back.
class WebScenario final : public Scenario {
public:
    bool setUp(const fs::path& scratch) override
    {
        const fs::path home = scratch / "firefox";
        fs::create_directories(home / "profile");
        std::ofstream(home / "profile" / "user.js") << R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("app.update.enabled", false);
user_pref("signon.rememberSignons", false);
)";
        std::ofstream(home / "account.html") << accountPage();
        setenv("GNOME_ACCESSIBILITY", "1", 1);
        const auto [width, height] = screenSize();
        app_ = std::make_unique<Application>(
            std::vector<std::string>{"firefox-esr", "--no-remote", "--new-instance", "--profile",
                                     (home / "profile").string(), "--width", std::to_string(std::min(1500, width - 100)),
                                     "--height", std::to_string(std::min(950, height - 80)),
                                     "file://" + (home / "account.html").string()},
            home);
        if (!test::waitForShowing({"Firefox", "entry", "Email", "", std::nullopt, 0, false, false}, 120000))
            return false;
        xdotool({"search", "--sync", "--onlyvisible", "--name", "Account settings", "windowactivate", "--sync",
                 "windowmove", "--sync", "50", "20"});
        std::this_thread::sleep_for(2000ms);
        return true;
    }
    void cycle(int n) override
    {
        const auto field = [](const char* name) {
            return test::findShowing({"Firefox", "entry", name, "", std::nullopt, 0, false, false});
        };
        switch (n % 6) {
        case 0:
            if (auto email = field("Email")) {
                clickAt(*email);
                xdotool({"key", "ctrl+a"});
                xdotool({"type", "--delay", "90", "jane.doe" + std::to_string(n) + "@example.com"});
            }
            break;
        case 1:
            if (auto password = field("Password")) {
                clickAt(*password);
                xdotool({"key", "ctrl+a"});
                xdotool({"type", "--delay", "90", "secret" + std::to_string(n)});
            }
            break;
        case 2:
            for (const char* name : {"Weekly summary", "Security alerts", "Product news"})
                if (n / 6 % 3 == (name[0] == 'W' ? 0 : name[0] == 'S' ? 1 : 2))
                    if (auto box = test::findShowing({"Firefox", "check box", name, "", std::nullopt, 0, false, false}))
                        clickAt(*box);
            break;
        case 3:
        case 4:
            xdotool({"mousemove", std::to_string(screenSize().first / 2), std::to_string(screenSize().second / 2)});
            for (int i = 0; i < 5; ++i) {
                xdotool({"click", "5"});
                std::this_thread::sleep_for(150ms);
            }
            break;
        case 5:
            for (int i = 0; i < 10; ++i) {
                xdotool({"click", "4"});
                std::this_thread::sleep_for(100ms);
            }
            break;
        }
    }

private:
    std::unique_ptr<Application> app_;
};

std::unique_ptr<Scenario> makeScenario(const std::string& name)
{
    if (name == "editor")
        return std::make_unique<EditorScenario>();
    if (name == "settings")
        return std::make_unique<SettingsScenario>();
    if (name == "web")
        return std::make_unique<WebScenario>();
    return nullptr;
}

struct Result {
    std::string scenario;
    double minutes = 0;
    double length = 0; // seconds recorded (the manifest's duration)
    std::size_t steps = 0;
    int hides = 0;
    double stopSeconds = 0; // stop() alone
    double waitSeconds = 0; // stop() and generation
    double captureCpu = 0;  // while recording, CPU seconds of everything but the reading of screens
    double readingCpu = 0;  // while recording, CPU seconds of the reading of screens
    double afterCpu = 0;    // from the stop until "guide.json" is written
    double peakMegabytes = 0;
    double laterMegabytes = 0;
    std::string detail;
};

Result record(const std::string& scenarioName, double minutes, const fs::path& scratch,
              const std::optional<fs::path>& keep)
{
    Result result;
    result.scenario = scenarioName;
    result.minutes = minutes;
    auto scenario = makeScenario(scenarioName);
    const fs::path sessions = scratch / "sessions";
    fs::create_directories(sessions);
    if (!scenario->setUp(scratch / scenarioName)) {
        std::fprintf(stderr, "%s: the application did not show\n", scenarioName.c_str());
        return result;
    }

    RecordingServices services = RecordingServices::desktop();
    services.makeInputTracker = MainThreadInputTracking::wrap(x11InputTrackerFactory());
    services.makeAudioSource = {};
    services.accessibilityTrusted = atspiTrustCheck();
    // As the application wires it (in a process of its own, this program
    // run again), with the reading kept here for its figures.
    std::shared_ptr<RecordingScreenText> reading;
    services.observeFrames = [&reading](const fs::path& folder, int width, int height) {
        RecordingScreenText::Options options;
        options.readerCommand = thisProgramAsScreenReader();
        reading = std::make_shared<RecordingScreenText>(folder, width, height, options);
        RecordingScreenText::publish(reading);
        return std::make_shared<ScreenReadingWhileRecording>(reading);
    };
    RecordingController controller(SessionStore(sessions), services);

    const double cpuAtStart = processCpuSeconds();
    controller.start(false, std::nullopt);
    const auto started = Clock::now();
    const auto end = started + std::chrono::duration<double>(minutes * 60);
    for (int n = 0; Clock::now() + 6s <= end; ++n) {
        const auto next = Clock::now() + 6s;
        scenario->cycle(n);
        std::this_thread::sleep_until(next);
    }
    std::this_thread::sleep_until(end);

    const double cpuAtStop = processCpuSeconds();
    const double readingAtStop = reading ? reading->work().cpuSeconds : 0;
    resetPeakMemory();
    const auto stopped = Clock::now();
    const Uuid id = controller.stop();
    result.stopSeconds = std::chrono::duration<double>(Clock::now() - stopped).count();
    const fs::path folder = sessions / id.toString();
    GenerationOptions options;
    options.hideSignInDetails = true;
    const Guide guide = buildGuideFromRecording(folder, nullptr, nullptr, options);
    result.waitSeconds = std::chrono::duration<double>(Clock::now() - stopped).count();
    result.afterCpu = processCpuSeconds() - cpuAtStop;
    result.peakMegabytes = statusMegabytes("VmHWM");
    result.readingCpu = readingAtStop;
    result.captureCpu = cpuAtStop - cpuAtStart; // the reading is another process's
    result.length = std::chrono::duration<double>(stopped - started).count();
    if (reading) {
        const auto work = reading->work();
        result.detail = "read while recording: " + std::to_string(work.framesRead) + " frames (" +
                        std::to_string(work.wholeReads) + " whole), " + std::to_string(work.alike) + " alike, " +
                        std::to_string(work.skipped) + " skipped, " + std::to_string(work.pixelsRead / 1000000) +
                        " Mpixels";
    }
    result.steps = guide.steps.size();
    for (const auto& step : guide.steps)
        for (const auto& drawing : step.userAnnotations)
            result.hides += drawing.autoHidden.has_value();
    std::this_thread::sleep_for(35s); // idle recognition threads end after 30 s
    result.laterMegabytes = statusMegabytes("VmRSS");
    if (keep) {
        const fs::path copy = *keep / (scenarioName + "-" + std::to_string(int(minutes)) + "min");
        fs::remove_all(copy);
        fs::create_directories(*keep);
        fs::copy(folder, copy, fs::copy_options::recursive);
    }
    fs::remove_all(folder);
    return result;
}

void print(const Result& r)
{
    const double length = std::max(1.0, r.length);
    std::printf("%-9s %5.0f min %6zu %6d %8.2f %7.1f%% %9.3f %9.3f %9.3f %8.2f %8.0f %8.0f\n", r.scenario.c_str(),
                r.minutes, r.steps, r.hides, r.waitSeconds, 100 * r.waitSeconds / length, r.captureCpu / length,
                r.readingCpu / length, r.afterCpu / length, r.stopSeconds, r.peakMegabytes, r.laterMegabytes);
    if (!r.detail.empty())
        std::printf("          %s\n", r.detail.c_str());
    std::fflush(stdout);
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kReadScreensArgument) == 0)
        return runScreenReader();
    keepMainLoopOffDefaultContext();
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    std::string scenario = "editor";
    std::vector<double> lengths;
    std::optional<fs::path> keep;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep" && i + 1 < argc)
            keep = fs::absolute(argv[++i]);
        else if (!arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0])))
            lengths.push_back(std::strtod(arg.c_str(), nullptr));
        else
            scenario = arg;
    }
    if (lengths.empty())
        lengths.push_back(1);
    if (!makeScenario(scenario)) {
        std::fprintf(stderr, "unknown scenario %s (editor, settings or web)\n", scenario.c_str());
        return 2;
    }
    if (!std::getenv("DISPLAY") || !accessibilityBusReachable(10.0)) {
        std::fprintf(stderr, "needs a desktop with the accessibility bus: run under bench/on_bench_desktop.sh\n");
        return 2;
    }
    const fs::path scratch = fs::temp_directory_path() / ("quorva-real-screens-" + std::to_string(::getpid()));
    int status = 0;
    std::thread work([&] {
        std::printf("%-9s %9s %6s %6s %8s %8s %9s %9s %9s %8s %8s %8s\n", "scenario", "length", "steps", "hides",
                    "wait s", "share", "capt/s", "read/s", "after/s", "stop s", "peak MB", "later MB");
        for (double minutes : lengths) {
            try {
                print(record(scenario, minutes, scratch, keep));
            } catch (const std::exception& error) {
                std::fprintf(stderr, "%s %.0f min: %s\n", scenario.c_str(), minutes, error.what());
                status = 1;
            }
        }
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    work.join();
    fs::remove_all(scratch);
    return status;
}

} // namespace
} // namespace quorva::bench

int main(int argc, char** argv)
{
    return quorva::bench::main(argc, argv);
}
