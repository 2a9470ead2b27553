#include "pins/PageElementInspector.h"
#include "pins/PinnableApps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quorva {
namespace {

TEST(PinnableApps, OwnAndDesktopPartsAreRefusedExactly)
{
    EXPECT_FALSE(isPinnableApp(std::nullopt));
    EXPECT_FALSE(isPinnableApp("quorva"));
    EXPECT_FALSE(isPinnableApp("com.apple.Spotlight"));
    EXPECT_FALSE(isPinnableApp("plasmashell"));
    EXPECT_TRUE(isPinnableApp("com.apple.spotlight"));
    EXPECT_TRUE(isPinnableApp("chromium"));
}

TEST(PinnableApps, VersionFromDesktopEntry)
{
    test::TempDir dir;
    test::writeText(dir / "a.desktop", "[Desktop Entry]\nName=A\nX-AppImage-Version=2.0\nX-AppVersion=1.4\n");
    test::writeText(dir / "b.desktop", "[Desktop Entry]\nName=B\nX-AppImage-Version=2.0\n");
    test::writeText(dir / "c.desktop", "[Desktop Entry]\nName=C\nVersion=1.5\n[Desktop Action x]\nX-AppVersion=9\n");
    EXPECT_EQ(appVersion(dir / "a.desktop"), "1.4");
    EXPECT_EQ(appVersion(dir / "b.desktop"), "2.0");
    EXPECT_EQ(appVersion(dir / "c.desktop"), std::nullopt) << "Version is the entry format's, not the app's";
    EXPECT_EQ(appVersion(dir / "missing.desktop"), std::nullopt);
    EXPECT_EQ(appVersion(std::nullopt), std::nullopt);
}

TEST(PinnableApps, TechnologyFromInstalledFiles)
{
    test::TempDir dir;
    test::writeText(dir / "electron" / "resources" / "app.asar", "");
    test::writeText(dir / "cef" / "libcef.so", "");
    test::writeText(dir / "plain" / "bin", "");
    EXPECT_EQ(detectAppTechnology(dir / "electron"), AppTechnology::chromium);
    EXPECT_EQ(detectAppTechnology(dir / "cef"), AppTechnology::chromium);
    EXPECT_EQ(detectAppTechnology(dir / "plain"), AppTechnology::native);
    EXPECT_EQ(detectAppTechnology(dir / "nothing-here"), AppTechnology::native);
    EXPECT_EQ(detectAppTechnology(std::nullopt), AppTechnology::native);
}

// An application pin's version comes from the application's desktop entry
// (the user's before the system's) and its technology from the folder of
// the running program: an Electron application is "chromium".
TEST(PinnableApps, DetailsOfARunningApplication)
{
    test::TempDir dir;
    test::writeText(dir / "system" / "applications" / "org.example.Chat.desktop",
                    "[Desktop Entry]\nName=Chat\nX-AppVersion=3.1\n");
    test::writeText(dir / "system" / "applications" / "org.example.Editor.desktop",
                    "[Desktop Entry]\nName=Editor\nX-AppVersion=1.0\n");
    test::writeText(dir / "user" / "applications" / "org.example.Editor.desktop",
                    "[Desktop Entry]\nName=Editor\nX-AppVersion=1.2-local\n");
    test::writeText(dir / "opt" / "chat" / "resources" / "app.asar", "");
    test::writeText(dir / "opt" / "chat" / "chat", "");
    test::writeText(dir / "usr" / "bin" / "editor", "");
    std::filesystem::create_directories(dir / "proc" / "100");
    std::filesystem::create_directories(dir / "proc" / "200");
    std::filesystem::create_symlink(dir / "opt" / "chat" / "chat", dir / "proc" / "100" / "exe");
    std::filesystem::create_symlink(dir / "usr" / "bin" / "editor", dir / "proc" / "200" / "exe");
    // A sandboxed Electron application: its program's path is one inside
    // its sandbox, where the host has nothing.
    std::filesystem::create_directories(dir / "proc" / "300" / "root");
    test::writeText(dir / "proc" / "300" / "root" / ".flatpak-info", "[Application]\nname=org.example.Boxed\n");
    test::writeText(dir / "proc" / "300" / "root" / "app" / "boxed" / "resources" / "app.asar", "");
    std::filesystem::create_symlink("/app/boxed/boxed", dir / "proc" / "300" / "exe");
    // The same path claimed by a process outside any sandbox is read on the host.
    std::filesystem::create_directories(dir / "proc" / "400");
    std::filesystem::create_symlink("/app/boxed/boxed", dir / "proc" / "400" / "exe");
    const std::vector<std::filesystem::path> folders = {dir / "user", dir / "system"};
    const struct {
        const char* name;
        std::optional<std::string> id;
        std::int64_t pid;
        std::optional<std::string> version;
        AppTechnology technology;
    } cases[] = {
        {"electronApp", "org.example.Chat", 100, "3.1", AppTechnology::chromium},
        {"userEntryFirst", "org.example.Editor", 200, "1.2-local", AppTechnology::native},
        {"noEntry", "org.example.Unknown", 200, std::nullopt, AppTechnology::native},
        {"noProcess", "org.example.Chat", 999, "3.1", AppTechnology::native},
        {"noId", std::nullopt, 100, std::nullopt, AppTechnology::chromium},
        {"idLeavingTheFolder", "../system/applications/org.example.Chat", 200, std::nullopt, AppTechnology::native},
        {"sandboxedElectronApp", "org.example.Boxed", 300, std::nullopt, AppTechnology::chromium},
        {"hostPathOutsideASandbox", "org.example.Boxed", 400, std::nullopt, AppTechnology::native},
    };
    for (const auto& c : cases) {
        const PinAppDetails details = pinAppDetails(c.id, c.pid, folders, dir / "proc");
        EXPECT_EQ(details.version, c.version) << c.name;
        EXPECT_EQ(details.technology, c.technology) << c.name;
    }
    // This very process: its program's folder.
    EXPECT_EQ(applicationFolder(::getpid()), std::filesystem::read_symlink("/proc/self/exe").parent_path());
    EXPECT_EQ(applicationFolder(0), std::nullopt);
}

struct SummaryCase {
    const char* name;
    std::optional<std::string> role, roleDescription, label;
    std::string summary;
};

void PrintTo(const SummaryCase& c, std::ostream* out)
{
    *out << c.name;
}

class ElementSummary : public ::testing::TestWithParam<SummaryCase> {};
TEST_P(ElementSummary, Text)
{
    const auto& c = GetParam();
    EXPECT_EQ(PageElementInspector::summary(c.role, c.roleDescription, c.label), c.summary);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ElementSummary,
    ::testing::Values(SummaryCase{"Description", "AXButton", "push button", "Save", "push button “Save”"},
                      SummaryCase{"AxRole", "AXCheckBox", std::nullopt, std::nullopt, "checkbox"},
                      SummaryCase{"OtherRole", "link", std::nullopt, "", "link"},
                      SummaryCase{"Nothing", std::nullopt, std::nullopt, std::nullopt, "element"},
                      SummaryCase{"LongLabel", std::nullopt, std::nullopt, std::string(41, 'x'),
                                  "element “" + std::string(40, 'x') + "…”"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
