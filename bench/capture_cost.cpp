// Capture cost at eight frames a second on the X display in $DISPLAY: CPU
// time per second of recording and frames kept versus offered, beside
// ffmpeg's x11grab with libx264 (preset ultrafast) recording the same display
// for the same time, in one run. Each figure is the median of the runs, the
// recorders taking turns.
//
//   bench/on_bench_desktop.sh build/bench/capture_cost [--changing|--still|--busy] [--reading] [seconds] [runs]
//
// Modes: --changing (a window changes colour four times a second), --still
// (nothing moves), --busy (it changes 16 times a second, so every frame
// differs: no grab is skipped); changing and still when none is given.
// With --reading, each run also records with the reading of the screens
// that runs while recording (as the application wires it when sign-in
// details are hidden), and tells the capture's own CPU apart from that
// reading's. Defaults: 10 seconds, 3 runs.

#include "capture/ScreenRecorder.h"
#include "generation/RecordingScreenText.h"
#include "platform/UptimeClock.h"
#include "platform/X11ScreenSource.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fmt/format.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A window that changes colour every `period` (by default four times a
// second, so that some frames change).
class Blinker {
public:
    explicit Blinker(std::chrono::milliseconds period = std::chrono::milliseconds(250)) : period_(period)
    {
        for (int attempt = 0; attempt < 10; ++attempt) { // a busy server now and then drops a new client
            c_ = xcb_connect(nullptr, nullptr);
            if (!xcb_connection_has_error(c_))
                break;
            xcb_disconnect(c_);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        w_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {0x3060C0, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w_, screen->root, 200, 200, 800, 500, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, w_);
        xcb_flush(c_);
        thread_ = std::thread([this] {
            for (std::uint32_t n = 0; !stop_; ++n) {
                // Three colours, so that grabs at any rhythm see a change.
                std::uint32_t colour = n % 3 == 0 ? 0x3060C0 : n % 3 == 1 ? 0xF0F0F0 : 0x40A040;
                xcb_change_window_attributes(c_, w_, XCB_CW_BACK_PIXEL, &colour);
                xcb_clear_area(c_, 0, w_, 0, 0, 0, 0);
                xcb_flush(c_);
                std::this_thread::sleep_for(period_);
            }
        });
    }
    ~Blinker()
    {
        stop_ = true;
        thread_.join();
        xcb_destroy_window(c_, w_);
        xcb_flush(c_);
        xcb_disconnect(c_);
    }

private:
    std::chrono::milliseconds period_;
    xcb_connection_t* c_;
    xcb_window_t w_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Counts the frames the stream offers before the recorder sees them.
class CountingSource final : public quorva::FrameSource {
public:
    CountingSource(std::unique_ptr<quorva::FrameSource> inner, std::atomic<int>& offered)
        : inner_(std::move(inner)), offered_(offered)
    {
    }
    void start(FrameHandler onFrame, StopHandler onStop) override
    {
        inner_->start(
            [this, onFrame](quorva::CapturedFrame&& frame) {
                ++offered_;
                onFrame(std::move(frame));
            },
            std::move(onStop));
    }
    void stop() override { inner_->stop(); }

private:
    std::unique_ptr<quorva::FrameSource> inner_;
    std::atomic<int>& offered_;
};

// Hands the frames written to the reading of the screens, as the application does.
class Reading final : public quorva::FrameObserver {
public:
    explicit Reading(std::shared_ptr<quorva::RecordingScreenText> reading) : reading_(std::move(reading)) {}
    void frameWritten(const quorva::FrameRecord& frame, const std::vector<std::uint8_t>& fingerprint) override
    {
        reading_->frameWritten(frame, fingerprint);
    }
    void recordingStopped() override { reading_->recordingStopped(); }
    void recordingAbandoned() override { reading_->recordingStopped(); }

private:
    std::shared_ptr<quorva::RecordingScreenText> reading_;
};

struct QuorvaRun {
    double cpuPerSecond = 0;        // the capture's own
    double readingPerSecond = 0;    // the reading of the screens meanwhile
    std::size_t kept = 0;
    int offered = 0;
};

QuorvaRun recordWithQuorva(quorva::X11ScreenPlatform& platform, const quorva::ShareableDisplay& display,
                           double seconds, bool reading = false)
{
    const int width = static_cast<int>(display.frame.width);
    const int height = static_cast<int>(display.frame.height);
    const auto folder = std::filesystem::temp_directory_path() / fmt::format("quorva-bench-{}", ::getpid());
    std::filesystem::create_directories(folder / "frames");
    QuorvaRun run;
    std::atomic<int> offered{0};
    const double before = cpuSeconds(RUSAGE_SELF);
    const auto wallStart = std::chrono::steady_clock::now();
    {
        quorva::ScreenRecorder recorder(folder / "frames", width, height, quorva::hostUptimeSeconds());
        std::shared_ptr<quorva::RecordingScreenText> screens;
        if (reading) {
            screens = std::make_shared<quorva::RecordingScreenText>(folder, recorder.fingerprintWidth(),
                                                                    recorder.fingerprintHeight());
            recorder.setFrameObserver(std::make_shared<Reading>(screens));
        }
        recorder.start(std::make_unique<CountingSource>(
            platform.makeFrameSource({display, quorva::ContentFilter::Mode::excludingApplications, {}}, width, height),
            offered));
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        run.kept = recorder.stop().frames.size();
        if (screens) {
            screens->recordingStopped();
            run.readingPerSecond = screens->work().cpuSeconds;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // Includes the blinker, which is negligible.
    run.cpuPerSecond = (cpuSeconds(RUSAGE_SELF) - before - run.readingPerSecond) / wall;
    run.readingPerSecond /= wall;
    run.offered = offered.load();
    std::filesystem::remove_all(folder);
    return run;
}

// CPU per second of recording of ffmpeg, or a negative number when it could not run.
double recordWithFfmpeg(const char* display, int width, int height, double seconds)
{
    const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    const std::string command =
        fmt::format("ffmpeg -nostdin -loglevel error -y -f x11grab -framerate 8 -video_size {}x{} -i {} -t {} "
                    "-c:v libx264 -preset ultrafast -f null -",
                    width, height, display, seconds);
    if (std::system(command.c_str()) != 0)
        return -1;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (cpuSeconds(RUSAGE_CHILDREN) - childBefore) / wall;
}

void measure(const char* mode, std::optional<std::chrono::milliseconds> blink, const char* display, double seconds,
             int runs, double goal, bool reading)
{
    std::unique_ptr<Blinker> blinker;
    if (blink)
        blinker = std::make_unique<Blinker>(*blink);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let the window appear
    quorva::X11ScreenPlatform platform;
    const auto content = platform.shareableContent();
    const auto display0 = content.displays.front();
    const int width = static_cast<int>(display0.frame.width);
    const int height = static_cast<int>(display0.frame.height);

    std::vector<double> ours;
    std::vector<double> whileReading;
    std::vector<double> readingItself;
    std::vector<double> theirs;
    std::vector<double> kept;
    std::vector<double> offered;
    for (int i = 0; i < runs; ++i) {
        const QuorvaRun run = recordWithQuorva(platform, display0, seconds);
        ours.push_back(run.cpuPerSecond);
        kept.push_back(static_cast<double>(run.kept));
        offered.push_back(run.offered);
        std::string read;
        if (reading) {
            const QuorvaRun withReading = recordWithQuorva(platform, display0, seconds, true);
            whileReading.push_back(withReading.cpuPerSecond);
            readingItself.push_back(withReading.readingPerSecond);
            read = fmt::format(", with the reading {:.4f} s/s (and {:.4f} s/s reading)", withReading.cpuPerSecond,
                               withReading.readingPerSecond);
        }
        const double ffmpeg = recordWithFfmpeg(display, width, height, seconds);
        if (ffmpeg >= 0)
            theirs.push_back(ffmpeg);
        std::printf("  %s run %d: quorva %.4f s/s (kept %zu of %d frames grabbed)%s, ffmpeg %s\n", mode, i + 1,
                    run.cpuPerSecond, run.kept, run.offered, read.c_str(),
                    ffmpeg >= 0 ? fmt::format("{:.4f} s/s", ffmpeg).c_str() : "not available");
        std::fflush(stdout);
    }
    const double q = median(ours);
    std::printf("%-8s %dx%d 8 fps, %.0f s, median of %d: quorva CPU %.4f s per recorded second "
                "(kept %.0f of %.0f frames grabbed)",
                mode, width, height, seconds, runs, q, median(kept), median(offered));
    if (reading)
        std::printf("; while reading the screens %.4f s (%.3fx without), the reading %.4f s", median(whileReading),
                    median(whileReading) / q, median(readingItself));
    if (theirs.empty()) {
        std::printf("; ffmpeg x11grab + libx264 ultrafast: not available\n");
        return;
    }
    const double f = median(theirs);
    std::printf("; ffmpeg x11grab + libx264 ultrafast %.4f s; ratio %.3f", f, q / f);
    if (reading)
        std::printf(", while reading %.3f", median(whileReading) / f);
    std::printf(" (goal <= %.1f)\n", goal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv); // the reading decodes frames with Qt's plugins
    const char* display = std::getenv("DISPLAY");
    if (!display) {
        std::fprintf(stderr, "Set DISPLAY to the X display to measure (or run under bench/on_bench_desktop.sh).\n");
        return 2;
    }
    bool changing = false;
    bool still = false;
    bool busy = false;
    bool reading = false;
    std::vector<double> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--still") == 0)
            still = true;
        else if (std::strcmp(argv[i], "--changing") == 0)
            changing = true;
        else if (std::strcmp(argv[i], "--busy") == 0)
            busy = true;
        else if (std::strcmp(argv[i], "--reading") == 0)
            reading = true;
        else
            numbers.push_back(std::atof(argv[i]));
    }
    if (!changing && !still && !busy)
        changing = still = true;
    const double seconds = numbers.size() > 0 && numbers[0] > 0 ? numbers[0] : 10;
    const int runs = numbers.size() > 1 && numbers[1] >= 1 ? static_cast<int>(numbers[1]) : 3;
    using std::chrono::milliseconds;
    if (changing)
        measure("changing", milliseconds(250), display, seconds, runs, 0.5, reading);
    if (still)
        measure("still", std::nullopt, display, seconds, runs, 0.1, reading);
    if (busy)
        measure("busy", milliseconds(62), display, seconds, runs, 0.5, reading);
    return 0;
}
