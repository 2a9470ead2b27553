#include "model/WriteFailure.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <system_error>

namespace quorva {

namespace fs = std::filesystem;

WriteError::WriteError(const std::exception& cause, fs::path target)
    : std::runtime_error(describeWriteFailure(cause, target)), errorNumber_(errorNumberOf(cause)),
      target_(std::move(target))
{
}

std::optional<int> errorNumberOf(const std::exception& error)
{
    if (const auto* write = dynamic_cast<const WriteError*>(&error))
        return write->errorNumber();
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return system->code().value();
    if (const auto* files = dynamic_cast<const fs::filesystem_error*>(&error))
        return files->code().value();
    return std::nullopt;
}

bool isDiskFull(const std::exception& error)
{
    const auto number = errorNumberOf(error);
    return number && (*number == ENOSPC || *number == EDQUOT);
}

std::string diskName(const fs::path& path)
{
    // The nearest folder that exists, then up to where the device changes.
    fs::path at = path.is_absolute() ? path : fs::absolute(path);
    struct stat info {};
    while (::stat(at.c_str(), &info) != 0) {
        if (!at.has_relative_path())
            return "the disk that holds " + path.string();
        at = at.parent_path();
    }
    const dev_t device = info.st_dev;
    for (;;) {
        if (!at.has_relative_path())
            return "the system disk";
        const fs::path parent = at.parent_path();
        struct stat above {};
        if (::stat(parent.c_str(), &above) != 0 || above.st_dev != device)
            return "the disk mounted at " + at.string();
        at = parent;
    }
}

std::string describeReadFailure(int error, const fs::path& path)
{
    if (error == EACCES || error == EPERM)
        return "Quorva isn't allowed to read " + path.string() + " (check its permissions).";
    if (error == ENOTDIR)
        return path.string() + " is a file, not a folder.";
    return path.string() + " can't be read: " + std::string(std::strerror(error)) + ".";
}

std::string describeWriteFailure(const std::exception& error, const fs::path& target)
{
    if (dynamic_cast<const WriteError*>(&error))
        return error.what();
    const auto number = errorNumberOf(error);
    if (!number)
        return error.what();
    const std::string where = target.string();
    switch (*number) {
    case ENOSPC:
        return "The disk is full: there is no space left on " + diskName(target) + " to write " + where
               + ". Free some space on it, then try again.";
    case EDQUOT:
        return "The disk is full for you: your space on " + diskName(target) + " is used up, so " + where
               + " couldn't be written. Free some space, then try again.";
    case EROFS: {
        std::string disk = diskName(target);
        disk[0] = char(std::toupper(static_cast<unsigned char>(disk[0])));
        return disk + " can only be read, so " + where + " couldn't be written.";
    }
    case EACCES:
    case EPERM:
        return "Quorva isn't allowed to write " + where + ".";
    case ENOENT:
    case ENOTDIR:
        return where + " couldn't be written: the folder it goes in doesn't exist.";
    case ELOOP:
        return where + " is a symbolic link, not a file Quorva wrote; it was left as it is.";
    case EIO: {
        std::string disk = diskName(target);
        disk[0] = char(std::toupper(static_cast<unsigned char>(disk[0])));
        return disk + " reported an error while " + where + " was written.";
    }
    default: {
        std::string reason = std::strerror(*number);
        return where + " couldn't be written: " + reason + ".";
    }
    }
}

} // namespace quorva
