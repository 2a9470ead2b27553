#include "platform/ScreenContent.h"

#include <algorithm>

namespace quorva {

ScreenRect ScreenRect::intersected(const ScreenRect& other) const
{
    const double left = std::max(x, other.x);
    const double top = std::max(y, other.y);
    const double right = std::min(x + width, other.x + other.width);
    const double bottom = std::min(y + height, other.y + other.height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

} // namespace quorva
