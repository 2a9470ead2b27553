#include "export/ExportOutput.h"

#include "model/AppPaths.h"
#include "model/PrivateFiles.h"
#include "model/ProcessLiveness.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quorva {

namespace {

fs::path candidate(const fs::path& folder, const std::string& name, const std::string& extension, int number)
{
    std::string file = name;
    if (number > 1)
        file += " " + std::to_string(number);
    if (!extension.empty())
        file += "." + extension;
    return folder / file;
}

[[noreturn]] void throwErrno(const std::string& what, const fs::path& path, int error)
{
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

} // namespace

bool isPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.front() == '.')
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || u < 0x20 || u == 0x7F;
    });
}

void requirePlainFileName(std::string_view name)
{
    if (!isPlainFileName(name))
        throw std::invalid_argument("\u201c" + std::string(name)
                                    + "\u201d isn't a plain file name, so the export wasn't written.");
}

fs::path freeName(const fs::path& folder, const std::string& name, const std::string& extension)
{
    for (int number = 1;; ++number) {
        const fs::path path = candidate(folder, name, extension, number);
        std::error_code error;
        if (!fs::exists(fs::symlink_status(path, error)))
            return path;
    }
}

std::size_t removeExportLeftovers(const fs::path& folder)
{
    static constexpr std::string_view kPrefix = ".quorva-export-";
    std::size_t removed = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return 0;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        if (name.rfind(kPrefix, 0) != 0)
            continue;
        // ".quorva-export-<writer's process id>-XXXXXX"; older builds wrote no id.
        const std::string rest = name.substr(kPrefix.size());
        const auto dash = rest.find('-');
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const double written =
            static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
        bool ended = false;
        if (dash != std::string::npos && dash > 0 && rest.find_first_not_of("0123456789") == dash) {
            const long pid = std::stol(rest.substr(0, dash));
            ended = pid != static_cast<long>(::getpid()) && writerHasEnded(pid, written);
        } else {
            // No writer named: a leftover once no export could still be writing it (a day).
            ended = written < static_cast<double>(::time(nullptr)) - 86400;
        }
        if (ended && ::unlink(it->path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

ExportOutput::ExportOutput(fs::path folder, std::string name, std::string extension)
    : folder_(std::move(folder)), name_(std::move(name)), extension_(std::move(extension))
{
    requirePlainFileName(name_);
    removeExportLeftovers(folder_);
    std::string pattern = (folder_ / (".quorva-export-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0)
        throwErrno("Couldn't write into the export folder", meantPath(), errno);
    ::close(fd);
    temporary_ = buffer.data();
}

fs::path ExportOutput::meantPath() const
{
    return candidate(folder_, name_, extension_, 1);
}

bool ExportOutput::diskFull() const
{
    struct statvfs info {};
    if (::statvfs(folder_.c_str(), &info) != 0)
        return false;
    return static_cast<unsigned long long>(info.f_bavail) * info.f_frsize < (1ULL << 20);
}

ExportOutput::~ExportOutput()
{
    discard();
}

void ExportOutput::discard()
{
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

fs::path ExportOutput::commit()
{
    if (committed_ || temporary_.empty())
        throw std::logic_error("export output committed twice");
    // The file's mode follows the user's umask like any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temporary_.c_str(), 0666 & ~mask);
    for (int number = 1; number < 100000; ++number) {
        const fs::path target = candidate(folder_, name_, extension_, number);
        if (::link(temporary_.c_str(), target.c_str()) == 0) {
            committed_ = true;
            discard();
            return target;
        }
        const int error = errno;
        if (error == EEXIST)
            continue;
        if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV || error == EMLINK) {
            // A file system without hard links: reserve the name with an
            // exclusive create, then move the finished file over our own
            // reservation.
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                throwErrno("Couldn't name the exported file", target, errno);
            }
            ::close(fd);
            if (::rename(temporary_.c_str(), target.c_str()) != 0) {
                const int renameError = errno;
                ::unlink(target.c_str());
                throwErrno("Couldn't name the exported file", target, renameError);
            }
            committed_ = true;
            temporary_.clear();
            return target;
        }
        throwErrno("Couldn't name the exported file", target, error);
    }
    throwErrno("Couldn't name the exported file", folder_, EEXIST);
}

fs::path workFoldersRoot()
{
    return cacheDirectory() / "work";
}

PrivateWorkFolder::PrivateWorkFolder(const std::string& prefix)
{
    // The work folders live under the application's own cache folder, named with
    // the process id, so that those of a killed process can be found and removed.
    const fs::path root = workFoldersRoot();
    std::error_code error;
    createPrivateFolders(root, error);
    struct stat info {};
    if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throwErrno("Couldn't make a work folder", root, error ? error.value() : ENOTDIR);
    ::chmod(root.c_str(), 0700);
    // The first work folder of a run also removes those of runs killed midway
    // (the application sweeps them at start-up too).
    static std::once_flag swept;
    std::call_once(swept, [&root] { removeDeadWorkFolders(root); });
    std::string pattern = (root / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) // mkdtemp makes the folder with mode 0700
        throwErrno("Couldn't make a work folder", root, errno);
    path_ = buffer.data();
}

std::optional<long> workFolderOwner(std::string_view name)
{
    // prefix "-" pid "-" six characters from mkdtemp
    if (name.size() < 9 || name[name.size() - 7] != '-')
        return std::nullopt;
    const std::string_view head = name.substr(0, name.size() - 7);
    const std::size_t dash = head.rfind('-');
    if (dash == std::string_view::npos || dash + 1 == head.size() || head.size() - dash - 1 > 10)
        return std::nullopt;
    const std::string_view digits = head.substr(dash + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stol(std::string(digits));
}

std::size_t removeDeadWorkFolders(const fs::path& root)
{
    return removeFoldersOfEndedWriters(root, workFolderOwner);
}

PrivateWorkFolder::~PrivateWorkFolder()
{
    removeIfPresent(path_);
}

void removeIfPresent(const fs::path& path) noexcept
{
    std::error_code error;
    fs::remove_all(path, error);
}

namespace {

struct ArchiveWriter {
    archive* a = archive_write_new();
    ~ArchiveWriter()
    {
        if (a)
            archive_write_free(a);
    }
    [[noreturn]] void fail(const std::string& what) const
    {
        const char* text = a ? archive_error_string(a) : nullptr;
        const std::string sentence = what + (text ? std::string(": ") + text : std::string());
        // The system's reason, when there is one (a full disk), for the caller to name.
        if (const int number = a ? archive_errno(a) : 0; number > 0)
            throw std::system_error(number, std::generic_category(), sentence);
        throw std::runtime_error(sentence);
    }
};

void addEntry(ArchiveWriter& writer, const fs::path& path, const std::string& name)
{
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (error)
        throw fs::filesystem_error("Couldn't read a file for the archive", path, error);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, name.c_str());
    archive_entry_set_mtime(entry, ::time(nullptr), 0);
    if (fs::is_directory(status)) {
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        const int result = archive_write_header(writer.a, entry);
        archive_entry_free(entry);
        if (result != ARCHIVE_OK)
            writer.fail("Couldn't write the archive");
        std::vector<fs::path> children;
        for (const auto& child : fs::directory_iterator(path))
            children.push_back(child.path());
        std::sort(children.begin(), children.end());
        for (const auto& child : children)
            addEntry(writer, child, name + child.filename().string() + (fs::is_directory(child) ? "/" : ""));
        return;
    }
    if (!fs::is_regular_file(status)) { // links and special files stay out
        archive_entry_free(entry);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        archive_entry_free(entry);
        throw fs::filesystem_error("Couldn't read a file for the archive", path,
                                   std::make_error_code(std::errc::io_error));
    }
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, la_int64_t(fs::file_size(path)));
    const int result = archive_write_header(writer.a, entry);
    archive_entry_free(entry);
    if (result != ARCHIVE_OK)
        writer.fail("Couldn't write the archive");
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        if (archive_write_data(writer.a, buffer.data(), std::size_t(got)) != got)
            writer.fail("Couldn't write the archive");
    }
    if (in.bad())
        throw fs::filesystem_error("Couldn't read a file for the archive", path,
                                   std::make_error_code(std::errc::io_error));
}

} // namespace

void zipFolder(const fs::path& folder, const fs::path& target)
{
    ArchiveWriter writer;
    if (!writer.a)
        throw std::runtime_error("Couldn't write the archive");
    if (archive_write_set_format_zip(writer.a) != ARCHIVE_OK)
        writer.fail("Couldn't write the archive");
    if (archive_write_open_filename(writer.a, target.c_str()) != ARCHIVE_OK)
        writer.fail("Couldn't write the archive");
    addEntry(writer, folder, folder.filename().string() + "/");
    if (archive_write_close(writer.a) != ARCHIVE_OK)
        writer.fail("Couldn't write the archive");
}

} // namespace quorva
