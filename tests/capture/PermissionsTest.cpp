#include "ControlsFakes.h"

#include "capture/Permissions.h"
#include "model/UserDefaults.h"
#include "platform/LinuxPermissions.h"
#include "platform/ProcessRelaunch.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorva {
namespace {

using namespace std::chrono_literals;

// A sound server that accepts connections and never answers: the microphone
// check used to wait on it without end (30 s and more on the interface
// thread). It gives up at its deadline and counts as no sources.
TEST(SoundServerCheck, AServerThatNeverAnswersIsGivenUpOnAtTheDeadline)
{
    test::TempDir dir;
    const std::string path = (dir.path() / "silent-pulse").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    std::atomic<bool> stop{false};
    std::vector<int> accepted;
    std::thread acceptor([&] {
        while (!stop.load()) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                const int client = ::accept(listener, nullptr, nullptr);
                if (client >= 0)
                    accepted.push_back(client); // held open, never answered
            }
        }
    });
    const char* previous = std::getenv("PULSE_SERVER");
    const std::string kept = previous ? previous : "";
    ::setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);

    std::atomic<bool> answered{false};
    std::optional<int> sources = 42;
    std::thread check([&] {
        sources = soundSourceCount(std::chrono::milliseconds(1500));
        answered.store(true);
    });
    // The calling thread keeps turning meanwhile; the check ends on its own.
    int turns = 0;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!answered.load() && std::chrono::steady_clock::now() < giveUp) {
        ++turns;
        std::this_thread::sleep_for(10ms);
    }
    const bool ended = answered.load();
    // Hanging up lets a check that never gave up end too.
    stop.store(true);
    acceptor.join();
    for (int client : accepted)
        ::shutdown(client, SHUT_RDWR);
    check.join();
    for (int client : accepted)
        ::close(client);
    ::close(listener);
    if (previous)
        ::setenv("PULSE_SERVER", kept.c_str(), 1);
    else
        ::unsetenv("PULSE_SERVER");
    ASSERT_TRUE(ended) << "the check never gave up on the silent server";
    EXPECT_FALSE(sources) << "no answer is no sources";
    EXPECT_GT(turns, 0);
    EXPECT_FALSE(accepted.empty()) << "the check did reach the silent server";
}

TEST(PermissionKind, RawValuesAndPanes)
{
    EXPECT_EQ(rawValue(PermissionKind::screenRecording), "screenRecording");
    EXPECT_EQ(rawValue(PermissionKind::inputMonitoring), "inputMonitoring");
    EXPECT_EQ(paneName(PermissionKind::screenRecording), "Privacy_ScreenCapture");
    EXPECT_EQ(paneName(PermissionKind::microphone), "Privacy_Microphone");
    EXPECT_EQ(paneName(PermissionKind::inputMonitoring), "Privacy_ListenEvent");
    EXPECT_EQ(paneName(PermissionKind::accessibility), "Privacy_Accessibility");
    for (auto kind : allPermissionKinds())
        EXPECT_EQ(permissionKindFromRawValue(rawValue(kind)), kind);
    for (const char* other : {"camera", "Microphone", "SCREENRECORDING", "", "accessibility "})
        EXPECT_FALSE(permissionKindFromRawValue(other)) << other;
    EXPECT_TRUE(needsRelaunch(PermissionKind::screenRecording));
    EXPECT_TRUE(needsRelaunch(PermissionKind::inputMonitoring));
    EXPECT_FALSE(needsRelaunch(PermissionKind::microphone));
    EXPECT_FALSE(needsRelaunch(PermissionKind::accessibility));
}

class PermissionsTest : public ::testing::Test {
protected:
    UserDefaults defaults = UserDefaults::inMemory();
    test::FakePermissionPlatform platform;
    Date clock = *parseIsoDate("2026-01-02T10:00:00Z");
    Permissions permissions{platform, defaults, [this] { return clock; }};
};

TEST_F(PermissionsTest, ReadsEveryKind)
{
    platform.statuses[PermissionKind::microphone] = PermissionStatus::denied;
    platform.statuses[PermissionKind::screenRecording] = PermissionStatus::granted;
    const auto table = permissions.readAll();
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(table.at(PermissionKind::microphone), PermissionStatus::denied);
    EXPECT_EQ(table.at(PermissionKind::screenRecording), PermissionStatus::granted);
    EXPECT_EQ(table.at(PermissionKind::accessibility), PermissionStatus::notGranted);
}

TEST_F(PermissionsTest, StampsOnlyKindsThatNeedARelaunch)
{
    for (auto kind : {PermissionKind::accessibility, PermissionKind::microphone}) {
        permissions.openSettings(kind);
        permissions.request(kind);
    }
    EXPECT_FALSE(defaults.contains(Permissions::stampKey));
    permissions.openSettings(PermissionKind::inputMonitoring);
    EXPECT_EQ(defaults.string(Permissions::stampKey), "2026-01-02T10:00:00Z");
    defaults.remove(Permissions::stampKey);
    permissions.request(PermissionKind::screenRecording);
    EXPECT_EQ(defaults.string(Permissions::stampKey), "2026-01-02T10:00:00Z");
}

TEST_F(PermissionsTest, MicrophoneIsAskedOnlyWhileUndecided)
{
    for (auto decided : {PermissionStatus::granted, PermissionStatus::denied}) {
        platform.statuses[PermissionKind::microphone] = decided;
        platform.requested.clear();
        EXPECT_FALSE(permissions.request(PermissionKind::microphone));
        EXPECT_TRUE(platform.requested.empty());
    }
    platform.statuses[PermissionKind::microphone] = PermissionStatus::notGranted;
    permissions.request(PermissionKind::microphone);
    EXPECT_EQ(platform.requested.size(), 1u);
}

class RelauncherTest : public PermissionsTest {
protected:
    int relaunches = 0;
    bool quit = false;
    Relauncher relauncher{defaults, [this] { return clock; }, [this] { ++relaunches; }, [this] { return quit; }};

    void stampSecondsAgo(int seconds) { defaults.setString(Permissions::stampKey, formatIsoDate(clock - std::chrono::seconds(seconds))); }
};

TEST_F(RelauncherTest, RelaunchesOnceWithinTheWindow)
{
    stampSecondsAgo(899);
    EXPECT_TRUE(relauncher.relaunchIfAskedRecently());
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(defaults.contains(Permissions::stampKey));
    EXPECT_FALSE(relauncher.relaunchIfAskedRecently());
    EXPECT_EQ(relaunches, 1);
}

TEST_F(RelauncherTest, FutureStampCountsAsRecent)
{
    stampSecondsAgo(-30);
    EXPECT_TRUE(relauncher.relaunchIfAskedRecently());
}

TEST_F(RelauncherTest, OldOrUnreadableStampsAreLeftAlone)
{
    stampSecondsAgo(900);
    EXPECT_FALSE(relauncher.relaunchIfAskedRecently());
    EXPECT_TRUE(defaults.contains(Permissions::stampKey));
    defaults.setBool(Permissions::stampKey, true);
    EXPECT_FALSE(relauncher.relaunchIfAskedRecently());
    defaults.setString(Permissions::stampKey, "yesterday");
    EXPECT_FALSE(relauncher.relaunchIfAskedRecently());
    EXPECT_EQ(relaunches, 0);
}

TEST_F(RelauncherTest, QuitFromTheMenuNeverRelaunches)
{
    stampSecondsAgo(10);
    quit = true;
    EXPECT_FALSE(relauncher.relaunchIfAskedRecently());
    EXPECT_EQ(relaunches, 0);
    EXPECT_TRUE(defaults.contains(Permissions::stampKey));
}

TEST_F(RelauncherTest, RelaunchButtonForgetsTheStamp)
{
    stampSecondsAgo(10);
    relauncher.relaunchNow();
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(defaults.contains(Permissions::stampKey));
}

TEST(LinuxPermissions, OpensTheFirstSettingsProgramFoundWithArguments)
{
    test::TempDir dir;
    const auto program = dir.path() / "pavucontrol";
    test::writeText(program, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir.path().c_str(), 1);
    std::vector<std::vector<std::string>> launched;
    LinuxPermissions desktop([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    EXPECT_EQ(desktop.openSettings(PermissionKind::microphone), std::nullopt);
    // Nothing to open for accessibility here: the instruction comes back.
    EXPECT_EQ(desktop.openSettings(PermissionKind::accessibility), LinuxPermissions::instruction(PermissionKind::accessibility));
    EXPECT_EQ(desktop.openSettings(PermissionKind::screenRecording),
              LinuxPermissions::instruction(PermissionKind::screenRecording));
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"pavucontrol", "--tab=4"}));
}

TEST(ProcessRelaunch, StartsTheProgramAfterTheProcessEndsWithLiteralArguments)
{
    test::TempDir dir;
    // Shell syntax in an argument must arrive as plain text.
    const auto target = dir.path() / "made by relaunch $(touch injected) ; x";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool started = relaunchAfterExit({"/usr/bin/touch", target.string()});
        ::_exit(started ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (int i = 0; i < 200 && !std::filesystem::exists(target); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "injected"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "injected"));
}

TEST(ProcessRelaunch, RefusesARelativeProgram)
{
    EXPECT_FALSE(relaunchAfterExit({"touch", "x"}));
    EXPECT_FALSE(relaunchAfterExit({}));
}

TEST(ProcessRelaunch, CurrentArgumentsNameThisProgram)
{
    const auto argv = currentProgramArguments();
    ASSERT_FALSE(argv.empty());
    EXPECT_EQ(argv.front(), std::filesystem::read_symlink("/proc/self/exe").string());
}

} // namespace
} // namespace quorva
