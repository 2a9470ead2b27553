#include "model/AtomicFile.h"

#include "model/ProcessLiveness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace quorva {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

constexpr std::string_view kTemporaryMarker = ".tmp-";
constexpr std::size_t kRandomDigits = 12;

std::string temporarySuffix()
{
    static constexpr char digits[] = "0123456789abcdef";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string suffix = std::string(kTemporaryMarker) + std::to_string(::getpid()) + "-";
    auto value = generator();
    for (std::size_t i = 0; i < kRandomDigits; ++i) {
        suffix.push_back(digits[value & 0xF]);
        value >>= 4;
    }
    return suffix;
}

// The temporary files this process is writing right now.
std::mutex& inFlightMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& inFlight()
{
    static std::set<std::string> paths;
    return paths;
}

class InFlightWrite {
public:
    explicit InFlightWrite(std::string path) : path_(std::move(path))
    {
        const std::lock_guard lock(inFlightMutex());
        inFlight().insert(path_);
    }
    ~InFlightWrite()
    {
        const std::lock_guard lock(inFlightMutex());
        inFlight().erase(path_);
    }
    InFlightWrite(const InFlightWrite&) = delete;
    InFlightWrite& operator=(const InFlightWrite&) = delete;

private:
    std::string path_;
};

bool isWriting(const fs::path& file)
{
    const std::lock_guard lock(inFlightMutex());
    return inFlight().count(file.string()) > 0;
}

bool allHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process id of a temporary name: a number, nothing for the
// older names without one, or -1 when the name is not a temporary name.
std::optional<long> temporaryWriter(std::string_view name, bool& isTemporary)
{
    isTemporary = false;
    if (name.size() < 2 || name.front() != '.')
        return std::nullopt;
    const std::size_t marker = name.rfind(kTemporaryMarker);
    if (marker == std::string_view::npos || marker < 2)
        return std::nullopt;
    const std::string_view tail = name.substr(marker + kTemporaryMarker.size());
    if (tail.size() < kRandomDigits || !allHex(tail.substr(tail.size() - kRandomDigits)))
        return std::nullopt;
    if (tail.size() == kRandomDigits) {
        isTemporary = true;
        return std::nullopt;
    }
    const std::string_view head = tail.substr(0, tail.size() - kRandomDigits);
    if (head.size() < 2 || head.back() != '-' || !allDigits(head.substr(0, head.size() - 1)) || head.size() > 12)
        return std::nullopt;
    isTemporary = true;
    return std::stol(std::string(head.substr(0, head.size() - 1)));
}

// Seconds since the epoch at which the process started, from /proc; nothing
// when the process does not exist or cannot be read.
std::optional<double> processStartTime(long pid)
{
    static const std::optional<double> bootTime = [] () -> std::optional<double> {
        const auto stat = tryReadFile("/proc/stat");
        if (!stat)
            return std::nullopt;
        const std::size_t at = stat->find("\nbtime ");
        if (at == std::string::npos)
            return std::nullopt;
        return std::strtod(stat->c_str() + at + 7, nullptr);
    }();
    if (!bootTime)
        return std::nullopt;
    const auto text = tryReadFile("/proc/" + std::to_string(pid) + "/stat");
    if (!text)
        return std::nullopt;
    // The command name in parentheses may hold spaces; fields follow the last ')'.
    const std::size_t close = text->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text->substr(close + 1));
    std::string field;
    // Field 3 (state) is the first after the name; the start time is field 22.
    for (int index = 3; index <= 22; ++index)
        if (!(fields >> field))
            return std::nullopt;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0 || !allDigits(field))
        return std::nullopt;
    return *bootTime + std::strtod(field.c_str(), nullptr) / static_cast<double>(ticks);
}

bool processExists(long pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Start times come from whole-second boot times and clock ticks: a file is
// only called older than a process when it is older by this much.
constexpr double kStartTimeSlack = 2.0;

} // namespace

void writeFileAtomically(const fs::path& target, std::string_view bytes)
{
    writeFileAtomically(target, bytes, AtomicWriteOptions{});
}

void writeFileAtomically(const fs::path& target, std::string_view bytes, const AtomicWriteOptions& options)
{
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const fs::path temporary = folder / ("." + target.filename().string() + temporarySuffix());

    mode_t mode = options.newFileAccess == FileAccess::ownerOnly ? 0600 : 0644;
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode) && options.refuseSymbolicLink) {
            errno = ELOOP;
            throwErrno(target.filename().string() + " is a symbolic link, not a file this application wrote; it was "
                                                    "left as it is");
        }
        if (S_ISREG(existing.st_mode) && options.keepReplacedMode)
            mode = existing.st_mode & (options.newFileAccess == FileAccess::ownerOnly ? 07700 : 07777);
    }

    const InFlightWrite inFlightWrite(temporary.string());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        throwErrno("cannot create " + temporary.string());
    // The mode asked for, whatever the process's file-creation mask leaves.
    ::fchmod(fd, mode);

    auto fail = [&](const std::string& what) {
        const int saved = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        errno = saved;
        throwErrno(what);
    };

    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write " + temporary.string());
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        fail("cannot flush " + temporary.string());
    if (::close(fd) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        throwErrno("cannot close " + temporary.string());
    }
    // Checked again right before the rename: a link made meanwhile is not
    // replaced either.
    if (options.refuseSymbolicLink && ::lstat(target.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
        ::unlink(temporary.c_str());
        errno = ELOOP;
        throwErrno(target.filename().string() + " is a symbolic link, not a file this application wrote; it was "
                                                "left as it is");
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        throwErrno("cannot replace " + target.string());
    }
    // Make the rename itself durable.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

bool isAtomicWriteTemporaryName(std::string_view fileName)
{
    bool isTemporary = false;
    temporaryWriter(fileName, isTemporary);
    return isTemporary;
}

bool isAtomicWriteLeftover(const fs::path& file)
{
    bool isTemporary = false;
    const std::optional<long> writer = temporaryWriter(file.filename().string(), isTemporary);
    if (!isTemporary)
        return false;
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const double written = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
    if (!writer) {
        const std::optional<double> ourStart = processStartTime(::getpid());
        return ourStart && written < *ourStart - kStartTimeSlack;
    }
    if (*writer == ::getpid())
        return !isWriting(file);
    return writerHasEnded(*writer, written);
}

bool writerHasEnded(long pid, double writtenAt)
{
    if (!processExists(pid))
        return true;
    // A live process with that id that started after the last write is not
    // the writer (process ids are reused).
    const std::optional<double> start = processStartTime(pid);
    return start && writtenAt < *start - kStartTimeSlack;
}

std::size_t removeFoldersOfEndedWriters(const fs::path& parent,
                                        const std::function<std::optional<long>(std::string_view name)>& writerOf)
{
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        const std::optional<long> writer = writerOf(folder.filename().string());
        struct stat info {};
        if (!writer || *writer == ::getpid() || ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        const double written =
            static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
        if (!writerHasEnded(*writer, written))
            continue;
        std::error_code removeError;
        fs::remove_all(folder, removeError);
        removed += !removeError;
    }
    return removed;
}

std::size_t removeAtomicWriteLeftovers(const fs::path& folder)
{
    std::size_t removed = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return 0;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const fs::path file = it->path();
        if (isAtomicWriteLeftover(file) && ::unlink(file.c_str()) == 0)
            ++removed;
    }
    return removed;
}

std::string readFile(const fs::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwErrno("cannot open " + path.string());
    std::string out;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            throwErrno("cannot read " + path.string());
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<std::string> tryReadFile(const fs::path& path)
{
    try {
        return readFile(path);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

bool isSafeRelativePath(std::string_view relative)
{
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        if (relative.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::optional<fs::path> resolveInside(const fs::path& folder, std::string_view relative)
{
    if (!isSafeRelativePath(relative))
        return std::nullopt;
    return folder / fs::path(std::string(relative));
}

std::optional<fs::path> setAsideWithoutOverwriting(const fs::path& file, std::string_view suffix)
{
    for (int n = 1; n < 10000; ++n) {
        fs::path copy = file;
        copy += std::string(suffix) + (n == 1 ? std::string() : "-" + std::to_string(n));
        // RENAME_NOREPLACE: an earlier copy is never replaced, even by a racing process.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, copy.c_str(), RENAME_NOREPLACE) == 0)
            return copy;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace quorva
