#pragma once

// Where export files land: free names ("Name.pdf", "Name 2.pdf", ...), a file
// written beside its final place and linked there without ever replacing
// what exists, private work folders, and zip archives.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorva {

// True for a name that is one plain entry of a folder: not empty, not "." or
// "..", no slash, no leading dot (a hidden file), no control character.
bool isPlainFileName(std::string_view name);

// Throws std::invalid_argument, with the sentence for the user, unless
// `name` is a plain file name: an export never writes outside its folder or
// under a hidden name, whatever name it is given.
void requirePlainFileName(std::string_view name);

// `folder/name.ext` when nothing is there, else `folder/name 2.ext`, 3, ...
// An empty extension names a folder entry ("name", "name 2").
std::filesystem::path freeName(const std::filesystem::path& folder, const std::string& name,
                               const std::string& extension);

// Removes the hidden work files (".quorva-export-…") that exports ended by
// a crash or a kill left in `folder`: those whose writer has ended, and
// those of older builds (no writer named) a day old. Returns how many went.
std::size_t removeExportLeftovers(const std::filesystem::path& folder);

// One output file of an export. It starts as a hidden temporary file inside
// the destination folder (so a failure is detected before anything gets the
// final name); commit() links it to the first free name and drops the
// temporary name. A link never replaces an existing file: a name taken
// between choosing and linking is skipped for the next number. Anything not
// committed is removed when the object goes away.
class ExportOutput {
public:
    // Throws std::filesystem::filesystem_error when the folder is missing or
    // not writable, std::invalid_argument when `name` is not a plain file name.
    ExportOutput(std::filesystem::path folder, std::string name, std::string extension);
    ~ExportOutput();
    ExportOutput(const ExportOutput&) = delete;
    ExportOutput& operator=(const ExportOutput&) = delete;

    // The temporary file to write (exists, empty, mode 0600 until commit).
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    // The file as the person will know it ("name.ext" in the folder), for
    // what is said when writing fails.
    std::filesystem::path meantPath() const;
    // Whether the disk holding the folder has no room left (less than a
    // mebibyte for this user): what a failed encoder does not say.
    bool diskFull() const;
    // Gives the file its final name and answers it. Throws filesystem_error.
    std::filesystem::path commit();
    // Removes the temporary file (also done by the destructor).
    void discard();

private:
    std::filesystem::path folder_;
    std::string name_;
    std::string extension_;
    std::filesystem::path temporary_;
    bool committed_ = false;
};

// Where the work folders of exports are made: "work" in the application's
// cache folder (mode 0700).
std::filesystem::path workFoldersRoot();

// A private folder (mode 0700) under workFoldersRoot(), named `prefix`, the
// process id, "-" and six random characters; removed with all its content
// when the object goes away, also after a failure.
class PrivateWorkFolder {
public:
    // Throws filesystem_error.
    explicit PrivateWorkFolder(const std::string& prefix = "quorva-export-");
    ~PrivateWorkFolder();
    PrivateWorkFolder(const PrivateWorkFolder&) = delete;
    PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The process id in a work folder's name, or nothing for another name.
std::optional<long> workFolderOwner(std::string_view name);

// Removes the work folders in `root` left by processes that have ended (an
// export killed midway). Those of running processes stay. Returns how many
// were removed; never throws.
std::size_t removeDeadWorkFolders(const std::filesystem::path& root = workFoldersRoot());

// Writes a zip archive of `folder` (the folder itself as the top entry, its
// files and subfolders below it) to `target`, replacing `target`. Throws
// std::runtime_error naming what failed.
void zipFolder(const std::filesystem::path& folder, const std::filesystem::path& target);

// Removes a file or folder tree, ignoring every error.
void removeIfPresent(const std::filesystem::path& path) noexcept;

} // namespace quorva
