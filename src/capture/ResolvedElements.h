#pragma once

#include "model/UIElementInfo.h"

#include <cstddef>
#include <map>
#include <mutex>

namespace quorva {

// Element look-up results by event index: written by the look-up jobs, read
// once when the tracker stops.
class ResolvedElements {
public:
    void store(std::size_t index, UIElementInfo info)
    {
        std::lock_guard lock(mutex_);
        elements_[index] = std::move(info);
    }

    std::map<std::size_t, UIElementInfo> snapshot() const
    {
        std::lock_guard lock(mutex_);
        return elements_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::size_t, UIElementInfo> elements_;
};

} // namespace quorva
