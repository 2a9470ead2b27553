// An element's role (the stored role and subrole, from the toolkit's role
// and what surrounds it), its states, and what its toolkit tells of itself.

#include "platform/AtspiElement.h"

#include <cstdlib>

namespace quorva {

using atspi::busNameOf;

namespace {

// A read of an object's states tells no error: one that failed after this
// long waited out the call's time-out (see AtspiElement::stateTold).
constexpr auto kStatesTimedOutAfter = std::chrono::milliseconds(atspi::kCallTimeoutMs * 4 / 5);

// Whether an application answers relative to its windows, by bus name, as
// its application object told. On the accessibility thread only.
std::map<std::string, bool>& relativeApplications()
{
    static std::map<std::string, bool> map;
    return map;
}

} // namespace

bool AtspiElement::hasState(AtspiStateType state) const
{
    const GRef<AtspiStateSet> states = stateSet();
    return states && atspi_state_set_contains(states.get(), state);
}

std::optional<bool> AtspiElement::stateTold(AtspiStateType state) const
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

AtspiRole AtspiElement::atspiRole() const
{
    if (!atspiRole_)
        atspiRole_ = roleOf(object_.get()).value_or(ATSPI_ROLE_INVALID);
    return *atspiRole_;
}

const AxRoleName& AtspiElement::axRole() const
{
    if (!axRole_) {
        if (auto* known = held(); known && known->axRole) {
            axRole_ = known->axRole;
            return *axRole_;
        }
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
        // (The toolkit's name is asked of its application once.)
        if (role == ATSPI_ROLE_CHECK_BOX && context.xmlRoles.empty() && !skip() && isGtk())
            context.togglesSwitch = firstActionIs("toggle");
        const bool parentMatters = role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_FILLER
                                   || role == ATSPI_ROLE_PANEL || role == ATSPI_ROLE_ROOT_PANE
                                   || role == ATSPI_ROLE_INTERNAL_FRAME || role == ATSPI_ROLE_UNKNOWN;
        if (parentMatters) {
            if (const GRef<AtspiAccessible> parentObject = parentOf(object_.get())) {
                if (const auto parentRole = roleOf(parentObject.get())) {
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
        if (auto* known = held())
            known->axRole = axRole_;
    }
    return *axRole_;
}

bool AtspiElement::firstActionIs(std::string_view name) const
{
    GRef<AtspiAction> action(atspi_accessible_get_action_iface(object_.get()));
    if (!action)
        return false;
    GError* error = nullptr;
    gchar* first = atspi_action_get_action_name(action.get(), 0, &error);
    const bool is = !check(error) && first && name == first;
    g_free(first);
    return is;
}

GRef<AtspiStateSet> AtspiElement::stateSet() const
{
    const auto ref = [](const GRef<AtspiStateSet>& states) {
        return GRef<AtspiStateSet>(states ? static_cast<AtspiStateSet*>(g_object_ref(states.get())) : nullptr);
    };
    auto* known = held();
    if (known && known->statesRead)
        return ref(known->states);
    GRef<AtspiStateSet> states(atspi_accessible_get_state_set(object_.get()));
    if (known) {
        known->states = ref(states);
        known->statesRead = true;
    }
    return states;
}

bool AtspiElement::isGtk() const
{
    GError* error = nullptr;
    gchar* toolkit = atspi_accessible_get_toolkit_name(object_.get(), &error);
    const bool gtk = !check(error) && toolkit && g_ascii_strncasecmp(toolkit, "gtk", 3) == 0;
    g_free(toolkit);
    return gtk;
}

bool AtspiElement::answersRelativeToWindow() const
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

} // namespace quorva
