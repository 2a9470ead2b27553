#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorva {

// A picture of 4 bytes a pixel in memory order blue, green, red, alpha,
// rows packed without padding.
struct BgraImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes

    int bytesPerRow() const { return width * 4; }
    bool isValid() const
    {
        return width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * height * 4;
    }
};

// One complete screen frame at the capture size.
struct CapturedFrame {
    BgraImage image;
    double hostTime = 0; // CLOCK_MONOTONIC seconds when the frame was grabbed
};

// A failure of screen capture; the description is the user's sentence.
class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Delivers the frames of a screen-capture stream, at most eight a second, on
// a thread of its own.
class FrameSource {
public:
    using FrameHandler = std::function<void(CapturedFrame&&)>;
    // Called once, from the source's thread, when the stream stops on its own.
    using StopHandler = std::function<void(const std::string& description)>;

    virtual ~FrameSource() = default;

    // Starts the stream; returns once it runs. Throws CaptureError.
    virtual void start(FrameHandler onFrame, StopHandler onStop) = 0;

    // Stops the stream. When it returns, no handler runs and none will.
    // Never throws; calling it twice is harmless.
    virtual void stop() = 0;
};

} // namespace quorva
