#include "platform/DesktopShortcuts.h"

#include "support/DesktopShortcutSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

constexpr std::uint32_t kWithSuper = 0x100;
constexpr std::uint32_t kWithShift = 0x200;
constexpr std::uint32_t kWithAlt = 0x800;
constexpr std::uint32_t kWithCtrl = 0x1000;

struct AcceleratorCase {
    const char* name;
    const char* text;
    std::optional<std::pair<std::uint32_t, std::string>> combination;
};

void PrintTo(const AcceleratorCase& c, std::ostream* out)
{
    *out << c.name;
}

class GtkAccelerators : public ::testing::TestWithParam<AcceleratorCase> {};

TEST_P(GtkAccelerators, ReadAsModifiersAndKeyLabel)
{
    const auto shortcut = gtkAccelerator(GetParam().text);
    ASSERT_EQ(shortcut.has_value(), GetParam().combination.has_value());
    if (shortcut) {
        EXPECT_EQ(shortcut->carbonModifiers, GetParam().combination->first);
        EXPECT_EQ(shortcut->key, GetParam().combination->second);
    }
}

const AcceleratorCase kGtkCases[] = {
    {"AltF4", "<Alt>F4", std::pair{kWithAlt, std::string("F4")}},
    {"PrimaryIsCtrl", "<Primary><Alt>t", std::pair{kWithCtrl | kWithAlt, std::string("T")}},
    {"ControlAndShiftAnyCase", "<control><SHIFT>Page_Down", std::pair{kWithCtrl | kWithShift, std::string("⇟")}},
    {"SuperAndArrow", "<Super>Left", std::pair{kWithSuper, std::string("←")}},
    {"Mod4IsSuper", "<Mod4>space", std::pair{kWithSuper, std::string("SPACE")}},
    {"AboveTabIsTheGraveKey", "<Alt>Above_Tab", std::pair{kWithAlt, std::string("`")}},
    {"ShiftedTabHasItsName", "<Alt>ISO_Left_Tab", std::pair{kWithAlt | kWithShift, std::string("⇥")}},
    {"PunctuationByName", "<Super>minus", std::pair{kWithSuper, std::string("-")}},
    {"Disabled", "disabled", std::nullopt},
    {"Empty", "", std::nullopt},
    {"KeyWithoutALabel", "<Ctrl>Print", std::nullopt},
    {"UnknownModifier", "<Release>a", std::nullopt},
    {"Unclosed", "<Alt F4", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Desktops, GtkAccelerators, ::testing::ValuesIn(kGtkCases),
                         [](const auto& info) { return std::string(info.param.name); });

class KdeSequences : public ::testing::TestWithParam<AcceleratorCase> {};

TEST_P(KdeSequences, ReadAsModifiersAndKeyLabel)
{
    const auto shortcut = kdeKeySequence(GetParam().text);
    ASSERT_EQ(shortcut.has_value(), GetParam().combination.has_value());
    if (shortcut) {
        EXPECT_EQ(shortcut->carbonModifiers, GetParam().combination->first);
        EXPECT_EQ(shortcut->key, GetParam().combination->second);
    }
}

const AcceleratorCase kKdeCases[] = {
    {"MetaIsSuper", "Meta+D", std::pair{kWithSuper, std::string("D")}},
    {"CtrlAltT", "Ctrl+Alt+T", std::pair{kWithCtrl | kWithAlt, std::string("T")}},
    {"ShiftAndPageDown", "Meta+Shift+PgDown", std::pair{kWithSuper | kWithShift, std::string("⇟")}},
    {"PlusKey", "Meta++", std::pair{kWithSuper, std::string("+")}},
    {"SignItself", "Meta+`", std::pair{kWithSuper, std::string("`")}},
    {"Backtab", "Alt+Backtab", std::pair{kWithAlt | kWithShift, std::string("⇥")}},
    {"None", "none", std::nullopt},
    {"UnknownKey", "Meta+Launch (0)", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Desktops, KdeSequences, ::testing::ValuesIn(kKdeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopShortcutFiles, KdeShortcutsInForceWithTheirDescriptions)
{
    const auto held = kdeGlobalShortcuts("[kwin]\n_k_friendly_name=KWin\nWindow Close=Alt+F4,Alt+F4,Close Window\n"
                                         "Walk Through Windows=Alt+Tab\\tMeta+Tab,Alt+Tab,Walk Through Windows\n"
                                         "Switch to Previous Desktop=none,Meta+Ctrl+Left,Switch to Previous Desktop\n"
                                         "# a comment\n[services][org.kde.konsole.desktop]\n_launch=Ctrl+Alt+T\n");
    const std::vector<DesktopShortcut> expected = {{kWithAlt, "F4", "Close Window"},
                                                   {kWithAlt, "⇥", "Walk Through Windows"},
                                                   {kWithSuper, "⇥", "Walk Through Windows"},
                                                   {kWithCtrl | kWithAlt, "T", "_launch"}};
    EXPECT_EQ(held, expected) << "the default of a shortcut turned off is not in force";
}

TEST(DesktopShortcutFiles, XfceCustomSetStandsForTheDefaultOne)
{
    const auto held = xfceKeyboardShortcuts(R"(<channel name="xfce4-keyboard-shortcuts">
  <property name="commands" type="empty">
    <property name="default" type="empty"><property name="&lt;Alt&gt;F3" type="string" value="appfinder"/></property>
    <property name="custom" type="empty">
      <property name="&lt;Primary&gt;Escape" type="string" value="whiskermenu"/>
      <property name="override" type="bool" value="true"/>
    </property>
  </property>
  <property name="xfwm4" type="empty">
    <property name="default" type="empty"><property name="&lt;Alt&gt;F4" type="string" value="close_window_key"/></property>
  </property>
</channel>)");
    const std::vector<DesktopShortcut> expected = {{kWithCtrl, "⎋", "whiskermenu"}, {kWithAlt, "F4", "close_window_key"}};
    EXPECT_EQ(held, expected);
    EXPECT_TRUE(xfceKeyboardShortcuts("<channel><property name=").empty()) << "a broken file holds nothing";
}

struct DesktopCase {
    const char* name;
    test::DesktopKind kind;
    std::vector<std::pair<std::uint32_t, std::string>> held;
    std::vector<std::pair<std::uint32_t, std::string>> free;
};

void PrintTo(const DesktopCase& c, std::ostream* out)
{
    *out << c.name;
}

class DesktopSettings : public ::testing::TestWithParam<DesktopCase> {};

// Each desktop's settings as it keeps them: the shortcut made by hand is
// held, as are the standard ones still in force; those turned off are not.
TEST_P(DesktopSettings, HoldTheShortcutsInForce)
{
    test::TempDir dir;
    const DesktopShortcutPlaces places = test::writeDesktopShortcutSettings(GetParam().kind, dir.path());
    const auto held = readDesktopShortcuts(places);
    ASSERT_TRUE(held);
    EXPECT_TRUE(holdsCombination(*held, kWithCtrl | kWithAlt | kWithSuper, "N")) << "the shortcut made by hand";
    EXPECT_TRUE(holdsCombination(*held, kWithCtrl | kWithAlt | kWithSuper, "n")) << "a letter in either case";
    EXPECT_FALSE(holdsCombination(*held, kWithCtrl | kWithAlt, "N")) << "the exact modifiers only";
    for (const auto& [modifiers, key] : GetParam().held)
        EXPECT_TRUE(holdsCombination(*held, modifiers, key)) << key;
    for (const auto& [modifiers, key] : GetParam().free)
        EXPECT_FALSE(holdsCombination(*held, modifiers, key)) << key;
}

const DesktopCase kDesktopCases[] = {
    {"Gnome",
     test::DesktopKind::gnome,
     {{kWithSuper, "D"}, {kWithSuper, "⇞"}, {kWithCtrl | kWithAlt, "←"}, {kWithSuper, "L"}},
     {{kWithAlt, "F4"}}},
    {"Kde", test::DesktopKind::kde, {{kWithAlt, "F4"}, {kWithSuper, "D"}, {kWithSuper, "⇥"}}, {{kWithCtrl | kWithAlt, "T"}}},
    {"Xfce", test::DesktopKind::xfce, {{kWithAlt, "F2"}, {kWithAlt, "F4"}}, {{kWithCtrl | kWithAlt, "⌦"}}},
};

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopSettings, ::testing::ValuesIn(kDesktopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopSettingsFound, NoneWhereTheDesktopKeepsNoneOfItsOwn)
{
    test::TempDir dir;
    DesktopShortcutPlaces places = test::writeDesktopShortcutSettings(test::DesktopKind::kde, dir.path());
    places.currentDesktop = "openbox";
    EXPECT_FALSE(readDesktopShortcuts(places)) << "a desktop whose settings are not read";
    places.currentDesktop = "";
    EXPECT_FALSE(readDesktopShortcuts(places));
    test::TempDir empty;
    places.currentDesktop = "KDE";
    places.configHome = empty.path();
    EXPECT_FALSE(readDesktopShortcuts(places)) << "KDE without its shortcuts file";
    places.currentDesktop = "GNOME";
    places.gnomeSchemaFolder = empty.path();
    EXPECT_FALSE(readDesktopShortcuts(places)) << "GNOME without its schemas";
}

TEST(DesktopSettingsFound, XfceStartsFromTheSystemsChannel)
{
    test::TempDir dir;
    DesktopShortcutPlaces places = test::writeDesktopShortcutSettings(test::DesktopKind::xfce, dir.path());
    const auto channel = std::filesystem::path("xfce4") / "xfconf" / "xfce-perchannel-xml" / "xfce4-keyboard-shortcuts.xml";
    std::filesystem::create_directories((dir.path() / "xdg" / channel).parent_path());
    std::filesystem::rename(places.configHome / channel, dir.path() / "xdg" / channel);
    const auto held = readDesktopShortcuts(places);
    ASSERT_TRUE(held);
    EXPECT_TRUE(holdsCombination(*held, kWithCtrl | kWithAlt | kWithSuper, "N"));
}

} // namespace
} // namespace quorva
