// How the windows and the accessibility connections of sandboxed
// applications are told apart and tied together.

#include "platform/SandboxedApps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

struct SandboxTextCase {
    const char* name;
    std::string text;
    std::optional<std::string> id;
};

void PrintTo(const SandboxTextCase& c, std::ostream* out)
{
    *out << c.name;
}

class SandboxInfoFile : public ::testing::TestWithParam<SandboxTextCase> {};
TEST_P(SandboxInfoFile, NamesTheApplication)
{
    EXPECT_EQ(flatpakAppIDFromInfo(GetParam().text), GetParam().id);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxInfoFile,
    ::testing::Values(
        SandboxTextCase{"Application", "[Application]\nname=org.mozilla.firefox\nruntime=runtime/x\n",
                        "org.mozilla.firefox"},
        SandboxTextCase{"AfterOtherGroups", "# made by flatpak\n[Instance]\nname=nope.not.this\n\n[Application]\r\n"
                                            "runtime=r\n name = com.google.Chrome \n",
                        "com.google.Chrome"},
        SandboxTextCase{"RuntimeOnly", "[Runtime]\nname=org.freedesktop.Platform\n", std::nullopt},
        SandboxTextCase{"NameOutsideAnyGroup", "name=org.example.App\n", std::nullopt},
        SandboxTextCase{"PathInName", "[Application]\nname=../../etc/passwd\n", std::nullopt},
        SandboxTextCase{"UndottedName", "[Application]\nname=firefox\n", std::nullopt},
        SandboxTextCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct StatCase {
    const char* name;
    std::string line;
    std::optional<std::int64_t> parent;
};

void PrintTo(const StatCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProcessStatLine : public ::testing::TestWithParam<StatCase> {};
TEST_P(ProcessStatLine, NamesTheParent)
{
    EXPECT_EQ(parentProcessFromStat(GetParam().line), GetParam().parent);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessStatLine,
    ::testing::Values(StatCase{"PageProcess", "1065 (WebKitWebProces) S 1023 1023 980 0 -1 4194560 5091", 1023},
                      // A program may name itself anything, parentheses and spaces too.
                      StatCase{"NameWithParenthesesAndSpaces", "77 (a) S 9 (b) R 4242 1 1 0", 4242},
                      StatCase{"Init", "1 (systemd) S 0 1 1 0 -1", std::nullopt},
                      StatCase{"NoName", "77 a S 9", std::nullopt},
                      StatCase{"CutShort", "77 (sh) S", std::nullopt},
                      StatCase{"NotANumber", "77 (sh) S x12 1", std::nullopt},
                      StatCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class SandboxControlGroup : public ::testing::TestWithParam<SandboxTextCase> {};
TEST_P(SandboxControlGroup, NamesTheApplication)
{
    EXPECT_EQ(flatpakAppIDFromControlGroups(GetParam().text), GetParam().id);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxControlGroup,
    ::testing::Values(
        SandboxTextCase{"UnifiedHierarchy",
                        "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                        "app-flatpak-org.mozilla.firefox-4120.scope\n",
                        "org.mozilla.firefox"},
        SandboxTextCase{"DashInTheId", "0::/user.slice/app-flatpak-org.gnome.Web-devel-77.scope\n",
                        "org.gnome.Web-devel"},
        SandboxTextCase{"AmongOtherHierarchies",
                        "12:pids:/user.slice\n1:name=systemd:/user.slice/app-flatpak-com.brave.Browser-9.scope\n",
                        "com.brave.Browser"},
        SandboxTextCase{"DesktopLaunchedApplication",
                        "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                        "app-gnome-org.mozilla.firefox-4120.scope\n",
                        std::nullopt},
        SandboxTextCase{"NoNumber", "0::/app.slice/app-flatpak-org.mozilla.firefox.scope\n", std::nullopt},
        SandboxTextCase{"NotAScope", "0::/app.slice/app-flatpak-org.mozilla.firefox-12.service\n", std::nullopt},
        SandboxTextCase{"Session", "0::/user.slice/user-1000.slice/session-2.scope\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A /proc of: a sandboxed browser's program (100) and the proxy that carries
// its accessibility connection (150, seen only by its control group), a
// second sandboxed application (300), two processes outside any sandbox
// (200, 210) and one that is gone (999).
class SandboxProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::writeText(dir / "100" / "root" / ".flatpak-info", "[Application]\nname=org.mozilla.firefox\n");
        test::writeText(dir / "100" / "cgroup", "0::/user.slice/app-flatpak-org.mozilla.firefox-90.scope\n");
        test::writeText(dir / "150" / "cgroup", "0::/user.slice/app-flatpak-org.mozilla.firefox-90.scope\n");
        test::writeText(dir / "300" / "root" / ".flatpak-info", "[Application]\nname=org.example.Chat\n");
        test::writeText(dir / "200" / "cgroup", "0::/user.slice/user-1000.slice/session-2.scope\n");
        test::writeText(dir / "210" / "cgroup", "0::/user.slice/user-1000.slice/session-2.scope\n");
    }
    test::TempDir dir;
};

TEST_F(SandboxProcesses, ApplicationIdOfAProcess)
{
    EXPECT_EQ(flatpakAppID(100, dir.path()), "org.mozilla.firefox") << "from its sandbox's info file";
    EXPECT_EQ(flatpakAppID(150, dir.path()), "org.mozilla.firefox") << "from its control group";
    EXPECT_EQ(flatpakAppID(300, dir.path()), "org.example.Chat");
    EXPECT_EQ(flatpakAppID(200, dir.path()), std::nullopt);
    EXPECT_EQ(flatpakAppID(999, dir.path()), std::nullopt);
    EXPECT_EQ(flatpakAppID(0, dir.path()), std::nullopt);
    EXPECT_EQ(flatpakAppID(-1, dir.path()), std::nullopt);
}

TEST_F(SandboxProcesses, WindowAndAccessibleProcessesMatch)
{
    const struct {
        const char* name;
        std::int64_t window, accessible;
        bool same;
    } cases[] = {
        {"sameProcess", 200, 200, true},
        {"sameSandboxedProcess", 100, 100, true},
        {"sandboxAndItsProxy", 100, 150, true},
        {"twoSandboxedApplications", 100, 300, false},
        {"twoProcessesOutsideSandboxes", 200, 210, false},
        {"hostWindowAndSandboxedConnection", 200, 150, false},
        {"sandboxedWindowAndHostConnection", 100, 200, false},
        {"goneProcesses", 999, 998, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameApplication(c.window, c.accessible, dir.path()), c.same) << c.name;
        const ApplicationMatch match(c.window, dir.path());
        EXPECT_EQ(match.matches(c.accessible), c.same) << c.name;
    }
}

TEST(SandboxWindowProcess, ClaimOrClient)
{
    const struct {
        const char* name;
        std::optional<std::int64_t> claimed, client;
        bool clientSandboxed;
        std::optional<std::int64_t> process;
    } cases[] = {
        {"claimAgreesWithClient", 4100, 4100, false, 4100},
        // A sandbox numbers its own processes: its program is often 2.
        {"sandboxedClientClaimsItsInnerPid", 2, 4100, true, 4100},
        // A client that sets another process's pid (a launcher, a test) keeps its claim.
        {"hostClientClaimsAnotherProcess", 31001, 4100, false, 31001},
        {"clientOverTheNetwork", 2, std::nullopt, true, 2},
        {"noClaim", std::nullopt, 4100, false, std::nullopt},
        // GTK in a sandbox with a numbering of its own claims no pid at all.
        {"sandboxedClientWithoutAClaim", std::nullopt, 4100, true, 4100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowProcess(c.claimed, c.client, c.clientSandboxed), c.process) << c.name;
}

TEST(SandboxAppID, Shape)
{
    for (const char* good : {"org.mozilla.firefox", "com.google.Chrome", "org.gnome.Web-devel", "a.b"})
        EXPECT_TRUE(isFlatpakAppID(good)) << good;
    for (const char* bad : {"", "firefox", "org..x", ".org.x", "org.x.", "org/x.y", "org.x y", "../x.y"})
        EXPECT_FALSE(isFlatpakAppID(bad)) << bad;
}

} // namespace
} // namespace quorva
