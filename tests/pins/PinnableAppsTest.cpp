#include "pins/PageElementInspector.h"
#include "pins/PinnableApps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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
