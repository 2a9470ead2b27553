#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorva::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes a file, creating its parent folders.
void writeText(const std::filesystem::path& file, std::string_view text);

} // namespace quorva::test
