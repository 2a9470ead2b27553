#include "platform/MappedPopups.h"

#include <algorithm>

namespace quorva {

namespace {
// Windows remembered at most: a session that creates windows without end
// must not grow this without end (unknown windows are asked for again).
constexpr std::size_t kMostKnown = 4096;
} // namespace

void MappedPopups::placed(std::uint32_t window, const Box& box, bool popup)
{
    if (known_.size() >= kMostKnown && !known_.count(window)) {
        // Forget those not shown: a shown one's box is asked for again anyway.
        std::erase_if(known_, [&](const auto& entry) {
            return std::find(shown_.begin(), shown_.end(), entry.first) == shown_.end();
        });
    }
    Window& w = known_[window];
    w.box = box;
    w.popup = popup;
}

void MappedPopups::mapped(std::uint32_t window, bool popup, std::optional<Box> box)
{
    Window& w = known_[window];
    w.popup = popup;
    if (box)
        w.box = box;
    std::erase(shown_, window);
    if (popup)
        shown_.push_back(window);
}

void MappedPopups::unmapped(std::uint32_t window)
{
    std::erase(shown_, window);
}

void MappedPopups::destroyed(std::uint32_t window)
{
    std::erase(shown_, window);
    known_.erase(window);
}

bool MappedPopups::needsBox(std::uint32_t window) const
{
    const auto found = known_.find(window);
    return found == known_.end() || !found->second.box;
}

std::uint32_t MappedPopups::at(double x, double y) const
{
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
        const auto found = known_.find(*it);
        if (found != known_.end() && found->second.box && found->second.box->contains(x, y))
            return *it;
    }
    return 0;
}

} // namespace quorva
