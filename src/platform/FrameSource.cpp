#include "platform/FrameSource.h"

#include <bit>
#include <cstring>

namespace quorva {

namespace {
// The fourth byte of a pixel read as one 32-bit word, set.
constexpr std::uint32_t kOpaque = std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;
} // namespace

BgraImage CapturedFrame::takeImage()
{
    if (!borrowed)
        return isValid() ? std::move(image) : BgraImage{};
    const FramePixels from = *borrowed;
    borrowed.reset();
    if (!from.isValid())
        return {};
    BgraImage out;
    out.width = from.width;
    out.height = from.height;
    out.pixels.resize(static_cast<std::size_t>(from.width) * from.height * 4);
    // One pass: copy each pixel and make its fourth byte opaque alpha.
    for (int y = 0; y < from.height; ++y) {
        const std::uint8_t* source = from.data + static_cast<std::size_t>(y) * from.bytesPerRow;
        std::uint8_t* target = out.pixels.data() + static_cast<std::size_t>(y) * out.bytesPerRow();
        for (int x = 0; x < from.width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, source + static_cast<std::size_t>(x) * 4, 4);
            pixel |= kOpaque;
            std::memcpy(target + static_cast<std::size_t>(x) * 4, &pixel, 4);
        }
    }
    return out;
}

} // namespace quorva
