#include "platform/AtspiRoleTable.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

struct RoleCase {
    AtspiRole role;
    AtspiRoleContext context;
    const char* axRole;
    const char* axSubrole; // null: none
};

// The case's readable name: the stored role (and subrole) and the index, as
// several cases share a stored role.
std::string caseName(const RoleCase& c)
{
    std::string name = c.axRole;
    if (c.axSubrole)
        name += std::string("_") + c.axSubrole;
    return name;
}

void PrintTo(const RoleCase& c, std::ostream* out)
{
    *out << "role " << int(c.role) << " -> " << caseName(c);
}

class AtspiRoleMapping : public ::testing::TestWithParam<RoleCase> {};

TEST_P(AtspiRoleMapping, GivesTheStoredRoleNames)
{
    const RoleCase& c = GetParam();
    const AxRoleName name = axRoleFor(c.role, c.context);
    EXPECT_EQ(name.role, c.axRole);
    if (c.axSubrole)
        EXPECT_EQ(name.subrole, std::optional<std::string>(c.axSubrole));
    else
        EXPECT_FALSE(name.subrole.has_value()) << *name.subrole;
}

AtspiRoleContext multiLine()
{
    AtspiRoleContext c;
    c.multiLine = true;
    return c;
}
AtspiRoleContext editable()
{
    AtspiRoleContext c;
    c.editable = true;
    return c;
}
AtspiRoleContext inMenuBar()
{
    AtspiRoleContext c;
    c.parentIsMenuBar = true;
    return c;
}
AtspiRoleContext topLevel()
{
    AtspiRoleContext c;
    c.topLevel = true;
    return c;
}
AtspiRoleContext togglesSwitch()
{
    AtspiRoleContext c;
    c.togglesSwitch = true;
    return c;
}
AtspiRoleContext xml(const char* roles)
{
    AtspiRoleContext c;
    c.xmlRoles = roles;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AtspiRoleMapping,
    ::testing::Values(
        RoleCase{ATSPI_ROLE_PUSH_BUTTON, {}, "AXButton", nullptr},
        RoleCase{ATSPI_ROLE_PUSH_BUTTON_MENU, {}, "AXMenuButton", nullptr},
        RoleCase{ATSPI_ROLE_TOGGLE_BUTTON, {}, "AXCheckBox", "AXToggle"},
        RoleCase{ATSPI_ROLE_CHECK_BOX, {}, "AXCheckBox", nullptr},
        // A page's switch: Chromium tells it a toggle button, Firefox a check box.
        RoleCase{ATSPI_ROLE_TOGGLE_BUTTON, xml("switch"), "AXCheckBox", "AXSwitch"},
        RoleCase{ATSPI_ROLE_CHECK_BOX, xml("switch"), "AXCheckBox", "AXSwitch"},
        // GTK 4.8's switch: a check box whose action toggles (its check buttons have none).
        RoleCase{ATSPI_ROLE_CHECK_BOX, togglesSwitch(), "AXCheckBox", "AXSwitch"},
        RoleCase{ATSPI_ROLE_RADIO_BUTTON, {}, "AXRadioButton", nullptr},
        RoleCase{ATSPI_ROLE_LINK, {}, "AXLink", nullptr},
        RoleCase{ATSPI_ROLE_PASSWORD_TEXT, {}, "AXTextField", "AXSecureTextField"},
        RoleCase{ATSPI_ROLE_ENTRY, {}, "AXTextField", nullptr},
        RoleCase{ATSPI_ROLE_ENTRY, multiLine(), "AXTextArea", nullptr},
        RoleCase{ATSPI_ROLE_ENTRY, xml("searchbox"), "AXTextField", "AXSearchField"},
        RoleCase{ATSPI_ROLE_TEXT, editable(), "AXTextField", nullptr},
        RoleCase{ATSPI_ROLE_TEXT, multiLine(), "AXTextArea", nullptr},
        RoleCase{ATSPI_ROLE_TEXT, {}, "AXStaticText", nullptr},
        RoleCase{ATSPI_ROLE_LABEL, {}, "AXStaticText", nullptr},
        RoleCase{ATSPI_ROLE_COMBO_BOX, {}, "AXPopUpButton", nullptr},
        RoleCase{ATSPI_ROLE_COMBO_BOX, editable(), "AXComboBox", nullptr},
        RoleCase{ATSPI_ROLE_MENU_BAR, {}, "AXMenuBar", nullptr},
        RoleCase{ATSPI_ROLE_MENU, inMenuBar(), "AXMenuBarItem", nullptr},
        RoleCase{ATSPI_ROLE_MENU, {}, "AXMenu", nullptr},
        RoleCase{ATSPI_ROLE_POPUP_MENU, {}, "AXMenu", nullptr},
        RoleCase{ATSPI_ROLE_MENU_ITEM, {}, "AXMenuItem", nullptr},
        RoleCase{ATSPI_ROLE_MENU_ITEM, inMenuBar(), "AXMenuBarItem", nullptr},
        RoleCase{ATSPI_ROLE_CHECK_MENU_ITEM, {}, "AXMenuItem", nullptr},
        RoleCase{ATSPI_ROLE_PAGE_TAB, {}, "AXTab", nullptr},
        RoleCase{ATSPI_ROLE_PAGE_TAB_LIST, {}, "AXTabGroup", nullptr},
        RoleCase{ATSPI_ROLE_LIST, {}, "AXList", nullptr},
        RoleCase{ATSPI_ROLE_LIST_ITEM, {}, "AXListItem", nullptr},
        RoleCase{ATSPI_ROLE_TABLE, {}, "AXTable", nullptr},
        RoleCase{ATSPI_ROLE_TREE, {}, "AXOutline", nullptr},
        RoleCase{ATSPI_ROLE_TABLE_ROW, {}, "AXRow", nullptr},
        RoleCase{ATSPI_ROLE_TREE_ITEM, {}, "AXRow", "AXOutlineRow"},
        RoleCase{ATSPI_ROLE_TABLE_CELL, {}, "AXCell", nullptr},
        RoleCase{ATSPI_ROLE_SLIDER, {}, "AXSlider", nullptr},
        RoleCase{ATSPI_ROLE_SPIN_BUTTON, {}, "AXIncrementor", nullptr},
        RoleCase{ATSPI_ROLE_SCROLL_BAR, {}, "AXScrollBar", nullptr},
        RoleCase{ATSPI_ROLE_SCROLL_PANE, {}, "AXScrollArea", nullptr},
        RoleCase{ATSPI_ROLE_TOOL_BAR, {}, "AXToolbar", nullptr},
        RoleCase{ATSPI_ROLE_APPLICATION, {}, "AXApplication", nullptr},
        RoleCase{ATSPI_ROLE_FRAME, {}, "AXWindow", "AXStandardWindow"},
        RoleCase{ATSPI_ROLE_WINDOW, {}, "AXWindow", nullptr},
        RoleCase{ATSPI_ROLE_DIALOG, {}, "AXWindow", "AXDialog"},
        RoleCase{ATSPI_ROLE_ALERT, {}, "AXWindow", "AXSystemDialog"},
        RoleCase{ATSPI_ROLE_DOCUMENT_WEB, {}, "AXWebArea", nullptr},
        RoleCase{ATSPI_ROLE_LANDMARK, xml("navigation"), "AXGroup", "AXLandmarkNavigation"},
        RoleCase{ATSPI_ROLE_LANDMARK, xml("banner"), "AXGroup", "AXLandmarkBanner"},
        RoleCase{ATSPI_ROLE_LANDMARK, xml("complementary"), "AXGroup", "AXLandmarkComplementary"},
        RoleCase{ATSPI_ROLE_LANDMARK, xml("region search"), "AXGroup", "AXLandmarkSearch"},
        RoleCase{ATSPI_ROLE_LANDMARK, xml("contentinfo"), "AXGroup", "AXLandmarkContentInfo"},
        RoleCase{ATSPI_ROLE_LANDMARK, xml("region"), "AXGroup", "AXLandmarkRegion"},
        RoleCase{ATSPI_ROLE_LANDMARK, xml("searching"), "AXGroup", nullptr},
        RoleCase{ATSPI_ROLE_HEADER, {}, "AXGroup", "AXLandmarkBanner"},
        RoleCase{ATSPI_ROLE_FOOTER, {}, "AXGroup", "AXLandmarkContentInfo"},
        RoleCase{ATSPI_ROLE_PANEL, {}, "AXGroup", nullptr},
        RoleCase{ATSPI_ROLE_PANEL, topLevel(), "AXWindow", "AXStandardWindow"},
        RoleCase{ATSPI_ROLE_FILLER, topLevel(), "AXWindow", "AXStandardWindow"},
        RoleCase{ATSPI_ROLE_FILLER, {}, "AXGroup", nullptr},
        // A document being written takes typing as a text area does.
        RoleCase{ATSPI_ROLE_SECTION, editable(), "AXTextArea", nullptr},
        RoleCase{ATSPI_ROLE_SECTION, {}, "AXGroup", nullptr},
        RoleCase{ATSPI_ROLE_PARAGRAPH, editable(), "AXTextArea", nullptr},
        RoleCase{ATSPI_ROLE_DOCUMENT_FRAME, editable(), "AXTextArea", nullptr},
        RoleCase{ATSPI_ROLE_DOCUMENT_FRAME, {}, "AXGroup", "AXDocument"},
        RoleCase{ATSPI_ROLE_DOCUMENT_TEXT, {}, "AXTextArea", nullptr},
        RoleCase{ATSPI_ROLE_TERMINAL, {}, "AXTextArea", nullptr},
        RoleCase{ATSPI_ROLE_PUSH_BUTTON, topLevel(), "AXButton", nullptr},
        RoleCase{ATSPI_ROLE_IMAGE, {}, "AXImage", nullptr},
        RoleCase{ATSPI_ROLE_HEADING, {}, "AXHeading", nullptr},
        RoleCase{ATSPI_ROLE_INVALID, {}, "AXUnknown", nullptr},
        RoleCase{ATSPI_ROLE_UNKNOWN, {}, "AXUnknown", nullptr}),
    [](const ::testing::TestParamInfo<RoleCase>& info) { return caseName(info.param) + "_" + std::to_string(info.index); });

// Menus as GTK 3 and Qt expose them: each case is what the toolkit shows and
// the role that gives the menu step ("Choose “File › Save As”") or the
// menu opener's step.
struct MenuCase {
    const char* what;
    AtspiRole role;
    AtspiRoleContext context;
    const char* axRole;
    const char* axSubrole; // null: none
};

void PrintTo(const MenuCase& c, std::ostream* out)
{
    *out << c.what;
}

class AtspiMenuRoles : public ::testing::TestWithParam<MenuCase> {};

TEST_P(AtspiMenuRoles, GiveTheMenuRoles)
{
    const MenuCase& c = GetParam();
    const AxRoleName name = axRoleFor(c.role, c.context);
    EXPECT_EQ(name.role, c.axRole);
    EXPECT_EQ(name.subrole, c.axSubrole ? std::optional<std::string>(c.axSubrole) : std::nullopt);
}

AtspiRoleContext inMenu()
{
    AtspiRoleContext c;
    c.parentIsMenu = true;
    return c;
}
AtspiRoleContext popover()
{
    AtspiRoleContext c;
    c.popover = true;
    return c;
}
AtspiRoleContext inPopover()
{
    AtspiRoleContext c;
    c.inPopover = true;
    return c;
}
AtspiRoleContext opensPopup()
{
    AtspiRoleContext c;
    c.opensPopup = true;
    return c;
}
AtspiRoleContext popupUnread(bool opens = false)
{
    AtspiRoleContext c;
    c.popupUnread = true;
    c.opensPopup = opens;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Gtk3AndQt, AtspiMenuRoles,
    ::testing::Values(
        // GTK 3 menu bar: its items open their menus and are MENU under the bar.
        MenuCase{"Gtk3MenuBar", ATSPI_ROLE_MENU_BAR, {}, "AXMenuBar", nullptr},
        MenuCase{"Gtk3MenuBarItem", ATSPI_ROLE_MENU, inMenuBar(), "AXMenuBarItem", nullptr},
        MenuCase{"Gtk3MenuItem", ATSPI_ROLE_MENU_ITEM, {}, "AXMenuItem", nullptr},
        // A submenu's items hang under the item that opens it, which is a MENU.
        MenuCase{"Gtk3ItemOpeningASubmenu", ATSPI_ROLE_MENU, inMenu(), "AXMenuItem", nullptr},
        MenuCase{"Gtk3CheckMenuItem", ATSPI_ROLE_CHECK_MENU_ITEM, {}, "AXMenuItem", nullptr},
        MenuCase{"Gtk3RadioMenuItem", ATSPI_ROLE_RADIO_MENU_ITEM, {}, "AXMenuItem", nullptr},
        MenuCase{"Gtk3TearoffMenuItem", ATSPI_ROLE_TEAROFF_MENU_ITEM, {}, "AXMenuItem", nullptr},
        // A context menu: a MENU in a pop-up window, or under its menu button.
        MenuCase{"Gtk3PopupMenu", ATSPI_ROLE_MENU, {}, "AXMenu", nullptr},
        // Popover menus: a pane that pops up for a toggle button, items as buttons.
        MenuCase{"Gtk3Popover", ATSPI_ROLE_PANEL, popover(), "AXPopover", nullptr},
        MenuCase{"Gtk3PopoverMenuButton", ATSPI_ROLE_TOGGLE_BUTTON, opensPopup(), "AXMenuButton", nullptr},
        MenuCase{"Gtk3PopoverOpenedByPushButton", ATSPI_ROLE_PUSH_BUTTON, opensPopup(), "AXMenuButton", nullptr},
        MenuCase{"Gtk3PopoverItem", ATSPI_ROLE_PUSH_BUTTON, inPopover(), "AXMenuItem", nullptr},
        MenuCase{"Gtk3PopoverCheckItem", ATSPI_ROLE_CHECK_BOX, inPopover(), "AXMenuItem", nullptr},
        MenuCase{"Gtk3PopoverRadioItem", ATSPI_ROLE_RADIO_BUTTON, inPopover(), "AXMenuItem", nullptr},
        MenuCase{"Gtk3PopoverToggleItem", ATSPI_ROLE_TOGGLE_BUTTON, inPopover(), "AXMenuItem", nullptr},
        // Outside popovers the same roles stay what they are.
        MenuCase{"Gtk3ToggleButton", ATSPI_ROLE_TOGGLE_BUTTON, {}, "AXCheckBox", "AXToggle"},
        // A toggle button whose application timed out before telling what
        // pops up for it may be a menu button: it has no role then.
        MenuCase{"Gtk3ToggleButtonWhosePopupWasNotRead", ATSPI_ROLE_TOGGLE_BUTTON, popupUnread(), "", nullptr},
        MenuCase{"Gtk3MenuButtonKnownBeforeATimeOut", ATSPI_ROLE_TOGGLE_BUTTON, popupUnread(true), "AXMenuButton", nullptr},
        MenuCase{"Gtk3PushButtonWhosePopupWasNotRead", ATSPI_ROLE_PUSH_BUTTON, popupUnread(), "AXButton", nullptr},
        MenuCase{"Gtk3PlainPanel", ATSPI_ROLE_PANEL, {}, "AXGroup", nullptr},
        // Qt: menu bar items are MENU_ITEM under the bar; a QMenu is a POPUP_MENU of MENU_ITEMs,
        // also the item that opens a submenu.
        MenuCase{"QtMenuBarItem", ATSPI_ROLE_MENU_ITEM, inMenuBar(), "AXMenuBarItem", nullptr},
        MenuCase{"QtMenu", ATSPI_ROLE_POPUP_MENU, {}, "AXMenu", nullptr},
        MenuCase{"QtMenuItem", ATSPI_ROLE_MENU_ITEM, inMenu(), "AXMenuItem", nullptr},
        MenuCase{"QtToolButtonWithMenu", ATSPI_ROLE_PUSH_BUTTON_MENU, {}, "AXMenuButton", nullptr}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.what); });

// GTK 4 names an element it was given no name for by its type; a person's
// words, abbreviations and single words are names.
TEST(TypeNames, AreToldFromNames)
{
    const std::pair<const char*, bool> cases[] = {
        {"GtkMenuButton", true}, {"AdwGizmo", true},  {"HistoryView", true}, {"GtkStackPage", true},
        {"Gtk4Button", true},    {"OK", false},       {"Basic", false},      {"Primary menu", false},
        {"7 7", false},          {"GTKButton", false}, {"", false},          {"Save As", false},
        {"mod mod", false},      {"iPhone", false},   {"Ctrl+Alt+B", false},
    };
    for (const auto& [name, typeName] : cases)
        EXPECT_EQ(looksLikeTypeName(name), typeName) << name;
}

} // namespace
} // namespace quorva
