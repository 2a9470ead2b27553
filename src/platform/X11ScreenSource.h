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
// grabbed whole through MIT-SHM (plain GetImage without the extension) and
// handed over where it lies, in the shared-memory segment (borrowed, see
// CapturedFrame); otherwise, and for one application's windows, the chosen
// top-level windows are painted from their off-screen pixmaps (XComposite)
// over black, bottom to top. Frames are scaled to the capture size when it
// differs.
//
// With the DAMAGE extension, a whole-display grab is skipped while nothing on
// the recorded display has been drawn since the last one: that frame would be
// the same picture again, which the recorder drops anyway. A grab is still
// made at least every `kRefreshInterval`, in case a driver draws without
// reporting it.
class X11ScreenSource final : public FrameSource {
public:
    static constexpr double kFrameInterval = 1.0 / 8;
    // Two seconds of failed grabs end the stream.
    static constexpr int kFailuresBeforeGivingUp = 16;
    // The longest time without a grab while the display reports no drawing.
    static constexpr double kRefreshInterval = 1.0;

    X11ScreenSource(std::optional<std::string> displayName, ContentFilter filter, int width, int height,
                    double refreshInterval = kRefreshInterval);
    ~X11ScreenSource() override;

    void start(FrameHandler onFrame, StopHandler onStop) override;
    void stop() override;

    // One frame now, as a picture of its own (used by start to prove capture works).
    std::optional<BgraImage> grab();

    // Frames the loop has grabbed, and grabs it skipped because nothing was drawn.
    int grabs() const { return grabs_.load(); }
    int skips() const { return skips_.load(); }
    // Whether drawing on the display is watched (the DAMAGE extension is there).
    bool watchesDrawing() const { return damage_ != 0; }

private:
    struct Shm;
    void run();
    // One frame now; its pixels may be borrowed from the shared-memory segment.
    std::optional<CapturedFrame> grabFrame(double hostTime);
    std::optional<CapturedFrame> grabWhole(double hostTime);
    std::optional<BgraImage> grabComposited(bool onlyIncluded);
    bool excludedWindowShows();
    BgraImage toCaptureSize(const FramePixels& pixels) const;
    void watchDrawing();
    // Reads the drawing reports that have come in; true when one touches the
    // recorded display. Makes a round trip first, so that everything drawn
    // before now has been reported.
    bool drawnSinceLastLook();

    std::optional<std::string> displayName_;
    ContentFilter filter_;
    int width_;
    int height_;
    double refreshInterval_;
    std::unique_ptr<X11CaptureConnection> connection_;
    std::unique_ptr<Shm> shm_;
    bool composite_ = false;
    std::uint32_t damage_ = 0;        // the DAMAGE object on the root window, 0 without one
    std::uint8_t damageNotify_ = 0;   // the event code of its reports
    bool lastGrabWasWhole_ = false;   // the last frame was a whole-display grab that succeeded
    double lastGrabTime_ = 0;         // host uptime of that grab
    std::atomic<int> grabs_{0};
    std::atomic<int> skips_{0};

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
