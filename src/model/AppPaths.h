#pragma once

#include <filesystem>
#include <optional>

namespace quorva {

// The user's data folder, standing in for Application Support:
// $XDG_DATA_HOME, else ~/.local/share. Nothing when neither can be found.
std::optional<std::filesystem::path> applicationSupportDirectory();

// $XDG_CONFIG_HOME/Quorva (else ~/.config/Quorva): where the settings file lives.
std::filesystem::path configurationDirectory();

// $XDG_CACHE_HOME/Quorva (else ~/.cache/Quorva): files that can be made again,
// and the work folders of exports.
std::filesystem::path cacheDirectory();

// The process's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path temporaryDirectory();

} // namespace quorva
