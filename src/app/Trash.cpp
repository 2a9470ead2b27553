#include "app/Trash.h"
#include "model/PrivateFiles.h"

#include "model/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace quorva {

FreedesktopTrash::FreedesktopTrash(std::filesystem::path dataHome) : trashRoot_(std::move(dataHome) / "Trash") {}

std::string trashInfoPath(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void FreedesktopTrash::trashItem(const std::filesystem::path& item)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path source = fs::absolute(item, error).lexically_normal();
    if (error || !fs::exists(fs::symlink_status(source, error)))
        throw std::runtime_error("“" + item.filename().string() + "” couldn't be moved to the Trash because it no longer exists.");
    const fs::path files = trashRoot_ / "files";
    const fs::path info = trashRoot_ / "info";
    if (createPrivateFolders(files, error))
        createPrivateFolders(info, error);
    if (error)
        throw std::runtime_error("The Trash folder couldn't be made: " + error.message() + ".");

    std::string base = source.filename().string();
    if (base.empty())
        base = "item";
    // Claim a free name by creating its record exclusively, as the
    // layout asks, so two trashers never pick the same name.
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const fs::path record = info / (name + ".trashinfo");
        const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw std::runtime_error(std::string("The Trash record couldn't be written: ") + std::strerror(errno) + ".");
        }
        char date[32];
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
        const std::string text =
            "[Trash Info]\nPath=" + trashInfoPath(source.string()) + "\nDeletionDate=" + date + "\n";
        const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        if (!written || fs::exists(files / name, error)) {
            fs::remove(record, error);
            if (!written)
                throw std::runtime_error("The Trash record couldn't be written.");
            continue;
        }
        if (::rename(source.c_str(), (files / name).c_str()) != 0) {
            const int code = errno;
            fs::remove(record, error);
            if (code == EXDEV)
                throw std::runtime_error("“" + base + "” is on another disk than the Trash, so it wasn't moved.");
            throw std::runtime_error("“" + base + "” couldn't be moved to the Trash: " + std::strerror(code) + ".");
        }
        return;
    }
    throw std::runtime_error("The Trash has no free name for “" + base + "”.");
}

} // namespace quorva
