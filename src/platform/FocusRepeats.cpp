#include "platform/FocusRepeats.h"

#include <cmath>

namespace quorva {

bool FocusRepeats::repeats(const std::string& object, double arrival)
{
    // Measured from the change first told, so that a stream of gains by one
    // object is told again now and then.
    if (told_ && object == object_ && std::abs(arrival - arrival_) <= kSameChange)
        return true;
    told_ = true;
    object_ = object;
    arrival_ = arrival;
    return false;
}

} // namespace quorva
