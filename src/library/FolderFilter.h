#pragma once

#include "model/Uuid.h"

#include <optional>

namespace quorva {

// The collection the library shows: every recording, or one user folder.
struct FolderFilter {
    std::optional<Uuid> folderID; // none: all

    static FolderFilter all() { return {}; }
    static FolderFilter folder(Uuid id) { return {id}; }
    bool isAll() const { return !folderID; }

    friend bool operator==(const FolderFilter&, const FolderFilter&) = default;
};

} // namespace quorva
