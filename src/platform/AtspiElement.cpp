// An element's reads: its attributes, its place in the tree, its box, its
// relations and labels, its attribute table.

#include "platform/AtspiElement.h"

#include "platform/AtspiTextPosition.h"

#include <cmath>

namespace quorva {

using atspi::busNameOf;
using atspi::isTimeout;
using atspi::nonEmpty;
using atspi::sameObject;

namespace {

constexpr std::size_t kBoxlessChildLimit = 8; // children of a top-level without a box looked at

} // namespace

namespace atspi {

std::string busNameOf(AtspiAccessible* object)
{
    const AtspiObject* o = reinterpret_cast<const AtspiObject*>(object);
    return o && o->app && o->app->bus_name ? std::string(o->app->bus_name) : std::string();
}

std::string objectKey(AtspiAccessible* object)
{
    const auto* o = reinterpret_cast<const AtspiObject*>(object);
    return busNameOf(object) + (o && o->path ? std::string(o->path) : std::string());
}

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

std::shared_ptr<AtspiElement> makeElement(AtspiAccessibility* service, AtspiAccessible* owned, WindowOrigin origin)
{
    auto element = std::make_shared<AtspiElement>(service, owned, origin);
    element->setSelf(element);
    return element;
}

} // namespace atspi

std::optional<std::string> AtspiElement::text(std::string_view attribute) const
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
    if (attribute == "AXDescription")
        return toldDescription();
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

AccessibleElementRef AtspiElement::element(std::string_view attribute) const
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

std::optional<bool> AtspiElement::boolean(std::string_view attribute) const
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

bool AtspiElement::hasAttribute(std::string_view attribute) const
{
    if (attribute == "AXExpanded")
        return !skip() && hasState(ATSPI_STATE_EXPANDABLE);
    return text(attribute).has_value();
}

std::vector<AccessibleElementRef> AtspiElement::children(std::size_t limit) const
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

std::optional<ScreenRect> AtspiElement::frame() const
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

std::optional<std::int64_t> AtspiElement::processID() const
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

bool AtspiElement::isSameElement(const AccessibleElement& other) const
{
    const auto* o = dynamic_cast<const AtspiElement*>(&other.underlying());
    if (!o)
        return false;
    if (o->object_.get() == object_.get())
        return true;
    return sameObject(object_.get(), o->object_.get());
}

std::shared_ptr<AtspiElement> AtspiElement::childWithBoxAt(double x, double y) const
{
    for (const auto& childRef : children(kBoxlessChildLimit)) {
        auto child = std::static_pointer_cast<AtspiElement>(childRef);
        const auto frame = child->frame();
        if (frame && frame->width > 0 && frame->height > 0 && frame->contains(x, y))
            return child;
    }
    return nullptr;
}

AccessibleElementRef AtspiElement::elementAtTextPosition(double x, double y) const
{
    if (skip())
        return nullptr;
    AtspiAccessible* found =
        quorva::elementAtTextPosition(object_.get(), static_cast<int>(std::lround(x - origin_.x)),
                                      static_cast<int>(std::lround(y - origin_.y)), [this](GError* error) { check(error); });
    return found ? wrap(found) : nullptr;
}

AccessibleElementRef AtspiElement::heldCopy() const
{
    auto copy = std::make_shared<AtspiElement>(service_, static_cast<AtspiAccessible*>(g_object_ref(object_.get())), origin_);
    copy->setSelf(copy);
    copy->reads_ = reads_ ? reads_ : std::make_shared<atspi::LookupReads>();
    copy->boxless_ = boxless_;
    copy->atspiRole_ = atspiRole_;
    copy->axRole_ = axRole_;
    if (atspiRole_ && *atspiRole_ != ATSPI_ROLE_INVALID)
        copy->held()->role = atspiRole_;
    return copy;
}

AccessibleElementRef AtspiElement::wrap(AtspiAccessible* owned) const
{
    auto element = std::make_shared<AtspiElement>(service_, owned, origin_);
    element->setSelf(element);
    element->reads_ = reads_;
    return element;
}

AccessibleElementRef AtspiElement::selfRef() const
{
    if (auto locked = self_.lock())
        return locked;
    // Not made by wrap(): a fresh handle to the same object.
    auto element = std::make_shared<AtspiElement>(service_, static_cast<AtspiAccessible*>(g_object_ref(object_.get())), origin_);
    element->reads_ = reads_;
    return element;
}

std::optional<AtspiRole> AtspiElement::roleOf(AtspiAccessible* object) const
{
    auto* known = reads_ ? &reads_->of(object) : nullptr;
    if (known && known->role)
        return *known->role;
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    const std::optional<AtspiRole> read = check(error) ? std::nullopt : std::optional(role);
    if (known)
        known->role = read;
    return read;
}

GRef<AtspiAccessible> AtspiElement::parentOf(AtspiAccessible* object) const
{
    const auto ref = [](AtspiAccessible* o) {
        return GRef<AtspiAccessible>(o ? static_cast<AtspiAccessible*>(g_object_ref(o)) : nullptr);
    };
    auto* known = reads_ ? &reads_->of(object) : nullptr;
    if (known && known->parentRead)
        return ref(known->parent.get());
    GError* error = nullptr;
    GRef<AtspiAccessible> parent(atspi_accessible_get_parent(object, &error));
    if (check(error))
        parent = GRef<AtspiAccessible>();
    if (known) {
        known->parentRead = true;
        known->parent = ref(parent.get());
    }
    return parent;
}

bool AtspiElement::check(GError* error) const
{
    if (!error)
        return false;
    if (isTimeout(error))
        AtspiAccessibility::noteTimeout(busNameOf(object_.get()));
    g_error_free(error);
    return true;
}

std::optional<std::string> AtspiElement::toldName() const
{
    return toldText(&atspi::LookupReads::Object::name, atspi_accessible_get_name);
}

std::optional<std::string> AtspiElement::toldDescription() const
{
    return toldText(&atspi::LookupReads::Object::description, atspi_accessible_get_description);
}

std::optional<std::string> AtspiElement::toldText(std::optional<std::optional<std::string>> atspi::LookupReads::Object::*kept,
                                                  gchar* (*read)(AtspiAccessible*, GError**)) const
{
    auto* known = held();
    if (known && known->*kept)
        return *(known->*kept);
    GError* error = nullptr;
    auto value = nonEmpty(read(object_.get(), &error));
    check(error);
    if (known)
        known->*kept = value;
    return value;
}

std::optional<std::string> AtspiElement::name() const
{
    auto value = toldName();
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

std::optional<std::string> AtspiElement::labelShownInside() const
{
    constexpr std::size_t kTabChildLimit = 4;
    for (const auto& childRef : children(kTabChildLimit)) {
        auto child = std::static_pointer_cast<AtspiElement>(childRef);
        if (child->atspiRole() != ATSPI_ROLE_LABEL)
            continue;
        if (auto text = child->toldName())
            return text;
    }
    return std::nullopt;
}

std::optional<std::string> AtspiElement::objectAttribute(const char* key) const
{
    const auto table = attributeTable();
    if (!table)
        return std::nullopt;
    const auto it = table->find(key);
    if (it == table->end() || it->second.empty())
        return std::nullopt;
    return it->second;
}

std::shared_ptr<const atspi::AttributeTable> AtspiElement::attributeTable() const
{
    auto* known = held();
    if (known && known->attributesRead)
        return known->attributes;
    GError* error = nullptr;
    GHashTable* table = atspi_accessible_get_attributes(object_.get(), &error);
    std::shared_ptr<atspi::AttributeTable> out;
    if (!check(error) && table) {
        out = std::make_shared<atspi::AttributeTable>();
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
    if (known) {
        known->attributes = out;
        known->attributesRead = true;
    }
    return out;
}

AccessibleElementRef AtspiElement::parent() const
{
    GRef<AtspiAccessible> p = parentOf(object_.get());
    if (!p)
        return nullptr;
    const auto role = roleOf(p.get());
    // The desktop above the applications is not part of any application.
    if (!role || role == ATSPI_ROLE_DESKTOP_FRAME)
        return nullptr;
    return wrap(p.release());
}

AccessibleElementRef AtspiElement::labelledBy() const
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

} // namespace quorva
