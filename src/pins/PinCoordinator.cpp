#include "pins/PinCoordinator.h"

namespace quorva {

void PinCoordinator::start(const std::optional<std::string>&)
{
    if (phase_ != Phase::idle)
        return;
    if (showAlert_)
        showAlert_("Pin a Guide isn't available yet",
                   "Pinning a guide to a page or an application isn't part of this version of Quorva yet.");
}

} // namespace quorva
