// Capture cost at eight frames a second on the X display in $DISPLAY:
// CPU time per second of recording and frames kept versus offered, beside
// ffmpeg's x11grab capturing the same display for the same time.
//
//   Xvfb :42 -screen 0 1920x1080x24 -nolisten tcp &
//   DISPLAY=:42 build/bench/capture_cost [seconds]

#include "capture/ScreenRecorder.h"
#include "platform/UptimeClock.h"
#include "platform/X11ScreenSource.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <sys/resource.h>
#include <thread>
#include <xcb/xcb.h>

namespace {

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// A window that changes colour four times a second, so that some frames change.
class Blinker {
public:
    Blinker()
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
                std::uint32_t colour = (n % 2) ? 0xF0F0F0 : 0x3060C0;
                xcb_change_window_attributes(c_, w_, XCB_CW_BACK_PIXEL, &colour);
                xcb_clear_area(c_, 0, w_, 0, 0, 0, 0);
                xcb_flush(c_);
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        });
    }
    ~Blinker()
    {
        stop_ = true;
        thread_.join();
        xcb_disconnect(c_);
    }

private:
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

} // namespace

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    if (!display) {
        std::fprintf(stderr, "Set DISPLAY to the X display to measure.\n");
        return 2;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const auto folder = std::filesystem::temp_directory_path() / fmt::format("quorva-bench-{}", ::getpid());
    std::filesystem::create_directories(folder / "frames");

    Blinker blinker;
    quorva::X11ScreenPlatform platform;
    const auto content = platform.shareableContent();
    const auto display0 = content.displays.front();
    const int width = static_cast<int>(display0.frame.width);
    const int height = static_cast<int>(display0.frame.height);

    std::atomic<int> offered{0};
    const double before = cpuSeconds(RUSAGE_SELF);
    const auto wallStart = std::chrono::steady_clock::now();
    {
        quorva::ScreenRecorder recorder(folder / "frames", width, height, quorva::hostUptimeSeconds());
        recorder.start(std::make_unique<CountingSource>(
            platform.makeFrameSource({display0, quorva::ContentFilter::Mode::excludingApplications, {}}, width, height),
            offered));
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const auto output = recorder.stop();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double cpu = cpuSeconds(RUSAGE_SELF) - before; // includes the blinker, which is negligible
        std::printf("quorva  %dx%d  %.1f s: CPU %.3f s per second of recording; frames kept %zu of %d offered\n",
                    width, height, wall, cpu / wall, output.frames.size(), offered.load());
    }
    std::filesystem::remove_all(folder);

    const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
    const auto ffStart = std::chrono::steady_clock::now();
    const std::string command = fmt::format(
        "ffmpeg -loglevel error -y -f x11grab -framerate 8 -video_size {}x{} -i {} -t {} -c:v mjpeg -q:v 3 -f null -",
        width, height, display, seconds);
    if (std::system(command.c_str()) != 0) {
        std::printf("ffmpeg x11grab: not available\n");
        return 0;
    }
    const double ffWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - ffStart).count();
    std::printf("ffmpeg  x11grab 8 fps to JPEG  %.1f s: CPU %.3f s per second of recording\n", ffWall,
                (cpuSeconds(RUSAGE_CHILDREN) - childBefore) / ffWall);
    return 0;
}
