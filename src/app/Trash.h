#pragma once

// Moving files to the user's trash in the freedesktop.org Trash
// layout: the item goes into "$XDG_DATA_HOME/Trash/files"
// under a free name, with a ".trashinfo" record of where it came from.

#include "app/AppServices.h"

namespace quorva {

class FreedesktopTrash final : public Trash {
public:
    // `dataHome`: the folder that holds "Trash" (the user's data folder).
    explicit FreedesktopTrash(std::filesystem::path dataHome);
    // Throws std::runtime_error with the user's sentence. Items on another
    // file system than the trash are refused rather than copied.
    void trashItem(const std::filesystem::path& item) override;

private:
    std::filesystem::path trashRoot_;
};

// The path as a trash record writes it (percent-encoded, "/" kept).
std::string trashInfoPath(const std::string& path);

} // namespace quorva
