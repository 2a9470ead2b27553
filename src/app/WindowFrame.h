#pragma once

// The library window's saved frame: a rectangle in the text form
// "{{x, y}, {width, height}}", origin at the bottom-left corner of the main
// screen (y up), describing the whole window.

#include <optional>
#include <string>
#include <vector>

namespace quorva {

struct FrameRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

std::string frameText(const FrameRect& rect);
// The first four numbers of the text (missing ones are 0).
FrameRect parseFrameText(const std::string& text);

// The saved frame when it is at least 200 × 200 (and the minimum size) and
// some screen's visible frame overlaps it by at least 200 × 120, fitted into
// the first such screen (fitFrame): a window manager here does not keep a
// window on its screen, so a frame saved with its decorations above the top
// or taller than the screen would come back cut.
std::optional<FrameRect> restorableFrame(const std::optional<std::string>& saved, double minWidth, double minHeight,
                                         const std::vector<FrameRect>& visibleScreens);

// The rectangle shrunk to at most the screen's size and moved onto it, keeping
// as much of its position as fits.
FrameRect fitFrame(const FrameRect& rect, const FrameRect& screen);

// Between top-left (y down) and bottom-left (y up) coordinates of a main
// screen `mainHeight` high; the conversion is its own inverse.
FrameRect flipVertically(const FrameRect& rect, double mainHeight);

} // namespace quorva
