#include "capture/ClickCounter.h"

#include <cmath>

namespace quorva {

std::int64_t ClickCounter::press(MouseButton button, double time, NormalizedPoint location)
{
    const bool continues = button_ == button && time - time_ < interval_ && time >= time_
                           && std::hypot(location.x - location_.x, location.y - location_.y) < kDistance;
    count_ = continues ? count_ + 1 : 1;
    button_ = button;
    time_ = time;
    location_ = location;
    return count_;
}

} // namespace quorva
