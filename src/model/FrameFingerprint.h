#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quorva {

// Small grey pictures of frames, used to tell whether the screen changed.
// Capture makes one per kept frame ("fingerprints.bin"); generation compares
// them. Both go through this one deterministic scaler and grey formula.
namespace fingerprint {

inline constexpr int kWidth = 160;

// Rows of a fingerprint for a capture size: max(1, round(height * 160 / max(width, 1))),
// halves away from zero (1920 x 1080 gives 90, 3024 x 1964 gives 104).
int heightFor(std::int64_t captureWidth, std::int64_t captureHeight);

// Scales a BGRA picture (4 bytes a pixel, blue first) to width x height with
// an area average per channel, then turns each pixel grey:
// (29 * blue + 150 * green + 77 * red) >> 8. The fourth byte of a pixel is
// not read into the result (a screen grab's padding will do). Nothing for an
// empty input or size. Sizes that divide into whole blocks take an exact
// integer path; every size gives the same bytes as it always has.
std::optional<std::vector<std::uint8_t>> make(const std::uint8_t* bgra, int pixelWidth, int pixelHeight,
                                              int bytesPerRow, int width, int height);

// Area-average scaling of a 4-channel 8-bit picture to width x height (no grey step).
std::vector<std::uint8_t> scaleBgra(const std::uint8_t* bgra, int pixelWidth, int pixelHeight, int bytesPerRow,
                                    int width, int height);

// Where each of `outputs` pixels scaled from `pixels` starts and ends, with
// the covered share of each source pixel it spans (the weights of the scaler).
struct Span {
    int start = 0;
    int end = 0;
    std::vector<double> weights;
};
std::vector<Span> spans(int pixels, int outputs);

// True when the lengths differ; false when both are empty; otherwise true
// when some byte differs by more than `threshold`.
bool differ(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int threshold);

// The capture's threshold: a change of 4 grey levels in one pixel counts.
inline constexpr int kChangeThreshold = 3;

} // namespace fingerprint
} // namespace quorva
