#pragma once

#include "ondevice/ModelManifest.h"

#include <filesystem>
#include <string>

namespace quorva {

// The public model hub's plain file downloads ("<base>/<owner>/<name>/resolve/
// <revision>/<file>"), resumable through a part file. The base address is a
// setting so tests serve the hub from 127.0.0.1.
class ModelHub {
public:
    static constexpr const char* defaultBaseAddress = "https://huggingface.co";

    explicit ModelHub(std::string baseAddress = defaultBaseAddress, DownloadEnvironment environment = {});

    // True for an "owner/name" identifier whose two parts are safe path components.
    static bool isValidRepositoryId(const std::string& repository);

    // Downloads one file of a repository to `target` (through "<target>.part"),
    // reporting the fraction done. Throws what the transfer throws.
    void downloadFile(const std::string& repository, const std::string& revision, const std::string& file,
                      const std::filesystem::path& target, const FractionProgress& progress) const;

    const std::string& baseAddress() const { return baseAddress_; }

private:
    std::string baseAddress_;
    DownloadEnvironment environment_;
};

} // namespace quorva
