#include "platform/AtspiAccessibility.h"

#include "platform/AccessibilityThread.h"
#include "platform/AtspiRoleTable.h"
#include "platform/AtspiTextPosition.h"
#include "platform/ControlChanges.h"
#include "platform/FocusRepeats.h"
#include "platform/FocusSignalStamps.h"
#include "platform/GObjectRef.h"
#include "platform/SandboxedApps.h"
#include "platform/ToldNames.h"
#include "platform/UptimeClock.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <tuple>
#include <map>
#include <set>
#include <utility>
#include <limits>
#include <string_view>
#include <thread>

namespace quorva {
namespace {

constexpr int kCallTimeoutMs = 250;       // every call into another application
constexpr double kUnresponsivePause = 5.0; // an application that timed out is left alone this long
// Every call when an application that did not answer is asked again: on a
// loaded machine an application busy redrawing answers late, not never.
constexpr int kPatientCallTimeoutMs = 1000;
// A read of an object's states tells no error: one that failed after this
// long waited out the call's time-out (see AtspiElement::stateTold).
constexpr auto kStatesTimedOutAfter = std::chrono::milliseconds(kCallTimeoutMs * 4 / 5);
constexpr int kMaxDescent = 32;
// Pauses before asking a web page again about the element at a point (see elementAt).
constexpr int kPageRecheckPausesMs[] = {25, 50};
// Pauses before asking a window again that answered a point with itself.
constexpr int kWindowRecheckPausesMs[] = {40, 80};
constexpr std::size_t kFocusSearchLimit = 800;
constexpr double kFocusSearchBudget = 0.3;
// Seconds a search for the focus that nothing waits on may take: on a busy
// machine an application's tree is read slowly.
constexpr double kPatientFocusSearchBudget = 2.0;
// Seconds the search for the focus goes on, in all, once it found only a tab
// marked focused (the editor of its page may hold the focus further down).
constexpr double kFocusSearchBudgetPastATab = 2.0;
constexpr int kPopoverClimb = 24;             // levels from a button up to its window
constexpr int kPopoverSearchLimit = 64;       // children of a window looked at for its popovers
constexpr double kPlacementLife = 1.0;        // seconds what a climb learnt about popovers is kept
constexpr std::size_t kPlacementLimit = 20000;
constexpr double kMaxWindowMargin = 120;      // pixels of shadow and border around a GTK 4 window, at most
constexpr double kRememberedMarginPenalty = 20; // a window let in by the margin last seen, not by its size now
constexpr std::size_t kBoxlessChildLimit = 8; // children of a top-level without a box looked at
constexpr double kBoxTolerance = 4;           // pixels a toolkit's hit test reaches beyond an element's box
constexpr int kBoxClimb = 8;                  // levels climbed for an element whose box holds the point
constexpr double kPopupMismatch = 16;         // pixels a pop-up's window may differ from the tree's
constexpr std::size_t kOptionLimit = 200;     // options of a drop-down list looked at
constexpr std::size_t kPopoverTreeLimit = 800; // elements of an application's windows searched for a shown popover
constexpr double kPopoverTreeBudget = 0.5;     // seconds that search may take
constexpr double kPopoverSearchPause = 5.0;    // seconds a pop-up found to hold no popover is not searched again
constexpr double kPopupSizeSlack = 2;          // pixels a popover's box may differ from its pop-up window's

std::string busNameOf(AtspiAccessible* object)
{
    const AtspiObject* o = reinterpret_cast<const AtspiObject*>(object);
    return o && o->app && o->app->bus_name ? std::string(o->app->bus_name) : std::string();
}

// An object's name among all applications' objects.
std::string objectKey(AtspiAccessible* object)
{
    const auto* o = reinterpret_cast<const AtspiObject*>(object);
    return busNameOf(object) + (o && o->path ? std::string(o->path) : std::string());
}

// Where a container stands towards GTK's popovers, as a climb found it.
struct Placement {
    bool insidePopover = false; // it, or one of its ancestors, is a popover
    std::string window;         // the key of its window
    double readAt = 0;
};

// A window's popovers and what they pop up for, by key.
struct PopoverWindow {
    GRef<AtspiAccessible> window;
    std::set<std::string> popovers;
    std::set<std::string> targets;
    double readAt = 0;
    bool complete = false; // every child was read: what is not among the popovers is none
};

// Both on the accessibility thread only.
std::map<std::string, Placement>& popoverPlacements()
{
    static std::map<std::string, Placement> map;
    return map;
}

std::map<std::string, PopoverWindow>& popoverWindows()
{
    static std::map<std::string, PopoverWindow> map;
    return map;
}

// The same object of the same application, whichever handle names it.
bool sameObject(AtspiAccessible* first, AtspiAccessible* second)
{
    if (!first || !second)
        return false;
    if (first == second)
        return true;
    const auto* a = reinterpret_cast<const AtspiObject*>(first);
    const auto* b = reinterpret_cast<const AtspiObject*>(second);
    return a->path && b->path && std::string_view(a->path) == b->path && busNameOf(first) == busNameOf(second);
}

bool isTimeout(const GError* error)
{
    if (!error || !error->message)
        return false;
    const std::string_view message(error->message);
    return message.find("NoReply") != std::string_view::npos || message.find("did not receive a reply") != std::string_view::npos
        || message.find("Did not receive a reply") != std::string_view::npos
        || message.find("imed out") != std::string_view::npos || message.find("Timeout") != std::string_view::npos;
}

std::optional<std::string> nonEmpty(gchar* text)
{
    if (!text)
        return std::nullopt;
    std::string value(text);
    g_free(text);
    if (value.empty())
        return std::nullopt;
    return value;
}

// Whether an application answers relative to its windows, by bus name, as
// its application object told. On the accessibility thread only.
std::map<std::string, bool>& relativeApplications()
{
    static std::map<std::string, bool> map;
    return map;
}

// Where an application's coordinates start on the screen.
struct WindowOrigin {
    double x = 0;
    double y = 0;
};

} // namespace

class AtspiElement final : public AccessibleElement {
public:
    // `origin` is where the toolkit's coordinates start on the screen: (0, 0)
    // for toolkits that answer in screen coordinates, the window's corner for
    // those that answer relative to their window (GTK 4).
    AtspiElement(AtspiAccessibility* service, AtspiAccessible* owned, WindowOrigin origin = {})
        : service_(service), object_(owned), origin_(origin)
    {
    }

    AtspiAccessible* object() const { return object_.get(); }
    WindowOrigin origin() const { return origin_; }
    // Tells no box: one where the element is not known to be on the screen.
    void dropBox() { boxless_ = true; }

    std::optional<std::string> text(std::string_view attribute) const override
    {
        if (skip())
            return std::nullopt;
        const AxRoleName& role = axRole();
        if (attribute == "AXRole")
            return role.role.empty() ? std::nullopt : std::optional<std::string>(role.role);
        if (attribute == "AXSubrole")
            return role.subrole;
        if (attribute == "AXTitle") {
            if (role.role == "AXStaticText")
                return std::nullopt;
            return name();
        }
        if (attribute == "AXDescription") {
            GError* error = nullptr;
            auto value = nonEmpty(atspi_accessible_get_description(object_.get(), &error));
            check(error);
            return value;
        }
        if (attribute == "AXValue")
            return value(role);
        if (attribute == "AXPlaceholderValue")
            return objectAttribute("placeholder-text");
        if (attribute == "AXTerminalText")
            return terminalText();
        if (attribute == "AXDOMIdentifier")
            return objectAttribute("id");
        if (attribute == "AXDOMClassList")
            return objectAttribute("class"); // the class names, separated by blanks
        if (attribute == "AXRoleDescription")
            // Only a page's own wording of the role (aria-roledescription): the
            // toolkits' role names ("push button", "document web") read worse
            // than the role itself.
            return objectAttribute("roledescription");
        if (attribute == "AXIdentifier") {
            // The toolkit's own identifier of the element, when it gives one.
            GError* error = nullptr;
            auto value = nonEmpty(atspi_accessible_get_accessible_id(object_.get(), &error));
            check(error);
            return value;
        }
        if (attribute == "AXPopupValue")
            return objectAttribute("haspopup");
        if (attribute == "AXURL")
            return url();
        return std::nullopt;
    }

    AccessibleElementRef element(std::string_view attribute) const override
    {
        if (skip())
            return nullptr;
        if (attribute == "AXParent")
            return parent();
        if (attribute == "AXWindow") {
            std::shared_ptr<const AtspiElement> current = std::static_pointer_cast<const AtspiElement>(selfRef());
            for (int level = 0; level < 40 && current; ++level) {
                const auto& role = current->axRole().role;
                if (role == "AXWindow")
                    return std::const_pointer_cast<AtspiElement>(current);
                if (role == "AXApplication")
                    return nullptr;
                current = std::static_pointer_cast<const AtspiElement>(current->parent());
            }
            return nullptr;
        }
        if (attribute == "AXTitleUIElement")
            return labelledBy();
        return nullptr;
    }

    std::optional<bool> boolean(std::string_view attribute) const override
    {
        if (skip())
            return std::nullopt;
        if (attribute == "AXHasPopup")
            return hasState(ATSPI_STATE_HAS_POPUP);
        if (attribute == "AXFocused")
            return hasState(ATSPI_STATE_FOCUSED);
        if (attribute == "AXExpanded") {
            if (!hasState(ATSPI_STATE_EXPANDABLE))
                return std::nullopt;
            return hasState(ATSPI_STATE_EXPANDED);
        }
        if (attribute == "AXSelected") {
            const GRef<AtspiStateSet> states = stateSet();
            if (!states)
                return std::nullopt;
            if (atspi_state_set_contains(states.get(), ATSPI_STATE_SELECTED))
                return true;
            // Qt marks the current tab of a tab bar as focused, never as selected.
            if (atspiRole() == ATSPI_ROLE_PAGE_TAB && !atspi_state_set_contains(states.get(), ATSPI_STATE_SELECTABLE))
                return atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED);
            return false;
        }
        if (attribute == "AXValue") {
            // The on or off of a radio button, check box or switch.
            const AtspiRole role = atspiRole();
            if (role != ATSPI_ROLE_RADIO_BUTTON && role != ATSPI_ROLE_CHECK_BOX && role != ATSPI_ROLE_TOGGLE_BUTTON
                && role != ATSPI_ROLE_RADIO_MENU_ITEM && role != ATSPI_ROLE_CHECK_MENU_ITEM)
                return std::nullopt;
            return hasState(ATSPI_STATE_CHECKED);
        }
        return std::nullopt;
    }

    bool hasAttribute(std::string_view attribute) const override
    {
        if (attribute == "AXExpanded")
            return !skip() && hasState(ATSPI_STATE_EXPANDABLE);
        return text(attribute).has_value();
    }

    std::vector<AccessibleElementRef> children(std::size_t limit) const override
    {
        std::vector<AccessibleElementRef> out;
        if (skip())
            return out;
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(object_.get(), &error);
        if (check(error) || count <= 0)
            return out;
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), limit);
        for (std::size_t i = 0; i < n && !skip(); ++i) {
            GError* childError = nullptr;
            AtspiAccessible* child = atspi_accessible_get_child_at_index(object_.get(), static_cast<gint>(i), &childError);
            if (check(childError) || !child) {
                if (child)
                    g_object_unref(child);
                continue;
            }
            out.push_back(wrap(child));
        }
        return out;
    }

    std::optional<ScreenRect> frame() const override
    {
        if (skip() || boxless_)
            return std::nullopt;
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(object_.get()));
        if (!component)
            return std::nullopt;
        GError* error = nullptr;
        AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
        if (check(error) || !rect) {
            g_free(rect);
            return std::nullopt;
        }
        ScreenRect out{origin_.x + static_cast<double>(rect->x), origin_.y + static_cast<double>(rect->y),
                       static_cast<double>(rect->width), static_cast<double>(rect->height)};
        g_free(rect);
        return out;
    }

    std::optional<std::int64_t> processID() const override
    {
        // A bus name is never given to another connection: its process is
        // asked once (of the bus, which a flood of events may slow down).
        static std::map<std::string, std::int64_t> known; // on the accessibility thread only
        const std::string bus = busNameOf(object_.get());
        if (auto it = known.find(bus); !bus.empty() && it != known.end())
            return it->second;
        GError* error = nullptr;
        const guint pid = atspi_accessible_get_process_id(object_.get(), &error);
        if (check(error) || pid == 0)
            return std::nullopt;
        if (!bus.empty())
            known[bus] = static_cast<std::int64_t>(pid);
        return static_cast<std::int64_t>(pid);
    }

    bool isSameElement(const AccessibleElement& other) const override
    {
        const auto* o = dynamic_cast<const AtspiElement*>(&other.underlying());
        if (!o)
            return false;
        if (o->object_.get() == object_.get())
            return true;
        return sameObject(object_.get(), o->object_.get());
    }

    bool hasState(AtspiStateType state) const
    {
        const GRef<AtspiStateSet> states = stateSet();
        return states && atspi_state_set_contains(states.get(), state);
    }

    // Whether the element is in `state`, or nothing when its application did
    // not tell its states in time: libatspi gives no error for this read, and
    // an answer that never came gives no states (or only "defunct", by
    // version). Read as "not shown", a busy application's button would not
    // be under the point, and the box around it would be stored. The look-up
    // counts it as timed out, so that an answer it left without a name is
    // asked for again, waiting longer; the application is not left alone
    // for it: one slow answer does not make the rest of the look-up go
    // unread.
    std::optional<bool> stateTold(AtspiStateType state) const
    {
        const auto asked = std::chrono::steady_clock::now();
        const GRef<AtspiStateSet> states = stateSet();
        if ((!states || atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT))
            && std::chrono::steady_clock::now() - asked >= kStatesTimedOutAfter) {
            AtspiAccessibility::noteTimeout({});
            return std::nullopt;
        }
        return states && atspi_state_set_contains(states.get(), state);
    }

    AtspiRole atspiRole() const
    {
        if (!atspiRole_) {
            GError* error = nullptr;
            const AtspiRole role = atspi_accessible_get_role(object_.get(), &error);
            atspiRole_ = check(error) ? ATSPI_ROLE_INVALID : role;
        }
        return *atspiRole_;
    }

    const AxRoleName& axRole() const
    {
        if (!axRole_) {
            const AtspiRole role = atspiRole();
            AtspiRoleContext context;
            const GRef<AtspiStateSet> states = stateSet();
            if (states) {
                context.multiLine = atspi_state_set_contains(states.get(), ATSPI_STATE_MULTI_LINE);
                context.editable = atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE);
            }
            if (role == ATSPI_ROLE_LANDMARK || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TOGGLE_BUTTON
                || role == ATSPI_ROLE_CHECK_BOX)
                context.xmlRoles = objectAttribute("xml-roles").value_or("");
            const bool parentMatters = role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_FILLER
                                       || role == ATSPI_ROLE_PANEL || role == ATSPI_ROLE_ROOT_PANE
                                       || role == ATSPI_ROLE_INTERNAL_FRAME || role == ATSPI_ROLE_UNKNOWN;
            if (parentMatters) {
                GError* error = nullptr;
                GRef<AtspiAccessible> parentObject(atspi_accessible_get_parent(object_.get(), &error));
                if (!check(error) && parentObject) {
                    GError* roleError = nullptr;
                    const AtspiRole parentRole = atspi_accessible_get_role(parentObject.get(), &roleError);
                    if (!check(roleError)) {
                        context.parentIsMenuBar = parentRole == ATSPI_ROLE_MENU_BAR;
                        context.parentIsMenu = parentRole == ATSPI_ROLE_MENU || parentRole == ATSPI_ROLE_POPUP_MENU;
                        context.topLevel = parentRole == ATSPI_ROLE_APPLICATION;
                    }
                }
            }
            if (!skip())
                addPopoverFacts(role, context);
            // What pops up for a button is read from its application; one
            // that timed out, on this read or a moment before, told nothing.
            context.popupUnread = role == ATSPI_ROLE_TOGGLE_BUTTON && !context.opensPopup && !context.inPopover
                                  && skip() && isGtk();
            axRole_ = role == ATSPI_ROLE_INVALID ? AxRoleName{} : axRoleFor(role, context);
        }
        return *axRole_;
    }

    // GTK shows a popover as a pane that pops up for its button (relation
    // POPUP_FOR), a child of the window whether shown or not; its menus put
    // their items in it as plain, check and radio buttons. A menu button
    // with a classic menu has that menu as its child instead. What the climb
    // to the window learns is kept a moment for the elements around: the
    // sign-in scan reads the role of every element of a window.
    void addPopoverFacts(AtspiRole role, AtspiRoleContext& context) const
    {
        const bool button = role == ATSPI_ROLE_PUSH_BUTTON || role == ATSPI_ROLE_TOGGLE_BUTTON
                            || role == ATSPI_ROLE_CHECK_BOX || role == ATSPI_ROLE_RADIO_BUTTON;
        if ((!button && role != ATSPI_ROLE_PANEL) || !isGtk())
            return;
        const double now = hostUptimeSeconds();
        auto& placements = popoverPlacements();
        if (placements.size() > kPlacementLimit)
            placements.clear();
        // Climb to the window, or to an ancestor placed a moment ago.
        std::vector<std::string> climbed; // keys of the ancestors, nearest first
        std::set<std::string> panesPoppingUp; // those of them that pop up for a control: popovers
        bool panesRead = true;                // every pane climbed told what it pops up for
        std::optional<Placement> above;   // what is known from the first placed ancestor up
        GRef<AtspiAccessible> current(static_cast<AtspiAccessible*>(g_object_ref(object_.get())));
        for (int level = 0; level < kPopoverClimb && !skip(); ++level) {
            GError* error = nullptr;
            GRef<AtspiAccessible> parent(atspi_accessible_get_parent(current.get(), &error));
            if (check(error) || !parent)
                break;
            const std::string key = objectKey(parent.get());
            if (auto it = placements.find(key); it != placements.end() && now - it->second.readAt < kPlacementLife) {
                above = it->second;
                break;
            }
            GError* roleError = nullptr;
            const AtspiRole parentRole = atspi_accessible_get_role(parent.get(), &roleError);
            if (check(roleError) || parentRole == ATSPI_ROLE_APPLICATION)
                break;
            if (parentRole == ATSPI_ROLE_FRAME || parentRole == ATSPI_ROLE_WINDOW || parentRole == ATSPI_ROLE_DIALOG) {
                popoversOf(parent.get(), key, now);
                above = Placement{false, key, now};
                break;
            }
            // A popover is known by its own relation too: the window may
            // list only the popovers it had when it was read (a moment
            // before this one opened).
            if (parentRole == ATSPI_ROLE_PANEL) {
                bool read = true;
                if (!popupTargets(parent.get(), &read).empty())
                    panesPoppingUp.insert(key);
                panesRead = panesRead && read;
            }
            climbed.push_back(key);
            current = std::move(parent);
        }
        if (!above)
            return; // no window above: nothing pops up here
        const PopoverWindow* window = nullptr;
        if (auto it = popoverWindows().find(above->window); it != popoverWindows().end()) {
            if (now - it->second.readAt >= kPlacementLife || !it->second.complete)
                popoversOf(it->second.window.get(), above->window, now);
            window = &popoverWindows().at(above->window);
        }
        if (!window)
            return;
        // Each ancestor climbed is inside a popover when it, or one above it,
        // is one. A window whose children could not all be read, or a pane
        // whose relations could not be (a call that failed on a busy bus),
        // may have hidden a popover: what they can't tell is left for the
        // next read to find, not kept as "outside".
        bool inside = above->insidePopover;
        for (auto it = climbed.rbegin(); it != climbed.rend(); ++it) {
            inside = inside || window->popovers.contains(*it) || panesPoppingUp.contains(*it);
            if (inside || (window->complete && panesRead))
                placements[*it] = Placement{inside, above->window, now};
        }
        const std::string self = objectKey(object_.get());
        if (role == ATSPI_ROLE_PANEL) {
            context.popover = window->popovers.contains(self);
            return;
        }
        context.inPopover = inside;
        if (inside || (role != ATSPI_ROLE_PUSH_BUTTON && role != ATSPI_ROLE_TOGGLE_BUTTON))
            return;
        context.opensPopup = window->targets.contains(self) || hasMenuChild();
    }

    bool hasMenuChild() const
    {
        GError* countError = nullptr;
        if (atspi_accessible_get_child_count(object_.get(), &countError) != 1 || check(countError))
            return false;
        GError* childError = nullptr;
        GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(object_.get(), 0, &childError));
        if (check(childError) || !child)
            return false;
        GError* roleError = nullptr;
        const AtspiRole childRole = atspi_accessible_get_role(child.get(), &roleError);
        return !check(roleError) && (childRole == ATSPI_ROLE_MENU || childRole == ATSPI_ROLE_POPUP_MENU);
    }

    // Reads (again) the popovers among a window's children and what they pop up for.
    void popoversOf(AtspiAccessible* windowObject, const std::string& key, double now) const
    {
        PopoverWindow& window = popoverWindows()[key];
        window.window = GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(windowObject)));
        window.popovers.clear();
        window.targets.clear();
        window.readAt = now;
        window.complete = false;
        GError* countError = nullptr;
        const gint all = atspi_accessible_get_child_count(windowObject, &countError);
        if (check(countError))
            return;
        // Children past the limit are never looked at: reading again would not find them either.
        const gint count = std::min(all, gint(kPopoverSearchLimit));
        bool complete = true;
        for (gint i = 0; i < count; ++i) {
            if (skip()) {
                complete = false;
                break;
            }
            GError* childError = nullptr;
            GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(windowObject, i, &childError));
            if (check(childError) || !child) {
                complete = false;
                continue;
            }
            GError* roleError = nullptr;
            const AtspiRole childRole = atspi_accessible_get_role(child.get(), &roleError);
            if (check(roleError)) {
                complete = false;
                continue;
            }
            if (childRole != ATSPI_ROLE_PANEL)
                continue;
            bool read = true;
            const auto targets = popupTargets(child.get(), &read);
            complete = complete && read;
            if (targets.empty())
                continue;
            window.popovers.insert(objectKey(child.get()));
            window.targets.insert(targets.begin(), targets.end());
        }
        window.complete = complete;
    }

    // The keys of what `pane` pops up for; `read` turns false when its relations could not be read.
    std::vector<std::string> popupTargets(AtspiAccessible* pane, bool* read = nullptr) const
    {
        std::vector<std::string> out;
        GError* error = nullptr;
        GArray* relations = atspi_accessible_get_relation_set(pane, &error);
        if (check(error) || !relations) {
            if (read)
                *read = false;
            return out;
        }
        for (guint i = 0; i < relations->len; ++i) {
            AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
            if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_POPUP_FOR) {
                for (gint t = 0; t < atspi_relation_get_n_targets(relation); ++t) {
                    if (AtspiAccessible* target = atspi_relation_get_target(relation, t)) {
                        out.push_back(objectKey(target));
                        g_object_unref(target);
                    }
                }
            }
            g_object_unref(relation);
        }
        g_array_free(relations, TRUE);
        return out;
    }

    // The shown GTK popover of this window under a point, if any.
    std::shared_ptr<AtspiElement> shownPopoverAt(double x, double y) const
    {
        if (skip() || !isGtk())
            return nullptr;
        GError* countError = nullptr;
        const gint count = std::min(atspi_accessible_get_child_count(object_.get(), &countError), gint(kPopoverSearchLimit));
        if (check(countError))
            return nullptr;
        for (gint i = count - 1; i >= 0 && !skip(); --i) { // the last shown lies on top
            GError* childError = nullptr;
            AtspiAccessible* child = atspi_accessible_get_child_at_index(object_.get(), i, &childError);
            if (check(childError) || !child) {
                if (child)
                    g_object_unref(child);
                continue;
            }
            auto element = std::static_pointer_cast<AtspiElement>(wrap(child));
            GError* roleError = nullptr;
            const AtspiRole role = atspi_accessible_get_role(child, &roleError);
            if (check(roleError) || role != ATSPI_ROLE_PANEL || !element->hasState(ATSPI_STATE_SHOWING))
                continue;
            const auto frame = element->frame();
            if (frame && frame->contains(x, y) && !popupTargets(child).empty())
                return element;
        }
        return nullptr;
    }

    // Whether the application answers positions relative to its windows
    // (GTK 4 on X11), asked once per application. Asked of an application's
    // root object; any other element asks its application's.
    bool answersRelativeToWindow() const
    {
        auto& known = relativeApplications();
        const std::string bus = busNameOf(object_.get());
        if (auto it = known.find(bus); !bus.empty() && it != known.end())
            return it->second;
        if (atspi_accessible_get_role(object_.get(), nullptr) != ATSPI_ROLE_APPLICATION) {
            GError* appError = nullptr;
            AtspiAccessible* app = atspi_accessible_get_application(object_.get(), &appError);
            if (check(appError) || !app) {
                if (app)
                    g_object_unref(app);
                return false;
            }
            return AtspiElement(service_, app, origin_).answersRelativeToWindow();
        }
        GError* error = nullptr;
        gchar* toolkit = atspi_accessible_get_toolkit_name(object_.get(), &error);
        if (check(error)) {
            g_free(toolkit);
            return false;
        }
        GError* versionError = nullptr;
        gchar* version = atspi_accessible_get_toolkit_version(object_.get(), &versionError);
        const bool answered = !check(versionError);
        bool relative = false;
        if (answered && toolkit && version && g_ascii_strncasecmp(toolkit, "gtk", 3) == 0)
            relative = std::atoi(version) >= 4;
        g_free(toolkit);
        g_free(version);
        if (answered && !bus.empty())
            known[bus] = relative;
        return relative;
    }

    // The first few showing children with a box around the point.
    std::shared_ptr<AtspiElement> childWithBoxAt(double x, double y) const
    {
        for (const auto& childRef : children(kBoxlessChildLimit)) {
            auto child = std::static_pointer_cast<AtspiElement>(childRef);
            const auto frame = child->frame();
            if (frame && frame->width > 0 && frame->height > 0 && frame->contains(x, y))
                return child;
        }
        return nullptr;
    }

    bool isGtk() const
    {
        GError* error = nullptr;
        gchar* toolkit = atspi_accessible_get_toolkit_name(object_.get(), &error);
        const bool gtk = !check(error) && toolkit && g_ascii_strncasecmp(toolkit, "gtk", 3) == 0;
        g_free(toolkit);
        return gtk;
    }

    std::optional<std::string> identity() const override { return objectKey(object_.get()); }

    AccessibleElementRef elementAtTextPosition(double x, double y) const override
    {
        if (skip())
            return nullptr;
        AtspiAccessible* found =
            quorva::elementAtTextPosition(object_.get(), static_cast<int>(std::lround(x - origin_.x)),
                                          static_cast<int>(std::lround(y - origin_.y)), [this](GError* error) { check(error); });
        return found ? wrap(found) : nullptr;
    }

    AccessibleElementRef heldCopy() const override
    {
        auto copy = std::make_shared<AtspiElement>(service_, static_cast<AtspiAccessible*>(g_object_ref(object_.get())), origin_);
        copy->setSelf(copy);
        copy->holdsReads_ = true;
        copy->boxless_ = boxless_;
        return copy;
    }

    AccessibleElementRef wrap(AtspiAccessible* owned) const
    {
        auto element = std::make_shared<AtspiElement>(service_, owned, origin_);
        element->setSelf(element);
        return element;
    }

    void setSelf(const std::shared_ptr<AtspiElement>& self) { self_ = self; }

private:
    AccessibleElementRef selfRef() const
    {
        if (auto locked = self_.lock())
            return locked;
        // Not made by wrap(): a fresh handle to the same object.
        return std::make_shared<AtspiElement>(service_, static_cast<AtspiAccessible*>(g_object_ref(object_.get())), origin_);
    }

    bool skip() const { return AtspiAccessibility::isUnresponsive(busNameOf(object_.get())); }

    // Frees `error`; true when there was one. A time-out marks the application.
    bool check(GError* error) const
    {
        if (!error)
            return false;
        if (isTimeout(error))
            AtspiAccessibility::noteTimeout(busNameOf(object_.get()));
        g_error_free(error);
        return true;
    }

    std::optional<std::string> name() const
    {
        GError* error = nullptr;
        auto value = nonEmpty(atspi_accessible_get_name(object_.get(), &error));
        check(error);
        // GTK 4 names an element it was given no name for by its type
        // ("GtkButton", "AdwGizmo", "GtkMenuButton"): no name a person reads.
        if (value && looksLikeTypeName(*value) && answersRelativeToWindow())
            return std::nullopt;
        // GTK 4 names every tab of a notebook alike ("Tab"); the label the
        // tab shows tells one from the next.
        if (value && atspiRole() == ATSPI_ROLE_PAGE_TAB && answersRelativeToWindow())
            if (auto shown = labelShownInside())
                return shown;
        return value;
    }

    // The text of the first label among the element's children.
    std::optional<std::string> labelShownInside() const
    {
        constexpr std::size_t kTabChildLimit = 4;
        for (const auto& childRef : children(kTabChildLimit)) {
            auto child = std::static_pointer_cast<AtspiElement>(childRef);
            if (child->atspiRole() != ATSPI_ROLE_LABEL)
                continue;
            GError* error = nullptr;
            auto text = nonEmpty(atspi_accessible_get_name(child->object(), &error));
            child->check(error);
            if (text)
                return text;
        }
        return std::nullopt;
    }

    std::optional<std::string> objectAttribute(const char* key) const
    {
        const auto table = attributeTable();
        if (!table)
            return std::nullopt;
        const auto it = table->find(key);
        if (it == table->end() || it->second.empty())
            return std::nullopt;
        return it->second;
    }

    // The toolkit's attribute table (a page's id, classes, placeholder, ...),
    // in one call; none when it can't be read.
    std::shared_ptr<const std::map<std::string, std::string, std::less<>>> attributeTable() const
    {
        if (attributesHeld_)
            return heldAttributes_;
        GError* error = nullptr;
        GHashTable* table = atspi_accessible_get_attributes(object_.get(), &error);
        std::shared_ptr<std::map<std::string, std::string, std::less<>>> out;
        if (!check(error) && table) {
            out = std::make_shared<std::map<std::string, std::string, std::less<>>>();
            GHashTableIter iter;
            gpointer key = nullptr;
            gpointer value = nullptr;
            g_hash_table_iter_init(&iter, table);
            while (g_hash_table_iter_next(&iter, &key, &value)) {
                if (key && value)
                    out->emplace(static_cast<const gchar*>(key), static_cast<const gchar*>(value));
            }
        }
        if (table)
            g_hash_table_unref(table);
        if (holdsReads_) {
            heldAttributes_ = out;
            attributesHeld_ = true;
        }
        return out;
    }

    // The element's states, in one call; null when they can't be read.
    GRef<AtspiStateSet> stateSet() const
    {
        const auto ref = [](const GRef<AtspiStateSet>& states) {
            return GRef<AtspiStateSet>(states ? static_cast<AtspiStateSet*>(g_object_ref(states.get())) : nullptr);
        };
        if (statesHeld_)
            return ref(heldStates_);
        GRef<AtspiStateSet> states(atspi_accessible_get_state_set(object_.get()));
        if (holdsReads_) {
            heldStates_ = ref(states);
            statesHeld_ = true;
        }
        return states;
    }

    // What a terminal shows (its last screens), read only of a terminal:
    // whether typed text was echoed is told by it.
    std::optional<std::string> terminalText() const
    {
        if (atspiRole() != ATSPI_ROLE_TERMINAL)
            return std::nullopt;
        GRef<AtspiText> textIface(atspi_accessible_get_text_iface(object_.get()));
        if (!textIface)
            return std::nullopt;
        GError* error = nullptr;
        const gint count = atspi_text_get_character_count(textIface.get(), &error);
        if (check(error) || count < 0)
            return std::nullopt;
        constexpr gint kShown = 20000;
        GError* textError = nullptr;
        gchar* raw = atspi_text_get_text(textIface.get(), std::max(0, count - kShown), count, &textError);
        if (check(textError)) {
            g_free(raw);
            return std::nullopt;
        }
        std::string out = raw ? raw : "";
        g_free(raw);
        return out;
    }

    std::optional<std::string> value(const AxRoleName& role) const
    {
        if (role.subrole == "AXSecureTextField")
            return std::nullopt; // a password is never read
        if (role.role == "AXStaticText") {
            if (auto n = name())
                return n;
        }
        if (role.role == "AXStaticText" || role.role == "AXTextField" || role.role == "AXTextArea"
            || role.role == "AXComboBox") {
            GRef<AtspiText> textIface(atspi_accessible_get_text_iface(object_.get()));
            if (!textIface)
                return std::nullopt;
            GError* error = nullptr;
            const gint count = atspi_text_get_character_count(textIface.get(), &error);
            if (check(error) || count <= 0)
                return std::nullopt;
            GError* textError = nullptr;
            auto out = nonEmpty(atspi_text_get_text(textIface.get(), 0, std::min(count, 4000), &textError));
            check(textError);
            return out;
        }
        GRef<AtspiValue> valueIface(atspi_accessible_get_value_iface(object_.get()));
        if (!valueIface)
            return std::nullopt;
        GError* error = nullptr;
        const gdouble current = atspi_value_get_current_value(valueIface.get(), &error);
        if (check(error) || !std::isfinite(current))
            return std::nullopt;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", current);
        return std::string(buffer);
    }

    std::optional<std::string> url() const
    {
        if (atspiRole() != ATSPI_ROLE_DOCUMENT_WEB)
            return std::nullopt;
        GRef<AtspiDocument> document(atspi_accessible_get_document_iface(object_.get()));
        if (document) {
            for (const char* key : {"DocURL", "URI"}) {
                GError* error = nullptr;
                auto value = nonEmpty(atspi_document_get_document_attribute_value(document.get(), const_cast<gchar*>(key), &error));
                if (check(error))
                    continue;
                if (value)
                    return value;
            }
        }
        return objectAttribute("DocURL");
    }

    AccessibleElementRef parent() const
    {
        GError* error = nullptr;
        AtspiAccessible* p = atspi_accessible_get_parent(object_.get(), &error);
        if (check(error) || !p) {
            if (p)
                g_object_unref(p);
            return nullptr;
        }
        GError* roleError = nullptr;
        const AtspiRole role = atspi_accessible_get_role(p, &roleError);
        // The desktop above the applications is not part of any application.
        if (check(roleError) || role == ATSPI_ROLE_DESKTOP_FRAME) {
            g_object_unref(p);
            return nullptr;
        }
        auto element = std::make_shared<AtspiElement>(service_, p, origin_);
        element->setSelf(element);
        return element;
    }

    AccessibleElementRef labelledBy() const
    {
        GError* error = nullptr;
        GArray* relations = atspi_accessible_get_relation_set(object_.get(), &error);
        if (check(error) || !relations)
            return nullptr;
        AccessibleElementRef out;
        for (guint i = 0; i < relations->len; ++i) {
            AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
            if (!out && atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABELLED_BY
                && atspi_relation_get_n_targets(relation) > 0) {
                if (AtspiAccessible* target = atspi_relation_get_target(relation, 0))
                    out = wrap(target);
            }
            g_object_unref(relation);
        }
        g_array_free(relations, TRUE);
        return out;
    }

    AtspiAccessibility* service_;
    GRef<AtspiAccessible> object_;
    std::weak_ptr<AtspiElement> self_;
    WindowOrigin origin_;
    bool boxless_ = false;
    mutable std::optional<AtspiRole> atspiRole_;
    mutable std::optional<AxRoleName> axRole_;
    // A copy made for one look-up keeps its states and attribute table once read.
    bool holdsReads_ = false;
    mutable bool statesHeld_ = false;
    mutable GRef<AtspiStateSet> heldStates_;
    mutable bool attributesHeld_ = false;
    mutable std::shared_ptr<const std::map<std::string, std::string, std::less<>>> heldAttributes_;
};

namespace {

std::shared_ptr<AtspiElement> makeElement(AtspiAccessibility* service, AtspiAccessible* owned, WindowOrigin origin = {})
{
    auto element = std::make_shared<AtspiElement>(service, owned, origin);
    element->setSelf(element);
    return element;
}

// GTK 4 gives a popover (a menu, a popover dialog) a pop-up X window of its
// own, while its accessible object hangs under the widget that opened it and
// tells its box from where that widget is: its pop-up's corner on the screen
// is its own corner. A popover is a menu or a dialog below a window.
bool isPopoverRole(AtspiRole role)
{
    return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU || role == ATSPI_ROLE_DIALOG;
}

bool sameSize(const ScreenRect& a, const ScreenRect& b)
{
    return std::abs(a.width - b.width) <= kPopupSizeSlack && std::abs(a.height - b.height) <= kPopupSizeSlack;
}

// Roles whose children hold no popover: looked at, never searched below.
bool holdsNoPopover(AtspiRole role)
{
    switch (role) {
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
    case ATSPI_ROLE_SCROLL_BAR:
    case ATSPI_ROLE_SEPARATOR:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_PROGRESS_BAR:
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_TERMINAL:
        return true;
    default:
        return false;
    }
}

// GTK 4's pop-ups (X window and size) searched for a popover in vain, and
// when. On the accessibility thread only.
std::map<std::tuple<std::uint32_t, double, double>, double>& popupsWithoutPopover()
{
    static std::map<std::tuple<std::uint32_t, double, double>, double> map;
    return map;
}

// GTK 4's popovers remembered by their pop-up X window. On the accessibility thread only.
std::map<std::uint32_t, std::shared_ptr<AtspiElement>>& popoversByPopup()
{
    static std::map<std::uint32_t, std::shared_ptr<AtspiElement>> map;
    return map;
}

// The popover `element` lies in: it, or its nearest ancestor that is one
// below a window; none when it lies in none.
std::shared_ptr<AtspiElement> enclosingPopover(const std::shared_ptr<AtspiElement>& element)
{
    constexpr int kClimb = 40;
    std::shared_ptr<AtspiElement> popover;
    std::shared_ptr<AtspiElement> current = element;
    for (int level = 0; level < kClimb && current; ++level) {
        auto parent = std::static_pointer_cast<AtspiElement>(current->element("AXParent"));
        if (!parent)
            return nullptr;
        if (parent->atspiRole() == ATSPI_ROLE_APPLICATION)
            return popover; // `current` is the window: a popover below it, if any
        if (!popover && isPopoverRole(current->atspiRole()))
            popover = current;
        current = parent;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<AtspiElement> AtspiAccessibility::popoverShownIn(const std::shared_ptr<AtspiElement>& app,
                                                                 const X11Windows::Hit& popup)
{
    const auto placedAt = [&](const std::shared_ptr<AtspiElement>& popover) -> std::shared_ptr<AtspiElement> {
        const auto frame = popover->frame(); // relative to the application's windows
        if (!frame || frame->width <= kPopupSizeSlack || frame->height <= kPopupSizeSlack || !sameSize(*frame, popup.client))
            return nullptr;
        auto& known = popoversByPopup();
        if (known.size() > 32)
            known.clear();
        known[popup.window] = popover;
        return makeElement(this, static_cast<AtspiAccessible*>(g_object_ref(popover->object())),
                           WindowOrigin{popup.client.x - frame->x, popup.client.y - frame->y});
    };
    // The popover shown there before, still of its size.
    if (auto it = popoversByPopup().find(popup.window); it != popoversByPopup().end()) {
        if (auto placed = placedAt(it->second))
            return placed;
        popoversByPopup().erase(popup.window);
    }
    // An open popover menu focuses its current item.
    if (lastFocused_ && lastFocusedProcess_ == popup.processID) {
        auto focused = std::static_pointer_cast<AtspiElement>(lastFocused_);
        if (auto popover = enclosingPopover(makeElement(this, static_cast<AtspiAccessible*>(g_object_ref(focused->object())))))
            if (auto placed = placedAt(popover))
                return placed;
    }
    // Else the application's windows, breadth first, within bounds; a
    // pop-up of that size found to hold none (a tooltip) is not searched for
    // again for a while.
    const double start = hostUptimeSeconds();
    auto& searched = popupsWithoutPopover();
    const auto stamp = std::make_tuple(popup.window, popup.client.width, popup.client.height);
    if (auto it = searched.find(stamp); it != searched.end() && start - it->second < kPopoverSearchPause)
        return nullptr;
    std::deque<std::pair<std::shared_ptr<AtspiElement>, bool>> queue; // with whether it is a window
    for (const auto& window : app->children(64))
        queue.emplace_back(std::static_pointer_cast<AtspiElement>(window), true);
    std::size_t seen = 0;
    while (!queue.empty() && seen < kPopoverTreeLimit && hostUptimeSeconds() - start < kPopoverTreeBudget
           && !isUnresponsive(busNameOf(app->object()))) {
        auto [element, window] = std::move(queue.front());
        queue.pop_front();
        ++seen;
        const AtspiRole role = element->atspiRole();
        if (holdsNoPopover(role) || !element->hasState(ATSPI_STATE_VISIBLE))
            continue;
        if (!window && isPopoverRole(role))
            if (auto placed = placedAt(element))
                return placed;
        for (const auto& child : element->children(kPopoverSearchLimit))
            queue.emplace_back(std::static_pointer_cast<AtspiElement>(child), false);
    }
    if (searched.size() > 32)
        searched.clear();
    searched[stamp] = start;
    return nullptr;
}

namespace {

// The margin around a GTK 4 window inside its X window, by X window. On the
// accessibility thread only.
std::map<std::uint32_t, WindowOrigin>& windowMargins()
{
    static std::map<std::uint32_t, WindowOrigin> map;
    return map;
}

std::map<std::string, double>& unresponsiveUntil()
{
    static std::map<std::string, double> map; // on the accessibility thread only
    return map;
}

int timeoutCount = 0; // time-outs noted so far, on the accessibility thread only
int timeoutsBeforeCall = 0;
// The last point look-up passed over the application under the point, left
// alone since an earlier call timed out: it did not answer either.
bool skippedUnresponsive = false;
bool patientNextLookup = false; // the next point look-up asks again after time-outs were forgotten
bool lookingBeneathPopup = false; // a look-up made again beneath a pop-up that lets the point through
bool patientCalls = false;       // every call waits longer (setPatient)

int callTimeoutMs()
{
    return patientCalls ? kPatientCallTimeoutMs : kCallTimeoutMs;
}

// The call time-out of one point look-up, set back when it ends.
class LookupPatience {
public:
    LookupPatience() : patient_(std::exchange(patientNextLookup, false) && !patientCalls)
    {
        if (patient_)
            atspi_set_timeout(kPatientCallTimeoutMs, kPatientCallTimeoutMs);
    }
    ~LookupPatience()
    {
        if (patient_)
            atspi_set_timeout(callTimeoutMs(), callTimeoutMs());
    }
    LookupPatience(const LookupPatience&) = delete;
    LookupPatience& operator=(const LookupPatience&) = delete;

private:
    bool patient_;
};

// The focus followers of the process. The event listener is registered once
// and stays: registering asks the bus, and a bus flooded with events answers
// slowly. On the accessibility thread only.
struct FocusFollower {
    std::weak_ptr<AtspiAccessibility> service;
    FocusHandler handler;
};
std::vector<FocusFollower>& focusFollowers()
{
    static std::vector<FocusFollower> followers;
    return followers;
}

// The arrival of the focus signal whose handlers run now; -1 while none
// does. Set before its stamp is used up: a signal is always either waiting
// or in hand until its handlers are done (see focusToldUntil).
std::atomic<double> focusInHandSince{-1};

void focusEvent(AtspiEvent* event, void*)
{
    if (!event || !event->source || !event->type) {
        if (event)
            g_boxed_free(atspi_event_get_type(), event);
        return;
    }
    const std::string_view type(event->type);
    // Toolkits differ: a state change to focused (GTK, Qt, Chromium's pages), or the older focus event.
    const bool focused = (type.starts_with("object:state-changed:focused") && event->detail1 == 1) || type.starts_with("focus:");
    const bool activated = type.starts_with("window:activate");
    // When the signal reached this process, not when this thread got to it.
    // Only the signals the watch stamps take a stamp (a loss of focus has none).
    const auto* source = reinterpret_cast<const AtspiObject*>(event->source);
    double heard = hostUptimeSeconds();
    if (focused || activated) {
        focusInHandSince.store(focusSignalStamps().earliestSince(-1).value_or(heard));
        heard = focusSignalStamps().arrival(busNameOf(event->source), source->path ? source->path : "", heard);
        focusInHandSince.store(heard);
    }
    // The same change told again is not read again: its stamp is used up all the same.
    static FocusRepeats repeats;
    if (focused && repeats.repeats(objectKey(event->source), heard)) {
        g_boxed_free(atspi_event_get_type(), event);
        focusInHandSince.store(-1);
        return;
    }
    auto& followers = focusFollowers();
    std::erase_if(followers, [](const FocusFollower& f) { return f.service.expired() || !f.handler; });
    // A handler may change the list: it is walked over a copy.
    const std::vector<FocusFollower> current = followers;
    for (const auto& follower : current) {
        auto service = follower.service.lock();
        if (!service)
            continue;
        AccessibleElementRef element;
        if (focused) {
            element = service->placeFocused(makeElement(service.get(), static_cast<AtspiAccessible*>(g_object_ref(event->source))));
            service->noteFocused(element);
        }
        else if (activated)
            element = service->focusedElement();
        if (element)
            follower.handler(element, heard);
    }
    g_boxed_free(atspi_event_get_type(), event);
    focusInHandSince.store(-1);
}

bool listenForFocus()
{
    static AtspiEventListener* listener = nullptr;
    if (listener)
        return true;
    focusSignalStamps(); // the watch is listening before the first signal comes
    listener = atspi_event_listener_new(focusEvent, nullptr, nullptr);
    if (!listener)
        return false;
    for (const char* type : {"object:state-changed:focused", "focus:", "window:activate"}) {
        GError* error = nullptr;
        atspi_event_listener_register(listener, type, &error);
        if (error)
            g_error_free(error);
    }
    return true;
}

} // namespace

AtspiAccessibility::AtspiAccessibility(std::shared_ptr<X11Windows> windows) : windows_(std::move(windows)) {}

AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::isUnresponsive(const std::string& busName)
{
    auto& map = unresponsiveUntil();
    auto it = map.find(busName);
    return it != map.end() && hostUptimeSeconds() < it->second;
}

void AtspiAccessibility::noteTimeout(const std::string& busName)
{
    ++timeoutCount;
    if (!busName.empty())
        unresponsiveUntil()[busName] = hostUptimeSeconds() + kUnresponsivePause;
}

bool AtspiAccessibility::lastCallTimedOut() const
{
    return timeoutCount != timeoutsBeforeCall || skippedUnresponsive;
}

void AtspiAccessibility::forgetTimeouts()
{
    unresponsiveUntil().clear();
    patientNextLookup = true;
}

void AtspiAccessibility::setPatient(bool patient)
{
    patientCalls = patient;
    if (started_ && trusted_)
        atspi_set_timeout(callTimeoutMs(), callTimeoutMs());
}

bool AtspiAccessibility::ensureStarted()
{
    if (started_)
        return trusted_;
    started_ = true;
    const char* a11y = std::getenv("AT_SPI_BUS_ADDRESS");
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if ((!a11y || !*a11y) && (!session || !*session))
        return trusted_ = false; // no bus to reach: never start one
    AccessibilityThread& thread = AccessibilityThread::shared();
    if (!thread.isCurrent())
        return trusted_ = false; // never from another thread: the connection is not shared
    const int result = atspi_init();
    if (result > 1)
        return trusted_ = false;
    if (result == 0) {
        // libatspi asks the bus for every change of state, of a property and
        // among the children of every element of every application, for a
        // cache it only uses inside its own main loop, which runs nowhere
        // here. An application that changes state a thousand times a second
        // (or a list that grows a row at a time) would bury the answers to
        // our own calls under those events, and the look-ups wait while the
        // connection still has signals to hand on: only the changes listened
        // to (the focus) are asked for.
        DBusConnection* bus = atspi_get_a11y_bus();
        for (const char* rule : {"type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'",
                                 "type='signal',interface='org.a11y.atspi.Event.Object',member='PropertyChange'",
                                 "type='signal',interface='org.a11y.atspi.Event.Object',member='ChildrenChanged'"})
            dbus_bus_remove_match(bus, rule, nullptr);
    }
    // Every read asks the application: libatspi answers from its cache only
    // inside its own main loop (never run here) or once a cache mask has been
    // set, and none ever is. Setting the mask to "no cache" would stop this
    // thread for good: when libatspi first meets an application it fetches
    // the list of its objects (GTK sends its whole tree) and stores them while
    // it dispatches the answer, reading each object's states; with the cache
    // off that read is a call made from inside the dispatch, and it waits for
    // the dispatch to end.
    // The connections are dispatched by the accessibility thread only. When it
    // runs the default context, libatspi's own choice (the default context)
    // already is that thread's.
    if (!thread.dispatchesDefaultContext())
        atspi_set_main_context(thread.context());
    atspi_set_timeout(callTimeoutMs(), callTimeoutMs());
    // No cache mask is ever set on an application. Without libatspi's own
    // main loop every read asks the application anyway; a mask would only
    // switch caching on for every other application, and one without the
    // states bit makes libatspi ask an application for states from inside
    // the handler of that application's cache reply, which waits on the
    // connection it is dispatching: this thread would hang for good.
    if (!atspi_get_a11y_bus())
        return trusted_ = false;
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return trusted_ = false;
    GError* error = nullptr;
    atspi_accessible_get_child_count(desktop.get(), &error);
    if (error) {
        g_error_free(error);
        return trusted_ = false;
    }
    return trusted_ = true;
}

void AtspiAccessibility::followFocus(FocusHandler handler)
{
    auto& followers = focusFollowers();
    std::erase_if(followers, [this](const FocusFollower& f) {
        auto service = f.service.lock();
        return !service || service.get() == this;
    });
    if (!handler || !ensureStarted() || !listenForFocus())
        return;
    followers.push_back(FocusFollower{weak_from_this(), std::move(handler)});
}

bool AtspiAccessibility::controlChanged(const std::string& identity, double from, double to) const
{
    return controlChanges().changedBetween(identity, from, to);
}

std::optional<bool> AtspiAccessibility::controlTurned(const std::string& identity, double from, double to) const
{
    return controlChanges().turnedBetween(identity, from, to);
}

bool AtspiAccessibility::textChanged(const std::string& identity, double from, double to) const
{
    return textChanges().changedBetween(identity, from, to);
}

bool AtspiAccessibility::optionSelectedSince(const std::string& identity, double since) const
{
    return selectedOptions().changedBetween(identity, since, std::numeric_limits<double>::infinity());
}

std::map<std::string, std::vector<ToldName>> AtspiAccessibility::namesToldSince(double since) const
{
    return toldNames().since(since);
}

std::optional<double> AtspiAccessibility::focusToldUntil(double since, double now) const
{
    FocusSignalStamps& stamps = focusSignalStamps();
    if (!stamps.listening())
        return std::nullopt;
    // The waiting ones first: a signal taken in hand meanwhile shows below.
    double until = stamps.earliestSince(since).value_or(now);
    const double inHand = focusInHandSince.load();
    if (inHand >= 0)
        until = std::min(until, inHand);
    return std::min(until, now);
}

bool AtspiAccessibility::isTrusted()
{
    return ensureStarted();
}

std::shared_ptr<AtspiElement> AtspiAccessibility::descend(const std::shared_ptr<AtspiElement>& window, double x, double y,
                                                          std::shared_ptr<AtspiElement>* page)
{
    std::shared_ptr<AtspiElement> current = window;
    for (int depth = 0; depth < kMaxDescent; ++depth) {
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(current->object()));
        if (!component || isUnresponsive(busNameOf(current->object())))
            break;
        GError* pointError = nullptr;
        const WindowOrigin origin = current->origin();
        AtspiAccessible* child = atspi_component_get_accessible_at_point(
            component.get(), static_cast<gint>(std::lround(x - origin.x)), static_cast<gint>(std::lround(y - origin.y)),
            ATSPI_COORD_TYPE_SCREEN, &pointError);
        if (pointError) {
            if (isTimeout(pointError))
                noteTimeout(busNameOf(current->object()));
            g_error_free(pointError);
        }
        // GTK 4 answers nothing where the widget under the point has no
        // accessible object of its own (a button's icon): the child whose box
        // holds the point is taken in its place, the last drawn on top.
        if (!child && current->answersRelativeToWindow()) {
            std::shared_ptr<AtspiElement> under;
            const auto holdsPoint = [x, y](const std::shared_ptr<AtspiElement>& element,
                                           const std::optional<ScreenRect>& frame) {
                return frame && frame->width > 0 && frame->height > 0 && frame->contains(x, y)
                       && element->stateTold(ATSPI_STATE_VISIBLE).value_or(false);
            };
            for (const auto& candidate : current->children(kPopoverSearchLimit)) {
                auto element = std::static_pointer_cast<AtspiElement>(candidate);
                const auto frame = element->frame();
                if (frame) {
                    if (holdsPoint(element, frame))
                        under = element;
                    continue;
                }
                // A stack's page has no box of its own (no component at
                // all): what it holds stands where it is drawn.
                for (const auto& inner : element->children(kPopoverSearchLimit)) {
                    auto held = std::static_pointer_cast<AtspiElement>(inner);
                    if (holdsPoint(held, held->frame()))
                        under = held;
                }
            }
            if (!under)
                break;
            current = under;
            continue;
        }
        if (!child)
            break;
        auto next = makeElement(this, child, origin);
        if (next->isSameElement(*current))
            break;
        current = next;
        if (page && current->atspiRole() == ATSPI_ROLE_DOCUMENT_WEB)
            *page = current;
    }
    return current;
}

AccessibleElementRef AtspiAccessibility::elementAt(double x, double y)
{
    timeoutsBeforeCall = timeoutCount;
    skippedUnresponsive = false;
    if (!ensureStarted())
        return nullptr;
    const LookupPatience patience;
    const auto hit = windows_ ? windows_->windowAt(x, y) : std::nullopt;
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    GError* error = nullptr;
    const gint apps = atspi_accessible_get_child_count(desktop.get(), &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    // A sandboxed application's window and its accessibility connection
    // show different processes of the same sandbox.
    const std::optional<ApplicationMatch> owner =
        hit ? std::optional<ApplicationMatch>(ApplicationMatch(hit->processID)) : std::nullopt;
    std::shared_ptr<AtspiElement> best;
    double bestScore = std::numeric_limits<double>::max();
    bool bestRelative = false;
    for (gint i = 0; i < apps; ++i) {
        GError* appError = nullptr;
        AtspiAccessible* appObject = atspi_accessible_get_child_at_index(desktop.get(), i, &appError);
        if (appError)
            g_error_free(appError);
        if (!appObject)
            continue;
        auto app = makeElement(this, appObject);
        if (owner) {
            const auto pid = app->processID();
            if (!pid || !owner->matches(*pid))
                continue;
        }
        // The application under the point (or, without a window there, any
        // one), left alone since a call timed out, did not answer this look-up.
        if (isUnresponsive(busNameOf(appObject))) {
            skippedUnresponsive = true;
            continue;
        }
        // GTK 4 answers every position relative to the window's own corner
        // (it does not know where the window is), whatever coordinate type
        // is asked for: its windows all read (0, 0). The X window under the
        // point tells where that corner is.
        const bool relative = hit && app->answersRelativeToWindow();
        // A GTK 4 popover under the point lies in a pop-up of its own that
        // no window of the tree has the box of.
        if (relative && hit->popup) {
            if (auto popover = popoverShownIn(app, *hit)) {
                best = std::move(popover);
                bestRelative = true;
                break;
            }
        }
        for (const auto& windowRef : app->children(64)) {
            auto window = std::static_pointer_cast<AtspiElement>(windowRef);
            auto frame = window->frame();
            if (!frame || !(frame->width > 0 && frame->height > 0)) {
                // A top-level without a box of its own (Firefox shows an open
                // drop-down list as a combo box at (-1, -1, -1, -1)) stands
                // where its children are.
                window = window->childWithBoxAt(x, y);
                frame = window ? window->frame() : std::nullopt;
                if (!frame)
                    continue;
            }
            double margin = 0;
            bool sameTitle = false;
            bool marginRemembered = false;
            if (relative) {
                const double dw = hit->client.width - frame->width;
                const double dh = hit->client.height - frame->height;
                if (std::abs(frame->x) > 1 || std::abs(frame->y) > 1)
                    continue;
                // The toolkit's window lies centred in the X window, inside
                // the margin drawn for its shadow or resize border. While
                // the window changes size the two sizes disagree for a
                // moment: the margin last seen for that X window holds.
                auto& margins = windowMargins();
                WindowOrigin inset{std::floor(dw / 2), std::floor(dh / 2)};
                if (dw >= 0 && dh >= 0 && dw <= kMaxWindowMargin && dh <= kMaxWindowMargin) {
                    if (margins.size() > kPlacementLimit)
                        margins.clear();
                    margins[hit->window] = inset;
                } else if (auto known = margins.find(hit->window); known != margins.end()) {
                    inset = known->second;
                    marginRemembered = true;
                } else {
                    continue;
                }
                const WindowOrigin origin{hit->client.x + inset.x, hit->client.y + inset.y};
                window = makeElement(this, static_cast<AtspiAccessible*>(g_object_ref(window->object())), origin);
                frame = window->frame();
                margin = std::abs(inset.x - inset.y);
                const auto name = window->text("AXTitle");
                sameTitle = name && hit->title && *name == *hit->title;
            }
            if (!frame || !frame->contains(x, y))
                continue;
            // A GTK 4 window whose states did not come in time is not taken
            // for hidden (see stateTold): the look-up is asked again.
            const std::optional<bool> showing =
                relative ? window->stateTold(ATSPI_STATE_SHOWING) : window->hasState(ATSPI_STATE_SHOWING);
            if (!showing || (!*showing && !window->hasState(ATSPI_STATE_VISIBLE)))
                continue;
            double score = 0;
            if (relative) {
                // A window whose size fits the X window now is the one it
                // shows before another of the application's windows that
                // only the margin remembered lets in: a dialog's button is
                // not looked for in the main window behind the dialog.
                score = margin + (marginRemembered ? kRememberedMarginPenalty : 0) + (sameTitle ? 0 : 50)
                        + (window->hasState(ATSPI_STATE_ACTIVE) ? 0 : 5);
            } else if (hit) {
                score = std::abs(frame->x - hit->bounds.x) + std::abs(frame->y - hit->bounds.y)
                        + std::abs(frame->width - hit->bounds.width) + std::abs(frame->height - hit->bounds.height);
            } else {
                score = window->hasState(ATSPI_STATE_ACTIVE) ? 0 : 1;
            }
            if (score < bestScore) {
                bestScore = score;
                bestRelative = relative;
                best = window;
            }
        }
    }
    if (!best)
        return nullptr;
    // A pop-up window under the point (a drop-down list, a menu) that no
    // window of the tree stands for is one the toolkit keeps elsewhere: Qt
    // and Firefox keep an open list's options under its opener, in the
    // window beneath, which would answer with whatever lies under the pop-up.
    // Chromium shows it as a top-level window without children, its options
    // in the page. Either way the option highlighted has the focus: the one
    // under the point is it or its sibling. Without one, better none than
    // what the user never saw.
    if (hit && !bestRelative) {
        const bool popupOutside = hit->popup && bestScore > kPopupMismatch;
        if (popupOutside || childless(*best)) {
            if (auto option = focusedOptionAt(hit->processID, x, y))
                return option;
            if (popupOutside)
                return nullptr;
        }
    }
    // GTK answers for a window from its content even where one of its
    // popovers (a menu, say) lies on top: a shown popover under the point
    // is where the look-up starts.
    if (auto popover = best->shownPopoverAt(x, y))
        best = popover;
    // A toolkit may answer the first question about a fresh window with the
    // window itself while it builds its tree: ask once more before settling.
    std::shared_ptr<AtspiElement> page;
    std::shared_ptr<AtspiElement> current = descend(best, x, y, &page);
    if (current.get() == best.get() || current->axRole().role == "AXWindow")
        current = descend(best, x, y, &page);
    // Firefox answers nothing below its window for a moment while it
    // updates its tree (right after typing): asked again after short pauses.
    for (const int pauseMs : kWindowRecheckPausesMs) {
        if (current.get() != best.get() && current->axRole().role != "AXWindow")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        if (isUnresponsive(busNameOf(best->object())))
            break;
        current = descend(best, x, y, &page);
    }
    // A GTK 4 popover's pop-up takes clicks only where the popover is drawn,
    // not in the shadow around it, which may lie over the button that opens
    // it. Shown a moment ago, the pop-up may not have its input region yet:
    // a press on that button then reads the new pop-up under the point, and
    // the popover itself answers for it. Once the pop-up lets the point
    // through, the look-up is made again, beneath it. (A pop-up already gone
    // is not asked about: what lies beneath it now is not what was pressed.)
    if (bestRelative && hit && hit->popup && current.get() == best.get() && !lookingBeneathPopup && windows_
        && windows_->letsClicksThroughAt(hit->window, x, y)) {
        lookingBeneathPopup = true;
        auto beneath = elementAt(x, y);
        lookingBeneathPopup = false;
        return beneath;
    }
    // Chromium answers a point inside a web page from its own copy of the
    // page's layout at once and asks the page for the exact element in the
    // background; the next question about the same spot gets the exact one.
    // The quick answer misses elements placed outside their parents' boxes
    // (absolutely positioned buttons, overlapping layers): it is the page
    // itself or whatever lies below. So a point on a page is asked about
    // again, after short pauses, until the answer settles on another element.
    if (page) {
        for (const int pauseMs : kPageRecheckPausesMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            if (isUnresponsive(busNameOf(page->object())))
                break;
            auto again = descend(page, x, y, nullptr);
            if (!again->isSameElement(*current)) {
                current = again;
                break;
            }
        }
    }
    // An option of a closed drop-down list is not what shows at the point
    // (Chromium answers a point on a closed list with one of its options):
    // the list's opener is.
    current = openerOfClosedList(current);
    // Every answer is checked against the point: an element whose box does
    // not hold it was found in other coordinates (a toolkit answering
    // relative to a window it did not say it was in) or in a window that went
    // meanwhile. Its nearest ancestor that holds the point stands for it, and
    // nothing does when none below the window does.
    std::shared_ptr<AtspiElement> checked = current;
    for (int level = 0; level < kBoxClimb && checked; ++level) {
        if (checked->isSameElement(*best))
            return checked;
        const auto frame = checked->frame();
        if (!frame || !(frame->width > 0 && frame->height > 0))
            return checked; // no box to check against
        if (x >= frame->x - kBoxTolerance && y >= frame->y - kBoxTolerance && x <= frame->x + frame->width + kBoxTolerance
            && y <= frame->y + frame->height + kBoxTolerance)
            return checked;
        checked = std::static_pointer_cast<AtspiElement>(checked->element("AXParent"));
    }
    return nullptr;
}

std::shared_ptr<AtspiElement> AtspiAccessibility::openerOfClosedList(const std::shared_ptr<AtspiElement>& found)
{
    constexpr int kOpenerClimb = 3; // option, its list (or menu), the opener
    if (!found)
        return found;
    const AtspiRole role = found->atspiRole();
    if (role != ATSPI_ROLE_MENU_ITEM && role != ATSPI_ROLE_LIST_ITEM && role != ATSPI_ROLE_CHECK_MENU_ITEM
        && role != ATSPI_ROLE_RADIO_MENU_ITEM)
        return found;
    auto ancestor = std::static_pointer_cast<AtspiElement>(found->element("AXParent"));
    for (int level = 0; level < kOpenerClimb && ancestor; ++level) {
        if (ancestor->atspiRole() == ATSPI_ROLE_COMBO_BOX)
            return ancestor->hasState(ATSPI_STATE_EXPANDED) ? found : ancestor;
        ancestor = std::static_pointer_cast<AtspiElement>(ancestor->element("AXParent"));
    }
    return found;
}

bool AtspiAccessibility::childless(const AtspiElement& window)
{
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(window.object(), &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    return count == 0;
}

std::shared_ptr<AtspiElement> AtspiAccessibility::focusedOptionAt(std::int64_t processID, double x, double y)
{
    std::shared_ptr<AtspiElement> focused;
    if (lastFocused_ && lastFocusedProcess_ == processID)
        focused = std::static_pointer_cast<AtspiElement>(lastFocused_);
    if (!focused || !focused->hasState(ATSPI_STATE_FOCUSED))
        focused = std::static_pointer_cast<AtspiElement>(searchFocused(processID, kFocusSearchBudget));
    if (!focused)
        return nullptr;
    const AtspiRole role = focused->atspiRole();
    if (role != ATSPI_ROLE_MENU_ITEM && role != ATSPI_ROLE_LIST_ITEM && role != ATSPI_ROLE_CHECK_MENU_ITEM
        && role != ATSPI_ROLE_RADIO_MENU_ITEM)
        return nullptr;
    auto list = std::static_pointer_cast<AtspiElement>(focused->element("AXParent"));
    if (!list)
        return nullptr;
    for (const auto& childRef : list->children(kOptionLimit)) {
        auto option = std::static_pointer_cast<AtspiElement>(childRef);
        const auto frame = option->frame();
        if (frame && frame->width > 0 && frame->height > 0 && frame->contains(x, y))
            return option;
    }
    // Options without boxes (Firefox's): the highlighted one is under the pointer.
    const auto frame = focused->frame();
    if (!frame || !(frame->width > 0 && frame->height > 0))
        return focused;
    return nullptr;
}

void AtspiAccessibility::noteFocused(const AccessibleElementRef& element)
{
    if (!element)
        return;
    lastFocused_ = element;
    lastFocusedProcess_ = element->processID();
}

AccessibleElementRef AtspiAccessibility::placed(const AccessibleElementRef& element)
{
    auto atspi = std::static_pointer_cast<AtspiElement>(element);
    if (!atspi || !windows_)
        return element;
    // Asked of the application's own object (its other objects need not
    // answer for the application), once.
    if (!atspi->answersRelativeToWindow())
        return element;
    // An item of a popover (an open menu) lies in the popover's pop-up
    // window, the one of the popover's size. Once the popover closed (a
    // click chose the item, before its focus signal was handled here) the
    // popover has no size and its items' boxes lie elsewhere: better no box
    // than a wrong one.
    if (auto popover = enclosingPopover(atspi)) {
        const auto frame = popover->frame();
        const auto pid = atspi->processID();
        if (frame && pid && frame->width > kPopupSizeSlack && frame->height > kPopupSizeSlack) {
            for (const auto& popup : windows_->popupsOf(*pid)) {
                if (sameSize(*frame, popup.client))
                    return makeElement(this, static_cast<AtspiAccessible*>(g_object_ref(atspi->object())),
                                       WindowOrigin{popup.client.x - frame->x, popup.client.y - frame->y});
            }
        }
        auto boxless = makeElement(this, static_cast<AtspiAccessible*>(g_object_ref(atspi->object())));
        boxless->dropBox();
        return boxless;
    }
    const auto active = windows_->activeWindow();
    if (!active || active->processID != atspi->processID())
        return element;
    // Its window: the top-level below the application.
    std::shared_ptr<AtspiElement> window = atspi;
    for (int level = 0; level < 40 && window; ++level) {
        auto parent = std::static_pointer_cast<AtspiElement>(window->element("AXParent"));
        if (!parent || parent->atspiRole() == ATSPI_ROLE_APPLICATION)
            break;
        window = parent;
    }
    const auto frame = window ? window->frame() : std::nullopt;
    if (!frame)
        return element;
    const double dw = active->client.width - frame->width;
    const double dh = active->client.height - frame->height;
    if (dw < 0 || dh < 0 || dw > kMaxWindowMargin || dh > kMaxWindowMargin)
        return element;
    const WindowOrigin origin{active->client.x + std::floor(dw / 2), active->client.y + std::floor(dh / 2)};
    return makeElement(this, static_cast<AtspiAccessible*>(g_object_ref(atspi->object())), origin);
}

AccessibleElementRef AtspiAccessibility::focusedElement()
{
    return focusedWithin(kFocusSearchBudget);
}

AccessibleElementRef AtspiAccessibility::focusedElementPatiently()
{
    if (!ensureStarted())
        return nullptr;
    // An application left alone after an earlier time-out is asked again,
    // each call given longer: on a loaded machine it answers late, not never.
    unresponsiveUntil().clear();
    atspi_set_timeout(kPatientCallTimeoutMs, kPatientCallTimeoutMs);
    auto found = focusedWithin(kPatientFocusSearchBudget);
    atspi_set_timeout(callTimeoutMs(), callTimeoutMs());
    return found;
}

AccessibleElementRef AtspiAccessibility::focusedWithin(double budget)
{
    timeoutsBeforeCall = timeoutCount;
    if (!ensureStarted())
        return nullptr;
    const auto pid = windows_ ? windows_->focusedProcess() : std::nullopt;
    if (lastFocused_ && pid == lastFocusedProcess_) {
        auto last = std::static_pointer_cast<AtspiElement>(lastFocused_);
        if (!isUnresponsive(busNameOf(last->object())) && last->hasState(ATSPI_STATE_FOCUSED))
            return last;
    }
    lastFocused_.reset();
    auto found = placed(searchFocused(pid, budget));
    if (found) {
        lastFocused_ = found;
        lastFocusedProcess_ = pid;
    }
    return found;
}

AccessibleElementRef AtspiAccessibility::searchFocused(std::optional<std::int64_t> pid, double budget)
{
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    GError* error = nullptr;
    const gint apps = atspi_accessible_get_child_count(desktop.get(), &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    const double began = hostUptimeSeconds();
    const double deadline = began + budget;
    const std::optional<ApplicationMatch> owner =
        pid ? std::optional<ApplicationMatch>(ApplicationMatch(*pid)) : std::nullopt;
    for (gint i = 0; i < apps; ++i) {
        GError* appError = nullptr;
        AtspiAccessible* appObject = atspi_accessible_get_child_at_index(desktop.get(), i, &appError);
        if (appError)
            g_error_free(appError);
        if (!appObject)
            continue;
        auto app = makeElement(this, appObject);
        if (isUnresponsive(busNameOf(appObject)))
            continue;
        if (owner) {
            const auto appPid = app->processID();
            if (!appPid || !owner->matches(*appPid))
                continue;
        }
        // Active windows first; without one (no window manager), any showing window of the focused process.
        std::vector<std::shared_ptr<AtspiElement>> windows;
        std::vector<std::shared_ptr<AtspiElement>> others;
        for (const auto& w : app->children(64)) {
            auto window = std::static_pointer_cast<AtspiElement>(w);
            if (window->hasState(ATSPI_STATE_ACTIVE))
                windows.push_back(window);
            else if (pid && window->hasState(ATSPI_STATE_SHOWING))
                others.push_back(window);
        }
        windows.insert(windows.end(), others.begin(), others.end());
        const bool gtk4 = app->answersRelativeToWindow();
        for (const auto& window : windows) {
            // Toolkits may mark more than the focus widget as focused (the
            // current tab of a tab bar above an editor): an editable element
            // wins, else the first one found. A tab found first holds the
            // search a while longer, and a search that runs out of time
            // before it has seen the rest of the window answers nothing: the
            // focus may lie in the tab's page (an editor, a password field).
            std::shared_ptr<AtspiElement> firstFocused;
            bool onlyATab = false;
            std::deque<std::shared_ptr<AtspiElement>> queue{window};
            std::size_t visited = 0;
            bool outOfTime = false;
            while (!queue.empty() && visited < kFocusSearchLimit) {
                if (hostUptimeSeconds() >= (onlyATab ? began + std::max(budget, kFocusSearchBudgetPastATab) : deadline)) {
                    outOfTime = true;
                    break;
                }
                auto node = queue.front();
                queue.pop_front();
                ++visited;
                if (node.get() != window.get() && node->hasState(ATSPI_STATE_FOCUSED)) {
                    // A terminal takes typing as a field does (Konsole marks
                    // the pane round its terminal focused too, and first).
                    if (node->hasState(ATSPI_STATE_EDITABLE) || node->atspiRole() == ATSPI_ROLE_TERMINAL)
                        return node;
                    if (!firstFocused) {
                        firstFocused = node;
                        onlyATab = node->atspiRole() == ATSPI_ROLE_PAGE_TAB;
                    }
                }
                // GTK 4.8 marks its widgets visible, never showing.
                if (node.get() != window.get() && !node->hasState(ATSPI_STATE_SHOWING)
                    && !(gtk4 && node->hasState(ATSPI_STATE_VISIBLE)))
                    continue;
                for (const auto& child : node->children(200))
                    queue.push_back(std::static_pointer_cast<AtspiElement>(child));
            }
            if (firstFocused && onlyATab && outOfTime)
                return nullptr;
            if (firstFocused)
                return firstFocused;
        }
    }
    return nullptr;
}

void AtspiAccessibility::enableManualAccessibility(std::int64_t)
{
    // AT-SPI toolkits expose their whole tree once the accessibility bus runs;
    // there is nothing to switch on per application.
}

ApplicationInfo AtspiAccessibility::application(std::int64_t processID)
{
    ApplicationInfo info = windows_ ? windows_->application(processID) : ApplicationInfo{};
    return info;
}

// The address the bus launcher left on the X display's root window, which
// libatspi (and the toolkits) take before asking the session bus.
std::string rootWindowBusAddress()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return {};
    xcb_connection_t* c = xcb_connect(display, nullptr);
    std::string address;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const char name[] = "AT_SPI_BUS";
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
        if (screen && atom && atom->atom != XCB_ATOM_NONE) {
            auto* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_STRING, 0, 4096), nullptr);
            if (reply && reply->type == XCB_ATOM_STRING)
                address.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                               std::size_t(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    while (!address.empty() && address.back() == '\0')
        address.pop_back();
    return address;
}

std::string accessibilityBusAddress(double timeoutSeconds, bool rootWindowFirst)
{
    const int timeoutMs = static_cast<int>(timeoutSeconds * 1000);
    std::string address;
    if (const char* a11y = std::getenv("AT_SPI_BUS_ADDRESS"); a11y && *a11y)
        return a11y;
    if (rootWindowFirst)
        if (address = rootWindowBusAddress(); !address.empty())
            return address;
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!session || !*session)
        return {};
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(session, &error);
    if (!bus) {
        dbus_error_free(&error);
        return {};
    }
    bool ok = dbus_bus_register(bus, &error);
    if (ok) {
        DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
        DBusMessage* reply = call ? dbus_connection_send_with_reply_and_block(bus, call, timeoutMs, &error) : nullptr;
        const char* text = nullptr;
        if (reply && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
            address = text;
        if (reply)
            dbus_message_unref(reply);
        if (call)
            dbus_message_unref(call);
    }
    dbus_error_free(&error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return address;
}

bool accessibilityBusReachable(double timeoutSeconds)
{
    const std::string address = accessibilityBusAddress(timeoutSeconds, false);
    if (address.empty())
        return false;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* a11yBus = dbus_connection_open_private(address.c_str(), &error);
    bool reachable = false;
    if (a11yBus) {
        reachable = dbus_bus_register(a11yBus, &error);
        dbus_connection_close(a11yBus);
        dbus_connection_unref(a11yBus);
    }
    dbus_error_free(&error);
    return reachable;
}

} // namespace quorva
