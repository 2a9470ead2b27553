#pragma once

// "pins.json" in the pins folder: the schema number, the pins and a marker
// per deleted pin. Read once, kept in memory, rewritten whole and atomically
// after every change. A broken file is moved aside under a new name; a file
// of a newer schema, or one that exists but can't be read or moved aside,
// makes the repository read-only so that it is never written over.

#include "pins/GuidePinRepository.h"
#include "pins/PinStorageError.h"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace quorva {

struct PinsFileContents {
    std::int64_t schemaVersion = GuidePin::kCurrentSchemaVersion;
    std::vector<GuidePin> pins;
    std::map<std::string, Date> deleted; // upper-case pin id -> when removed
    friend bool operator==(const PinsFileContents&, const PinsFileContents&) = default;
};

// The file's text: pretty printed, keys sorted, "/" not escaped.
std::string encodePinsFile(const PinsFileContents& contents);
// Throws DecodingError.
PinsFileContents decodePinsFile(std::string_view bytes);

class LocalGuidePinRepository : public GuidePinRepository {
public:
    // Application data folder + "Quorva/Pins" (the temporary folder when there is none).
    static std::filesystem::path defaultFolder();

    explicit LocalGuidePinRepository(std::filesystem::path folder, std::function<Date()> clock = {});

    std::vector<GuidePin> allPins() override;
    void save(const GuidePin& pin) override;
    void remove(const Uuid& id) override;
    std::optional<std::string> readOnlyReason() override;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path file() const { return folder_ / "pins.json"; }
    std::optional<std::filesystem::path> setAsideFile();
    std::optional<DamagedFile> damagedFile() override;

    // "pins.corrupt-2025-03-09T14-05-00Z.json" for that moment.
    static std::string setAsideName(Date date);

private:
    const PinsFileContents& load();
    void write(const PinsFileContents& contents);
    std::optional<std::filesystem::path> setAside();
    void checkWritable() const;

    std::filesystem::path folder_;
    std::function<Date()> clock_;
    std::mutex mutex_;
    std::optional<PinsFileContents> cache_;
    std::optional<PinStorageError> refusal_;
    std::optional<std::filesystem::path> setAsideFile_;
    bool damaged_ = false;
};

} // namespace quorva
