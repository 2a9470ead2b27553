#pragma once

#include "capture/CaptureEvidence.h"
#include "model/UIElementInfo.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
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

    void forget(std::size_t index)
    {
        std::lock_guard lock(mutex_);
        elements_.erase(index);
        identities_.erase(index);
    }

    std::optional<UIElementInfo> element(std::size_t index) const
    {
        std::lock_guard lock(mutex_);
        if (auto it = elements_.find(index); it != elements_.end())
            return it->second;
        return std::nullopt;
    }

    std::optional<std::string> source(std::size_t index) const
    {
        std::lock_guard lock(mutex_);
        if (auto it = sources_.find(index); it != sources_.end())
            return it->second;
        return std::nullopt;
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

    // What names the element a look-up found among all applications'
    // elements (see AccessibleElement::identity), when known.
    void storeIdentity(std::size_t index, std::string identity)
    {
        std::lock_guard lock(mutex_);
        identities_[index] = std::move(identity);
    }
    std::optional<std::string> identity(std::size_t index) const
    {
        std::lock_guard lock(mutex_);
        if (auto it = identities_.find(index); it != identities_.end())
            return it->second;
        return std::nullopt;
    }

    // What a look-up found under a resting pointer, and the X window there
    // then (0 when unknown), by rest number.
    using Rest = RestRead;
    void storeRest(std::size_t rest, Rest found)
    {
        std::lock_guard lock(mutex_);
        rests_[rest] = std::move(found);
    }
    std::optional<Rest> rest(std::size_t rest) const
    {
        std::lock_guard lock(mutex_);
        if (auto it = rests_.find(rest); it != rests_.end())
            return it->second;
        return std::nullopt;
    }

    // When a look-up had its answer, on the recording clock.
    void storeReadTime(std::size_t index, double time)
    {
        std::lock_guard lock(mutex_);
        readTimes_[index] = time;
    }
    std::optional<double> readTime(std::size_t index) const
    {
        std::lock_guard lock(mutex_);
        if (auto it = readTimes_.find(index); it != readTimes_.end())
            return it->second;
        return std::nullopt;
    }

    // Everything stored, for the evidence of the stop.
    std::map<std::size_t, std::string> identities() const
    {
        std::lock_guard lock(mutex_);
        return identities_;
    }
    std::map<std::size_t, Rest> rests() const
    {
        std::lock_guard lock(mutex_);
        return rests_;
    }
    std::map<std::size_t, double> readTimes() const
    {
        std::lock_guard lock(mutex_);
        return readTimes_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::size_t, double> readTimes_;
    std::map<std::size_t, Rest> rests_;
    std::map<std::size_t, UIElementInfo> elements_;
    std::map<std::size_t, std::string> sources_;
    std::map<std::size_t, std::string> identities_;
};

} // namespace quorva
