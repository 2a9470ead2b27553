#pragma once

// Tar archives made in memory for the model download tests, hostile entries
// (links, folders, paths out of the folder) included.

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <utility>
#include <vector>

namespace quorva::test {

struct TarEntry {
    std::string path;
    std::string content;
    enum class Type { file, directory, symlink, hardlink } type = Type::file;
    std::string linkTarget = {};
};

// A tar archive in memory.
inline std::string makeTar(const std::vector<TarEntry>& entries)
{
    std::string bytes;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_open(
        a, &bytes, nullptr,
        [](archive*, void* user, const void* data, size_t size) -> la_ssize_t {
            static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
            return la_ssize_t(size);
        },
        nullptr);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        switch (e.type) {
        case TarEntry::Type::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, la_int64_t(e.content.size()));
            break;
        case TarEntry::Type::directory:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case TarEntry::Type::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.linkTarget.c_str());
            break;
        case TarEntry::Type::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.linkTarget.c_str());
            break;
        }
        archive_entry_set_perm(entry, 0644);
        archive_write_header(a, entry);
        if (e.type == TarEntry::Type::file && !e.content.empty())
            archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return bytes;
}

// A tar archive of plain files (path, content).
inline std::string tarOf(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<TarEntry> entries;
    for (const auto& [path, content] : files)
        entries.push_back({path, content});
    return makeTar(entries);
}

} // namespace quorva::test
