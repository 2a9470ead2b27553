#pragma once

// Stand-ins for the windowing system, the microphone and the input tracker,
// so that recording is tested without a display or a sound server.

#include "capture/InputTracking.h"
#include "platform/AudioSource.h"
#include "platform/FrameSource.h"
#include "platform/ScreenContent.h"
#include "platform/UptimeClock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorva::test {

// A picture of one colour, optionally with a filled rectangle of another.
inline BgraImage solidImage(int width, int height, std::uint8_t grey)
{
    BgraImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, grey);
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;
    return image;
}

inline BgraImage withBox(BgraImage image, int x, int y, int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    for (int row = y; row < y + h && row < image.height; ++row)
        for (int col = x; col < x + w && col < image.width; ++col) {
            std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(row) * image.width + col) * 4;
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return image;
}

class FakeClock final : public UptimeClock {
public:
    explicit FakeClock(double start = 1000) : now_(start) {}
    double now() const override { return now_.load(); }
    void set(double value) { now_ = value; }
    void advance(double seconds) { now_ = now_.load() + seconds; }

private:
    std::atomic<double> now_;
};

// The shared state of a fake capture stream; the test drives it directly.
struct FakeStream {
    FrameSource::FrameHandler onFrame;
    FrameSource::StopHandler onStop;
    std::optional<std::string> failStartWith;
    bool started = false;
    bool stopped = false;

    void deliver(BgraImage image, double hostTime)
    {
        if (onFrame && !stopped)
            onFrame(CapturedFrame{std::move(image), hostTime});
    }
    void stopOnItsOwn(const std::string& description)
    {
        if (onStop)
            onStop(description);
    }
};

class FakeFrameSource final : public FrameSource {
public:
    explicit FakeFrameSource(std::shared_ptr<FakeStream> stream) : stream_(std::move(stream)) {}
    void start(FrameHandler onFrame, StopHandler onStop) override
    {
        if (stream_->failStartWith)
            throw CaptureError(*stream_->failStartWith);
        stream_->onFrame = std::move(onFrame);
        stream_->onStop = std::move(onStop);
        stream_->started = true;
    }
    void stop() override
    {
        stream_->stopped = true;
        stream_->onFrame = nullptr;
        stream_->onStop = nullptr;
    }

private:
    std::shared_ptr<FakeStream> stream_;
};

class FakeScreenPlatform final : public ScreenCapturePlatform {
public:
    ShareableContent content;
    std::optional<std::uint32_t> underPointer;
    std::optional<std::string> failContentWith;
    std::shared_ptr<FakeStream> stream = std::make_shared<FakeStream>();
    std::vector<ContentFilter> filters;
    std::vector<std::pair<int, int>> sizes;
    std::vector<ShareableApplication> activated;

    ShareableContent shareableContent() override
    {
        if (failContentWith)
            throw CaptureError(*failContentWith);
        return content;
    }
    std::optional<std::uint32_t> displayUnderPointer() override { return underPointer; }
    void activate(const ShareableApplication& application) override { activated.push_back(application); }
    std::unique_ptr<FrameSource> makeFrameSource(const ContentFilter& filter, int width, int height) override
    {
        filters.push_back(filter);
        sizes.emplace_back(width, height);
        return std::make_unique<FakeFrameSource>(stream);
    }
};

// A microphone whose buffers the test hands over.
struct FakeMicrophone {
    AudioFormat format{48000, 2};
    std::optional<std::string> failStartWith;
    AudioSource::BufferHandler onBuffer;
    bool stopped = false;

    void deliver(std::size_t frames, std::optional<double> hostTime, float value = 0.25f)
    {
        std::vector<float> samples(frames * static_cast<std::size_t>(format.channels), value);
        if (onBuffer)
            onBuffer(AudioBuffer{samples.data(), frames, format.channels, hostTime});
    }
};

class FakeAudioSource final : public AudioSource {
public:
    explicit FakeAudioSource(std::shared_ptr<FakeMicrophone> mic) : mic_(std::move(mic)) {}
    AudioFormat inputFormat() override { return mic_->format; }
    void start(BufferHandler onBuffer) override
    {
        if (mic_->failStartWith)
            throw AudioError(*mic_->failStartWith);
        mic_->onBuffer = std::move(onBuffer);
    }
    void stop() override
    {
        mic_->stopped = true;
        mic_->onBuffer = nullptr;
    }

private:
    std::shared_ptr<FakeMicrophone> mic_;
};

// An input tracker that answers scripted events.
struct FakeTrackerScript {
    bool capturesKeyboard = true;
    std::vector<TimelineEvent> events;
    std::vector<TypingToConfirm> toConfirm;
    std::optional<CaptureEvidence> evidence;
    std::vector<InputTrackingOptions> made;
    int starts = 0;
    int stops = 0;
    // Runs inside stop(), before it answers (a stop that takes its time).
    std::function<void()> duringStop;
};

class FakeInputTracker final : public InputTracking {
public:
    explicit FakeInputTracker(std::shared_ptr<FakeTrackerScript> script) : script_(std::move(script)) {}
    void start() override { ++script_->starts; }
    std::vector<TimelineEvent> stop() override
    {
        ++script_->stops;
        if (script_->duringStop)
            script_->duringStop();
        return script_->events;
    }
    bool capturesKeyboard() const override { return script_->capturesKeyboard; }
    // The scripted events as recorded so far (typed text as typed).
    std::vector<TimelineEvent> eventsSoFar() override { return script_->events; }
    std::vector<TypingToConfirm> typingToConfirm() override { return script_->toConfirm; }
    std::optional<CaptureEvidence> evidence() override { return script_->evidence; }

private:
    std::shared_ptr<FakeTrackerScript> script_;
};

} // namespace quorva::test
