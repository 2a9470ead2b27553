#pragma once

#include "pins/GuidePin.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// Where pins are kept. Calls are applied one at a time; each may be made from
// any thread.
class GuidePinRepository {
public:
    virtual ~GuidePinRepository() = default;
    // The stored pins, in stored order.
    virtual std::vector<GuidePin> allPins() = 0;
    // Stores one pin (replacing the stored pin with its id); throws PinStorageError.
    virtual void save(const GuidePin& pin) = 0;
    // Removes the pin with this id; throws PinStorageError.
    virtual void remove(const Uuid& id) = 0;
    // Why changes are refused, when they are: the storage's failure text.
    virtual std::optional<std::string> readOnlyReason() = 0;

    // A stored list found damaged when it was read: the file and, when it
    // could be moved aside, where it went.
    struct DamagedFile {
        std::filesystem::path file;
        std::optional<std::filesystem::path> copy;
    };
    virtual std::optional<DamagedFile> damagedFile() { return std::nullopt; }
};

} // namespace quorva
