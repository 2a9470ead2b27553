#include "support/SmallFileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quorva::test {

namespace fs = std::filesystem;

namespace {

// Gives this (child) process a mount namespace of its own with a small
// file system at `where`; says why when the system doesn't allow it.
bool mountSmallFileSystem(const fs::path& where, std::string& why)
{
    auto writeProc = [](const char* file, const std::string& text) {
        const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        return ok;
    };
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return why = std::string("no mount namespace: ") + std::strerror(errno), false;
    } else {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return why = std::string("no user namespace: ") + std::strerror(errno), false;
        if (!writeProc("/proc/self/setgroups", "deny") || !writeProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
            || !writeProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return why = "the user namespace's ids could not be mapped", false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return why = std::string("mounts could not be made private: ") + std::strerror(errno), false;
    if (::mount("quorva-test", where.c_str(), "tmpfs", 0, "size=256k,nr_inodes=64,mode=0755") != 0)
        return why = std::string("no small file system: ") + std::strerror(errno), false;
    return true;
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

} // namespace

void fillFileSystem(const fs::path& folder)
{
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    for (int n = 0; n < 1000; ++n) {
        const int file = ::open((folder / ("file-" + std::to_string(n))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (file < 0)
            break;
        ::close(file);
    }
}

void emptyFileSystem(const fs::path& folder)
{
    std::error_code ec;
    fs::remove(folder / "filler", ec);
    for (int n = 0; n < 1000; ++n)
        fs::remove(folder / ("file-" + std::to_string(n)), ec);
}

std::optional<std::string> inASmallFileSystem(const fs::path& small, const std::function<std::string()>& body,
                                              std::string& why)
{
    fs::create_directories(small);
    int answer[2];
    if (::pipe(answer) != 0) {
        why = "no pipe";
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        why = "no child process";
        return std::nullopt;
    }
    if (child == 0) {
        ::close(answer[0]);
        std::string text;
        int code = 0;
        if (!mountSmallFileSystem(small, text))
            code = 77;
        else
            text = body();
        (void)!::write(answer[1], text.data(), text.size());
        ::close(answer[1]);
        ::_exit(code);
    }
    ::close(answer[1]);
    const std::string text = readAll(answer[0]);
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        why = "the child process ended abnormally: " + text;
        return std::string("crashed|") + text;
    }
    if (WEXITSTATUS(status) == 77) {
        why = text;
        return std::nullopt;
    }
    return text;
}

std::string runInThisNamespace(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment)
{
    // Made before the fork: the child only calls what is safe after one.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const std::string& given : environment)
            replaced = replaced || given.substr(0, given.find('=')) == name;
        if (!replaced)
            variables.push_back(variable);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int output[2];
    if (::pipe(output) != 0)
        return "exit -1|no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "exit -1|no child process";
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(output[1]);
    const std::string text = readAll(output[0]);
    ::close(output[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return text;
    return "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status)) + "|" + text;
}

} // namespace quorva::test
