#pragma once

// Writes looping animated GIF files with giflib. Each frame gets its own
// palette of up to 256 colours, chosen by a median-cut quantiser over the
// frame's colours.

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quorva {

// One frame reduced to a palette: `indices` holds width × height palette
// positions, row by row.
struct QuantizedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> palette; // 0xRRGGBB, at most 256 entries
    std::vector<std::uint8_t> indices;
    int transparentIndex = -1;          // pixels left as the frame before shows them
};

// Median cut over the picture's colours (5 bits per channel), each pixel
// mapped to its nearest palette colour. A picture with 256 colours or fewer
// keeps them exactly.
// With `keep` (one flag per pixel), only flagged pixels count and get
// colours; the others take a transparent index of their own.
QuantizedFrame quantizeFrame(const QImage& image, int maxColors = 256, const std::vector<std::uint8_t>* keep = nullptr);

class GifWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GifWriter {
public:
    // Creates the file (replacing it) with the given screen size and a loop
    // that repeats forever. Throws GifWriteError.
    GifWriter(const std::filesystem::path& file, int width, int height);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Adds a frame shown for `delaySeconds`. Only the rectangle that changed
    // since the previous frame is stored, with unchanged pixels inside it
    // transparent, so still parts of a screen cost nearly nothing. Delays are
    // kept on a running total in hundredths of a second, so rounding never
    // drifts. Throws.
    void add(const QImage& image, double delaySeconds);
    // A frame (or part of one at left, top) as it is.
    void add(const QuantizedFrame& frame, double delaySeconds, int left = 0, int top = 0);
    // Writes the trailer and closes the file. Throws GifWriteError.
    void finish();

private:
    struct File;
    std::unique_ptr<File> file_;
    int width_;
    int height_;
    QImage previous_;
    double elapsed_ = 0;
    long writtenCentiseconds_ = 0;
};

} // namespace quorva
