#pragma once

// The pin list the interface reads, kept on the main thread over the pin
// storage. Every change goes through the storage and is followed by a reload,
// so the list always mirrors what is stored. Calls are made on the main
// thread and complete before they return, so two adds can never overlap and
// store one pin twice, and a removal always sees the loaded list.

#include "pins/GuidePinRepository.h"
#include "pins/PinStorageError.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorva {

class PinStore : public QObject {
    Q_OBJECT
public:
    struct AddResult {
        enum class Kind { added, alreadyPinned };
        Kind kind;
        GuidePin pin; // the new pin, or the refreshed stored one
    };

    explicit PinStore(std::shared_ptr<GuidePinRepository> repository, std::function<Date()> clock = {},
                      QObject* parent = nullptr);

    // Sorted by creation, oldest first.
    const std::vector<GuidePin>& localPins() const { return localPins_; }
    bool isLoaded() const { return isLoaded_; }
    // Why changes are refused (read-only pins file), when they are.
    std::optional<std::string> readOnlyReason() const { return repository_->readOnlyReason(); }
    // The stored list found damaged when it was read, if it was.
    std::optional<GuidePinRepository::DamagedFile> damagedFile() const { return repository_->damagedFile(); }

    // Throws PinStorageError.
    void load();
    // The loaded pins of these guides (recording ids), in list order; empty before the first load.
    std::vector<GuidePin> pins(const std::set<Uuid>& sessionIDs) const;
    // Each guide's place (application name or page domain) once, in pin order.
    std::vector<std::string> pinnedPlaces(const std::set<Uuid>& sessionIDs) const;
    // How many loaded pins each of these guides has (guides without pins are left out).
    std::map<Uuid, int> pinCounts(const std::set<Uuid>& sessionIDs) const;

    // Refreshes a stored pin with the same duplicate key or stores the new one.
    // Throws PinStorageError.
    AddResult add(const GuidePin& pin);
    // Throws PinStorageError. Loads first when the list was never loaded.
    void remove(const Uuid& id);
    void removePins(const std::set<Uuid>& sessionIDs);

    // Runs after every successful change, once the list is reloaded.
    void setOnChange(std::function<void()> callback) { onChange_ = std::move(callback); }

    // guide id | scope:pattern | element identity key
    static std::string duplicateKey(const GuidePin& pin);

signals:
    // The list or the loaded flag changed.
    void changed();

private:
    void ensureLoaded();

    std::shared_ptr<GuidePinRepository> repository_;
    std::function<Date()> clock_;
    std::function<void()> onChange_;
    std::vector<GuidePin> localPins_;
    bool isLoaded_ = false;
};

} // namespace quorva
