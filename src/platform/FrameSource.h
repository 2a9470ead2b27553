#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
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

// Pixels of a frame held elsewhere: 4 bytes a pixel in memory order blue,
// green, red and a fourth byte of any value (alpha or padding).
struct FramePixels {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;

    bool isValid() const { return data && width > 0 && height > 0 && bytesPerRow >= width * 4; }
};

// One complete screen frame at the capture size.
struct CapturedFrame {
    CapturedFrame() = default;
    CapturedFrame(BgraImage picture, double grabbedAt) : image(std::move(picture)), hostTime(grabbedAt) {}
    CapturedFrame(const FramePixels& pixels, double grabbedAt) : hostTime(grabbedAt), borrowed(pixels) {}

    BgraImage image;
    double hostTime = 0; // CLOCK_MONOTONIC seconds when the frame was grabbed
    // Set when the pixels stay in the source's own buffer (a grab's
    // shared-memory segment) and are valid only until the frame handler
    // returns; `image` is empty then. A handler that keeps the frame takes it.
    std::optional<FramePixels> borrowed;

    // The pixels, wherever they are.
    FramePixels pixels() const
    {
        if (borrowed)
            return *borrowed;
        return {image.pixels.data(), image.width, image.height, image.bytesPerRow()};
    }
    bool isValid() const { return borrowed ? borrowed->isValid() : image.isValid(); }

    // The frame as a picture of its own (opaque alpha), copied out of the
    // source's buffer when it is borrowed; an empty image when invalid.
    BgraImage takeImage();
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
