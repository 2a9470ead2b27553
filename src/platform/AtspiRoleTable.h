#pragma once

#include <atspi/atspi-constants.h>

#include <optional>
#include <string>
#include <string_view>

namespace quorva {

// What, besides its role, decides how an AT-SPI element is named.
struct AtspiRoleContext {
    bool multiLine = false;       // state MULTI_LINE
    bool editable = false;        // state EDITABLE
    bool parentIsMenuBar = false; // the parent's role is MENU_BAR
    bool parentIsMenu = false;    // the parent's role is MENU or POPUP_MENU: GTK 3 lists a submenu's items
                                  // under the item that opens it, so a MENU there is that item
    bool popover = false;         // a GTK popover: a pane that pops up for another element (POPUP_FOR)
    bool inPopover = false;       // inside such a popover, where GTK's menus put their items as buttons
    bool opensPopup = false;      // a popover or a menu pops up for this button (GTK's menu buttons)
    bool popupUnread = false;     // whether anything pops up for this GTK button could not be read (its
                                  // application timed out): a toggle button is then a menu button or not
    bool topLevel = false;        // a direct child of its application (a toolkit's window)
    bool togglesSwitch = false;   // a GTK check box whose first action is "toggle": GTK 4.8's switch (its
                                  // check buttons have no action)
    std::string xmlRoles;         // the object attribute "xml-roles" (web landmarks), may be empty

    friend bool operator==(const AtspiRoleContext&, const AtspiRoleContext&) = default;
};

// The role and subrole a recording stores for an element ("AXButton",
// "AXTextField" with "AXSecureTextField", "AXWebArea", ...).
struct AxRoleName {
    std::string role;
    std::optional<std::string> subrole;

    friend bool operator==(const AxRoleName&, const AxRoleName&) = default;
};

// The one table from AT-SPI roles and states to stored role names. Roles the
// table does not know are "AXUnknown".
AxRoleName axRoleFor(AtspiRole role, const AtspiRoleContext& context = {});

// Whether `name` is written as a type is ("GtkMenuButton", "AdwGizmo",
// "HistoryView"): one word of two capitalised parts or more. GTK 4 gives an
// element it was given no name for its type's name.
bool looksLikeTypeName(std::string_view name);

} // namespace quorva
