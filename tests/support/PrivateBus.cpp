#include "support/PrivateBus.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorva::test {

std::string bareBusConfig()
{
    return QUORVA_TEST_BUS_CONFIGS "/no-services.conf";
}

std::string desktopBusConfig()
{
    return QUORVA_TEST_BUS_CONFIGS "/session.conf";
}

PrivateBus::PrivateBus(const std::string& config)
{
    int out[2];
    if (::pipe(out) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string configArgument = "--config-file=" + config;
    std::vector<char*> argv{const_cast<char*>("dbus-daemon"), configArgument.data(), const_cast<char*>("--fork"),
                            const_cast<char*>("--print-address=1"), const_cast<char*>("--print-pid=1"), nullptr};
    pid_t starter = 0;
    const bool spawned = posix_spawnp(&starter, "dbus-daemon", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (!spawned) {
        ::close(out[0]);
        return;
    }
    // The forking daemon prints its address and process id, and the process
    // started here leaves (the pipe ends with it, whether it started or not).
    FILE* printed = ::fdopen(out[0], "r");
    char address[512] = {}, pid[32] = {};
    const bool read = printed && std::fgets(address, sizeof address, printed) && std::fgets(pid, sizeof pid, printed);
    if (printed)
        std::fclose(printed);
    else
        ::close(out[0]);
    ::waitpid(starter, nullptr, 0);
    if (!read)
        return;
    address_ = address;
    address_.erase(address_.find_last_not_of('\n') + 1);
    pid_ = std::atoi(pid);
}

PrivateBus::~PrivateBus()
{
    if (pid_ > 0)
        ::kill(pid_, SIGTERM);
}

} // namespace quorva::test
