#include "platform/ProcessRelaunch.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorva {

bool relaunchAfterExit(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv.front().empty() || argv.front().front() != '/')
        return false;
    // Everything the child needs is made before fork: after it only
    // async-signal-safe calls run.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (auto& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t parent = ::getpid();

    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::setsid();
        // A grandchild, adopted by init, so nobody has to reap it.
        const pid_t waiter = ::fork();
        if (waiter != 0)
            ::_exit(waiter < 0 ? 1 : 0);
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        const timespec pause{0, 200'000'000};
        while (::kill(parent, 0) == 0 || errno == EPERM)
            ::nanosleep(&pause, nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> currentProgramArguments()
{
    std::vector<std::string> out;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < cmdline.size()) {
        const std::size_t end = cmdline.find('\0', start);
        out.push_back(cmdline.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (!ec && !exe.empty()) {
        if (out.empty())
            out.push_back(exe.string());
        else
            out.front() = exe.string();
    }
    return out;
}

} // namespace quorva
