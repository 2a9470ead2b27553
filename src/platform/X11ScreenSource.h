#pragma once

#include "platform/FrameSource.h"
#include "platform/ScreenContent.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quorva {

class X11CaptureConnection;

// Screen frames of one X display, eight a second, on a thread of its own
// ("app.quorva.capture.samples"). A display without excluded windows on it is
// grabbed whole through MIT-SHM (plain GetImage without the extension);
// otherwise, and for one application's windows, the chosen top-level windows
// are painted from their off-screen pixmaps (XComposite) over black, bottom
// to top. Frames are scaled to the capture size when it differs.
class X11ScreenSource final : public FrameSource {
public:
    static constexpr double kFrameInterval = 1.0 / 8;
    // Two seconds of failed grabs end the stream.
    static constexpr int kFailuresBeforeGivingUp = 16;

    X11ScreenSource(std::optional<std::string> displayName, ContentFilter filter, int width, int height);
    ~X11ScreenSource() override;

    void start(FrameHandler onFrame, StopHandler onStop) override;
    void stop() override;

    // One frame now (used by start to prove capture works, and by the loop).
    std::optional<BgraImage> grab();

private:
    struct Shm;
    void run();
    std::optional<BgraImage> grabWhole();
    std::optional<BgraImage> grabComposited(bool onlyIncluded);
    bool excludedWindowShows();
    BgraImage toCaptureSize(BgraImage image) const;

    std::optional<std::string> displayName_;
    ContentFilter filter_;
    int width_;
    int height_;
    std::unique_ptr<X11CaptureConnection> connection_;
    std::unique_ptr<Shm> shm_;
    bool composite_ = false;

    FrameHandler onFrame_;
    StopHandler onStop_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

// Screen recording on an X display (see ScreenCapturePlatform).
class X11ScreenPlatform final : public ScreenCapturePlatform {
public:
    explicit X11ScreenPlatform(std::optional<std::string> displayName = std::nullopt);
    ~X11ScreenPlatform() override;

    ShareableContent shareableContent() override;
    std::optional<std::uint32_t> displayUnderPointer() override;
    void activate(const ShareableApplication& application) override;
    std::unique_ptr<FrameSource> makeFrameSource(const ContentFilter& filter, int width, int height) override;

private:
    X11CaptureConnection& connection(); // throws CaptureError

    std::optional<std::string> displayName_;
    std::unique_ptr<X11CaptureConnection> connection_;
};

} // namespace quorva
