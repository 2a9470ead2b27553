#pragma once

#include "model/UIElementInfo.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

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

    // How the element of an event was found (or why none was).
    void storeSource(std::size_t index, std::string source)
    {
        std::lock_guard lock(mutex_);
        sources_[index] = std::move(source);
    }

    std::map<std::size_t, std::string> sources() const
    {
        std::lock_guard lock(mutex_);
        return sources_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::size_t, UIElementInfo> elements_;
    std::map<std::size_t, std::string> sources_;
};

} // namespace quorva
