// GTK's popovers (where an element stands towards them, the one shown in a
// pop-up), and the options of drop-down lists, open and closed.

#include "platform/AtspiElement.h"

#include "platform/UptimeClock.h"

#include <deque>
#include <set>
#include <tuple>

namespace quorva {

using atspi::busNameOf;
using atspi::enclosingPopover;
using atspi::isPopoverRole;
using atspi::kFocusSearchBudget;
using atspi::kPlacementLimit;
using atspi::kPopoverSearchLimit;
using atspi::kPopupSizeSlack;
using atspi::makeElement;
using atspi::objectKey;
using atspi::sameSize;
using atspi::WindowOrigin;

namespace {

constexpr int kPopoverClimb = 24;             // levels from a button up to its window
constexpr double kPlacementLife = 1.0;        // seconds what a climb learnt about popovers is kept
constexpr std::size_t kOptionLimit = 200;     // options of a drop-down list looked at
constexpr std::size_t kPopoverTreeLimit = 800; // elements of an application's windows searched for a shown popover
constexpr double kPopoverTreeBudget = 0.5;     // seconds that search may take
constexpr double kPopoverSearchPause = 5.0;    // seconds a pop-up found to hold no popover is not searched again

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

} // namespace

namespace atspi {

bool isPopoverRole(AtspiRole role)
{
    return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU || role == ATSPI_ROLE_DIALOG;
}

bool sameSize(const ScreenRect& a, const ScreenRect& b)
{
    return std::abs(a.width - b.width) <= kPopupSizeSlack && std::abs(a.height - b.height) <= kPopupSizeSlack;
}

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

} // namespace atspi

void AtspiElement::addPopoverFacts(AtspiRole role, AtspiRoleContext& context) const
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
        GRef<AtspiAccessible> parent = parentOf(current.get());
        if (!parent)
            break;
        const std::string key = objectKey(parent.get());
        if (auto it = placements.find(key); it != placements.end() && now - it->second.readAt < kPlacementLife) {
            above = it->second;
            break;
        }
        const auto parentRole = roleOf(parent.get());
        if (!parentRole || parentRole == ATSPI_ROLE_APPLICATION)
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

bool AtspiElement::hasMenuChild() const
{
    GError* countError = nullptr;
    if (atspi_accessible_get_child_count(object_.get(), &countError) != 1 || check(countError))
        return false;
    GError* childError = nullptr;
    GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(object_.get(), 0, &childError));
    if (check(childError) || !child)
        return false;
    const auto childRole = roleOf(child.get());
    return childRole == ATSPI_ROLE_MENU || childRole == ATSPI_ROLE_POPUP_MENU;
}

void AtspiElement::popoversOf(AtspiAccessible* windowObject, const std::string& key, double now) const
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
        const auto childRole = roleOf(child.get());
        if (!childRole) {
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

std::vector<std::string> AtspiElement::popupTargets(AtspiAccessible* pane, bool* read) const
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

std::shared_ptr<AtspiElement> AtspiElement::shownPopoverAt(double x, double y) const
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

} // namespace quorva
