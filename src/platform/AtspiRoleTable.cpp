#include "platform/AtspiRoleTable.h"

#include <string_view>

namespace quorva {
namespace {

enum class When { always, multiLine, editable, parentIsMenuBar, parentIsMenu, popover, inPopover, opensPopup, popupUnread, xmlRole, topLevel, togglesSwitch };

struct Row {
    AtspiRole role;
    When when;
    std::string_view xmlRole; // for When::xmlRole
    std::string_view axRole;
    std::string_view axSubrole; // empty: none
};

// First matching row wins, so conditional rows come before a role's plain row.
constexpr Row kRows[] = {
    // Buttons and toggles. GTK's popover menus show their items as plain,
    // check and radio buttons, and open them from a toggle button.
    {ATSPI_ROLE_PUSH_BUTTON, When::inPopover, {}, "AXMenuItem", {}},
    {ATSPI_ROLE_PUSH_BUTTON, When::opensPopup, {}, "AXMenuButton", {}},
    {ATSPI_ROLE_PUSH_BUTTON, When::always, {}, "AXButton", {}},
    {ATSPI_ROLE_PUSH_BUTTON_MENU, When::always, {}, "AXMenuButton", {}},
    {ATSPI_ROLE_TOGGLE_BUTTON, When::inPopover, {}, "AXMenuItem", {}},
    {ATSPI_ROLE_TOGGLE_BUTTON, When::opensPopup, {}, "AXMenuButton", {}},
    // A page's switch (role "switch"), told as a toggle button or check box.
    {ATSPI_ROLE_TOGGLE_BUTTON, When::xmlRole, "switch", "AXCheckBox", "AXSwitch"},
    // Not known to be either: no role is better than "a check box" for a menu button.
    {ATSPI_ROLE_TOGGLE_BUTTON, When::popupUnread, {}, {}, {}},
    {ATSPI_ROLE_TOGGLE_BUTTON, When::always, {}, "AXCheckBox", "AXToggle"},
    {ATSPI_ROLE_CHECK_BOX, When::inPopover, {}, "AXMenuItem", {}},
    {ATSPI_ROLE_CHECK_BOX, When::xmlRole, "switch", "AXCheckBox", "AXSwitch"},
    // GTK 4.8's switch, told as a check box that toggles.
    {ATSPI_ROLE_CHECK_BOX, When::togglesSwitch, {}, "AXCheckBox", "AXSwitch"},
    {ATSPI_ROLE_CHECK_BOX, When::always, {}, "AXCheckBox", {}},
    {ATSPI_ROLE_RADIO_BUTTON, When::inPopover, {}, "AXMenuItem", {}},
    {ATSPI_ROLE_RADIO_BUTTON, When::always, {}, "AXRadioButton", {}},
    {ATSPI_ROLE_LINK, When::always, {}, "AXLink", {}},
    {ATSPI_ROLE_COLUMN_HEADER, When::always, {}, "AXButton", "AXSortButton"},
    {ATSPI_ROLE_TABLE_COLUMN_HEADER, When::always, {}, "AXButton", "AXSortButton"},
    {ATSPI_ROLE_ROW_HEADER, When::always, {}, "AXCell", {}},
    {ATSPI_ROLE_TABLE_ROW_HEADER, When::always, {}, "AXCell", {}},
    // Text entry
    {ATSPI_ROLE_PASSWORD_TEXT, When::always, {}, "AXTextField", "AXSecureTextField"},
    {ATSPI_ROLE_ENTRY, When::multiLine, {}, "AXTextArea", {}},
    {ATSPI_ROLE_ENTRY, When::xmlRole, "searchbox", "AXTextField", "AXSearchField"},
    {ATSPI_ROLE_ENTRY, When::always, {}, "AXTextField", {}},
    {ATSPI_ROLE_TEXT, When::multiLine, {}, "AXTextArea", {}},
    {ATSPI_ROLE_TEXT, When::editable, {}, "AXTextField", {}},
    {ATSPI_ROLE_TEXT, When::always, {}, "AXStaticText", {}},
    {ATSPI_ROLE_TERMINAL, When::always, {}, "AXTextArea", {}},
    {ATSPI_ROLE_AUTOCOMPLETE, When::always, {}, "AXComboBox", {}},
    {ATSPI_ROLE_COMBO_BOX, When::editable, {}, "AXComboBox", {}},
    {ATSPI_ROLE_COMBO_BOX, When::always, {}, "AXPopUpButton", {}},
    {ATSPI_ROLE_SPIN_BUTTON, When::always, {}, "AXIncrementor", {}},
    {ATSPI_ROLE_SLIDER, When::always, {}, "AXSlider", {}},
    {ATSPI_ROLE_DIAL, When::always, {}, "AXSlider", {}},
    {ATSPI_ROLE_SCROLL_BAR, When::always, {}, "AXScrollBar", {}},
    {ATSPI_ROLE_PROGRESS_BAR, When::always, {}, "AXProgressIndicator", {}},
    {ATSPI_ROLE_LEVEL_BAR, When::always, {}, "AXLevelIndicator", {}},
    // Menus
    {ATSPI_ROLE_MENU_BAR, When::always, {}, "AXMenuBar", {}},
    {ATSPI_ROLE_MENU, When::parentIsMenuBar, {}, "AXMenuBarItem", {}},
    {ATSPI_ROLE_MENU, When::parentIsMenu, {}, "AXMenuItem", {}},
    {ATSPI_ROLE_MENU, When::always, {}, "AXMenu", {}},
    {ATSPI_ROLE_POPUP_MENU, When::always, {}, "AXMenu", {}},
    {ATSPI_ROLE_PANEL, When::popover, {}, "AXPopover", {}},
    {ATSPI_ROLE_MENU_ITEM, When::parentIsMenuBar, {}, "AXMenuBarItem", {}},
    {ATSPI_ROLE_MENU_ITEM, When::always, {}, "AXMenuItem", {}},
    {ATSPI_ROLE_CHECK_MENU_ITEM, When::always, {}, "AXMenuItem", {}},
    {ATSPI_ROLE_RADIO_MENU_ITEM, When::always, {}, "AXMenuItem", {}},
    {ATSPI_ROLE_TEAROFF_MENU_ITEM, When::always, {}, "AXMenuItem", {}},
    // Tabs, lists, tables, trees
    {ATSPI_ROLE_PAGE_TAB, When::always, {}, "AXTab", {}},
    {ATSPI_ROLE_PAGE_TAB_LIST, When::always, {}, "AXTabGroup", {}},
    {ATSPI_ROLE_LIST, When::always, {}, "AXList", {}},
    {ATSPI_ROLE_LIST_BOX, When::always, {}, "AXList", {}},
    {ATSPI_ROLE_LIST_ITEM, When::always, {}, "AXListItem", {}},
    {ATSPI_ROLE_TABLE, When::always, {}, "AXTable", {}},
    {ATSPI_ROLE_TREE, When::always, {}, "AXOutline", {}},
    {ATSPI_ROLE_TREE_TABLE, When::always, {}, "AXOutline", {}},
    {ATSPI_ROLE_TABLE_ROW, When::always, {}, "AXRow", {}},
    {ATSPI_ROLE_TREE_ITEM, When::always, {}, "AXRow", "AXOutlineRow"},
    {ATSPI_ROLE_TABLE_CELL, When::always, {}, "AXCell", {}},
    // Windows and containers; toolkits expose some windows as plain panes
    {ATSPI_ROLE_FILLER, When::topLevel, {}, "AXWindow", "AXStandardWindow"},
    {ATSPI_ROLE_PANEL, When::topLevel, {}, "AXWindow", "AXStandardWindow"},
    {ATSPI_ROLE_ROOT_PANE, When::topLevel, {}, "AXWindow", "AXStandardWindow"},
    {ATSPI_ROLE_INTERNAL_FRAME, When::topLevel, {}, "AXWindow", "AXStandardWindow"},
    {ATSPI_ROLE_UNKNOWN, When::topLevel, {}, "AXWindow", "AXStandardWindow"},
    {ATSPI_ROLE_APPLICATION, When::always, {}, "AXApplication", {}},
    {ATSPI_ROLE_FRAME, When::always, {}, "AXWindow", "AXStandardWindow"},
    {ATSPI_ROLE_WINDOW, When::always, {}, "AXWindow", {}},
    {ATSPI_ROLE_DIALOG, When::always, {}, "AXWindow", "AXDialog"},
    {ATSPI_ROLE_FILE_CHOOSER, When::always, {}, "AXWindow", "AXDialog"},
    {ATSPI_ROLE_COLOR_CHOOSER, When::always, {}, "AXWindow", "AXDialog"},
    {ATSPI_ROLE_FONT_CHOOSER, When::always, {}, "AXWindow", "AXDialog"},
    {ATSPI_ROLE_ALERT, When::always, {}, "AXWindow", "AXSystemDialog"},
    {ATSPI_ROLE_TOOL_BAR, When::always, {}, "AXToolbar", {}},
    {ATSPI_ROLE_SCROLL_PANE, When::always, {}, "AXScrollArea", {}},
    {ATSPI_ROLE_VIEWPORT, When::always, {}, "AXScrollArea", {}},
    {ATSPI_ROLE_SPLIT_PANE, When::always, {}, "AXSplitGroup", {}},
    {ATSPI_ROLE_SEPARATOR, When::always, {}, "AXSplitter", {}},
    {ATSPI_ROLE_TOOL_TIP, When::always, {}, "AXHelpTag", {}},
    {ATSPI_ROLE_STATUS_BAR, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_HEADER, When::always, {}, "AXGroup", "AXLandmarkBanner"},
    {ATSPI_ROLE_FOOTER, When::always, {}, "AXGroup", "AXLandmarkContentInfo"},
    {ATSPI_ROLE_LANDMARK, When::xmlRole, "navigation", "AXGroup", "AXLandmarkNavigation"},
    {ATSPI_ROLE_LANDMARK, When::xmlRole, "banner", "AXGroup", "AXLandmarkBanner"},
    {ATSPI_ROLE_LANDMARK, When::xmlRole, "complementary", "AXGroup", "AXLandmarkComplementary"},
    {ATSPI_ROLE_LANDMARK, When::xmlRole, "search", "AXGroup", "AXLandmarkSearch"},
    {ATSPI_ROLE_LANDMARK, When::xmlRole, "contentinfo", "AXGroup", "AXLandmarkContentInfo"},
    {ATSPI_ROLE_LANDMARK, When::xmlRole, "main", "AXGroup", "AXLandmarkMain"},
    {ATSPI_ROLE_LANDMARK, When::xmlRole, "region", "AXGroup", "AXLandmarkRegion"},
    {ATSPI_ROLE_LANDMARK, When::always, {}, "AXGroup", {}},
    // Documents
    {ATSPI_ROLE_DOCUMENT_WEB, When::always, {}, "AXWebArea", {}},
    {ATSPI_ROLE_DOCUMENT_FRAME, When::editable, {}, "AXTextArea", {}},
    {ATSPI_ROLE_DOCUMENT_FRAME, When::always, {}, "AXGroup", "AXDocument"},
    {ATSPI_ROLE_DOCUMENT_TEXT, When::always, {}, "AXTextArea", {}},
    {ATSPI_ROLE_DOCUMENT_EMAIL, When::editable, {}, "AXTextArea", {}},
    {ATSPI_ROLE_DOCUMENT_EMAIL, When::always, {}, "AXGroup", "AXDocument"},
    {ATSPI_ROLE_DOCUMENT_SPREADSHEET, When::always, {}, "AXTable", {}},
    {ATSPI_ROLE_DOCUMENT_PRESENTATION, When::always, {}, "AXGroup", "AXDocument"},
    // Text and pictures
    {ATSPI_ROLE_LABEL, When::always, {}, "AXStaticText", {}},
    {ATSPI_ROLE_STATIC, When::always, {}, "AXStaticText", {}},
    {ATSPI_ROLE_CAPTION, When::always, {}, "AXStaticText", {}},
    {ATSPI_ROLE_ACCELERATOR_LABEL, When::always, {}, "AXStaticText", {}},
    {ATSPI_ROLE_HEADING, When::always, {}, "AXHeading", {}},
    {ATSPI_ROLE_IMAGE, When::always, {}, "AXImage", {}},
    {ATSPI_ROLE_ICON, When::always, {}, "AXImage", {}},
    {ATSPI_ROLE_DESKTOP_ICON, When::always, {}, "AXImage", {}},
    {ATSPI_ROLE_ANIMATION, When::always, {}, "AXImage", {}},
    // Groups. An editable one is a document being written (a page's
    // editable part, a word processor's paragraph): typing goes into it.
    {ATSPI_ROLE_SECTION, When::editable, {}, "AXTextArea", {}},
    {ATSPI_ROLE_PARAGRAPH, When::editable, {}, "AXTextArea", {}},
    {ATSPI_ROLE_PANEL, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_FILLER, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_SECTION, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_GROUPING, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_FORM, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_PARAGRAPH, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_ARTICLE, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_BLOCK_QUOTE, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_HTML_CONTAINER, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_INTERNAL_FRAME, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_LAYERED_PANE, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_ROOT_PANE, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_OPTION_PANE, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_GLASS_PANE, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_CANVAS, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_DRAWING_AREA, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_EMBEDDED, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_NOTIFICATION, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_INFO_BAR, When::always, {}, "AXGroup", {}},
    {ATSPI_ROLE_DESKTOP_FRAME, When::always, {}, "AXGroup", {}},
};

bool hasXmlRole(std::string_view roles, std::string_view wanted)
{
    // "xml-roles" may hold several space-separated roles.
    std::size_t start = 0;
    while (start <= roles.size()) {
        const std::size_t end = roles.find(' ', start);
        const std::string_view word = roles.substr(start, end == std::string_view::npos ? roles.size() - start : end - start);
        if (word == wanted)
            return true;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return false;
}

bool matches(const Row& row, const AtspiRoleContext& context)
{
    switch (row.when) {
    case When::always:
        return true;
    case When::multiLine:
        return context.multiLine;
    case When::editable:
        return context.editable;
    case When::parentIsMenuBar:
        return context.parentIsMenuBar;
    case When::parentIsMenu:
        return context.parentIsMenu;
    case When::popover:
        return context.popover;
    case When::inPopover:
        return context.inPopover;
    case When::opensPopup:
        return context.opensPopup;
    case When::popupUnread:
        return context.popupUnread;
    case When::xmlRole:
        return hasXmlRole(context.xmlRoles, row.xmlRole);
    case When::topLevel:
        return context.topLevel;
    case When::togglesSwitch:
        return context.togglesSwitch;
    }
    return false;
}

} // namespace

AxRoleName axRoleFor(AtspiRole role, const AtspiRoleContext& context)
{
    for (const Row& row : kRows) {
        if (row.role != role || !matches(row, context))
            continue;
        AxRoleName name{std::string(row.axRole), std::nullopt};
        if (!row.axSubrole.empty())
            name.subrole = std::string(row.axSubrole);
        return name;
    }
    return {"AXUnknown", std::nullopt};
}

bool looksLikeTypeName(std::string_view name)
{
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    int parts = 0;
    std::size_t i = 0;
    while (i < name.size()) {
        if (!upper(name[i]))
            return false;
        std::size_t j = i + 1;
        while (j < name.size() && lowerOrDigit(name[j]))
            ++j;
        if (j == i + 1)
            return false; // a capital alone ("OK", "GTK"): an abbreviation, no part of a type's name
        ++parts;
        i = j;
    }
    return parts >= 2;
}

} // namespace quorva
