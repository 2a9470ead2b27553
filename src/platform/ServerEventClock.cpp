#include "platform/ServerEventClock.h"

#include <algorithm>

namespace quorva {

double ServerEventClock::uptimeOf(std::uint32_t serverMillis, double readAt)
{
    if (lastServerMillis_) {
        // Unsigned difference: right across the wrap of the 32-bit stamp. A
        // stamp older than the last one (an event the server sent out of
        // order) counts back.
        const auto ahead = static_cast<std::int32_t>(serverMillis - *lastServerMillis_);
        serverSeconds_ += ahead / 1000.0;
    } else {
        serverSeconds_ = serverMillis / 1000.0;
    }
    lastServerMillis_ = serverMillis;
    const double offset = readAt - serverSeconds_;
    if (!offset_ || offset < *offset_)
        offset_ = offset;
    const double stamped = std::min(serverSeconds_ + *offset_, readAt);
    last_ = std::max(last_, stamped);
    return last_;
}

} // namespace quorva
