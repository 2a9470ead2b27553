#pragma once

#include "ondevice/ResumableDownload.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quorva {

// The maker's model list, "models.json".
struct ModelManifest {
    struct Entry {
        std::string id;
        std::string folder;  // top-level folder of the archive, and the installed folder
        std::string version; // its first 12 characters name the part file
        std::string url;     // absolute https address of the archive
        std::int64_t size = 0;
        std::string sha256;
        friend bool operator==(const Entry&, const Entry&) = default;

        // "." + folder + "-" + version[0..12] + ".tar.part"
        std::string partFileName() const;
    };
    std::int64_t schemaVersion = 0;
    std::map<std::string, Entry> models;

    // Throws DecodingError for a malformed list.
    static ModelManifest decode(const nlohmann::json& json);
};

// Fraction of a model download, 0 to 1; may be called on any thread.
using FractionProgress = std::function<void(double)>;

// A name from the remote list may become one path component only: not empty,
// no "/", no "\0", no leading dot (which also rules out "." and "..").
bool isSafePathComponent(const std::string& name);

// The list's address and the transfers' surroundings. The address is a
// setting so that tests serve the list from 127.0.0.1.
class ModelCatalog {
public:
    static constexpr const char* defaultManifestAddress = "https://downloads.quorva.app/application/models.json";

    explicit ModelCatalog(std::string manifestAddress = defaultManifestAddress, DownloadEnvironment environment = {});

    const std::string& manifestAddress() const { return manifestAddress_; }
    const DownloadEnvironment& environment() const { return environment_; }

    // Throws NetworkError, ModelDownloadError::cdnUnavailable or DecodingError.
    ModelManifest fetchManifest() const;
    // The entry for `id`, or nothing when the list can't be had or lacks it
    // (then the stores use the public model hub). Never throws.
    std::optional<ModelManifest::Entry> fetchCDNEntry(const std::string& id) const;
    // Downloads, verifies and unpacks `entry` into `destination`; returns
    // destination / entry.folder.
    std::filesystem::path installModelArchive(const ModelManifest::Entry& entry,
                                              const std::filesystem::path& destination,
                                              const FractionProgress& progress) const;

    // Free bytes at a folder; nothing when they can't be read. Tests override it.
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> availableCapacity;

private:
    std::string manifestAddress_;
    DownloadEnvironment environment_;
};

// SHA-256 of a file's bytes as 64 lower-case hexadecimal digits.
std::string sha256OfFile(const std::filesystem::path& file);

// Extracts a tar archive into `folder` with libarchive. Only folders and
// regular files are written, each strictly inside `folder`; an entry with an
// absolute path, a ".." part, or a link of any kind fails the whole unpack
// with ModelDownloadError::unpackFailed.
void unpackArchive(const std::filesystem::path& archive, const std::filesystem::path& folder);

} // namespace quorva
