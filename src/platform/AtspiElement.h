#pragma once

// The AT-SPI element behind AccessibleElement and what the files of the
// accessibility layer share: AtspiElement.cpp (element reads),
// AtspiRolesAndStates.cpp (roles and states), AtspiElementText.cpp (values,
// terminals, pages), AtspiPopoversAndLists.cpp (GTK's popovers, drop-down
// lists), AtspiFocus.cpp (focus events, their stamps, the focus search) and
// AtspiAccessibility.cpp (start, time-outs, the look-up at a point). Used on
// the accessibility thread only (see AtspiAccessibility).

#include "platform/AccessibilityService.h"
#include "platform/AtspiAccessibility.h"
#include "platform/AtspiRoleTable.h"
#include "platform/GObjectRef.h"

#include <atspi/atspi.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

namespace atspi {

inline constexpr int kCallTimeoutMs = 250; // every call into another application
// Every call when an application that did not answer is asked again: on a
// loaded machine an application busy redrawing answers late, not never.
inline constexpr int kPatientCallTimeoutMs = 1000;
inline constexpr std::size_t kPlacementLimit = 20000;
inline constexpr double kMaxWindowMargin = 120; // pixels of shadow and border around a GTK 4 window, at most
inline constexpr int kPopoverSearchLimit = 64;  // children of a window looked at for its popovers
inline constexpr double kPopupSizeSlack = 2;    // pixels a popover's box may differ from its pop-up window's
inline constexpr double kFocusSearchBudget = 0.3;

// Where an application's coordinates start on the screen.
struct WindowOrigin {
    double x = 0;
    double y = 0;
};

std::string busNameOf(AtspiAccessible* object);
// An object's name among all applications' objects.
std::string objectKey(AtspiAccessible* object);
// The same object of the same application, whichever handle names it.
bool sameObject(AtspiAccessible* first, AtspiAccessible* second);
bool isTimeout(const GError* error);
// The text, freed; none when empty.
std::optional<std::string> nonEmpty(gchar* text);

using AttributeTable = std::map<std::string, std::string, std::less<>>;

// What one look-up has read of the objects it met (see
// AtspiElement::heldCopy). A click's description reaches the same objects by
// several roads (the climb to the window, the areas and the page around, the
// popovers a button may open, the sign-in scan), each through elements of
// its own: kept by object, each read is asked of the application once per
// look-up, whichever element asks. Boxes are not kept (they depend on where
// an element's coordinates start), nor what a look-up asks again on purpose
// (the element at a point). Made for one look-up and dropped with its
// elements.
class LookupReads {
public:
    struct Object {
        std::optional<std::optional<AtspiRole>> role; // none inside: it could not be read
        std::optional<AxRoleName> axRole;
        bool statesRead = false;
        GRef<AtspiStateSet> states;
        bool attributesRead = false;
        std::shared_ptr<const AttributeTable> attributes;
        std::optional<std::optional<std::string>> name; // as the toolkit gave it
        std::optional<std::optional<std::string>> description;
        bool parentRead = false;
        GRef<AtspiAccessible> parent; // null: none, or it could not be read
    };

    Object& of(AtspiAccessible* object) { return objects_[objectKey(object)]; }

private:
    std::map<std::string, Object> objects_;
};

// The call time-out now (longer while the service is patient).
int callTimeoutMs();
// Time-outs are counted for lastCallTimedOut from now on.
void countTimeoutsFromNow();
// Every application left alone after a time-out is asked again.
void forgetUnresponsive();

} // namespace atspi

class AtspiElement final : public AccessibleElement {
public:
    using WindowOrigin = atspi::WindowOrigin;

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

    std::optional<std::string> text(std::string_view attribute) const override;
    AccessibleElementRef element(std::string_view attribute) const override;
    std::optional<bool> boolean(std::string_view attribute) const override;
    bool hasAttribute(std::string_view attribute) const override;
    std::vector<AccessibleElementRef> children(std::size_t limit) const override;
    std::optional<ScreenRect> frame() const override;
    std::optional<std::int64_t> processID() const override;
    bool isSameElement(const AccessibleElement& other) const override;
    std::optional<std::string> identity() const override { return atspi::objectKey(object_.get()); }
    AccessibleElementRef elementAtTextPosition(double x, double y) const override;
    // A copy that, with every element reached from it, reads each object once
    // (see LookupReads); its role, when already read, comes along.
    AccessibleElementRef heldCopy() const override;

    bool hasState(AtspiStateType state) const;
    // Whether the element is in `state`, or nothing when its application did
    // not tell its states in time: libatspi gives no error for this read, and
    // an answer that never came gives no states (or only "defunct", by
    // version). Read as "not shown", a busy application's button would not
    // be under the point, and the box around it would be stored. The look-up
    // counts it as timed out, so that an answer it left without a name is
    // asked for again, waiting longer; the application is not left alone
    // for it: one slow answer does not make the rest of the look-up go
    // unread.
    std::optional<bool> stateTold(AtspiStateType state) const;
    AtspiRole atspiRole() const;
    const AxRoleName& axRole() const;

    // GTK shows a popover as a pane that pops up for its button (relation
    // POPUP_FOR), a child of the window whether shown or not; its menus put
    // their items in it as plain, check and radio buttons. A menu button
    // with a classic menu has that menu as its child instead. What the climb
    // to the window learns is kept a moment for the elements around: the
    // sign-in scan reads the role of every element of a window.
    void addPopoverFacts(AtspiRole role, AtspiRoleContext& context) const;
    bool hasMenuChild() const;
    // Reads (again) the popovers among a window's children and what they pop up for.
    void popoversOf(AtspiAccessible* windowObject, const std::string& key, double now) const;
    // The keys of what `pane` pops up for; `read` turns false when its relations could not be read.
    std::vector<std::string> popupTargets(AtspiAccessible* pane, bool* read = nullptr) const;
    // The shown GTK popover of this window under a point, if any.
    std::shared_ptr<AtspiElement> shownPopoverAt(double x, double y) const;

    // Whether the application answers positions relative to its windows
    // (GTK 4 on X11), asked once per application. Asked of an application's
    // root object; any other element asks its application's.
    bool answersRelativeToWindow() const;
    // The first few showing children with a box around the point.
    std::shared_ptr<AtspiElement> childWithBoxAt(double x, double y) const;
    bool isGtk() const;

    // An element of `owned` placed as this one, sharing its look-up's reads.
    AccessibleElementRef wrap(AtspiAccessible* owned) const;
    void setSelf(const std::shared_ptr<AtspiElement>& self) { self_ = self; }

    // The role of another object, and its parent (null when it has none or
    // it can't be read), read once per look-up where this element holds its
    // look-up's reads. A time-out marks the object's application.
    std::optional<AtspiRole> roleOf(AtspiAccessible* object) const;
    GRef<AtspiAccessible> parentOf(AtspiAccessible* object) const;

private:
    AccessibleElementRef selfRef() const;
    bool skip() const { return AtspiAccessibility::isUnresponsive(atspi::busNameOf(object_.get())); }
    // Frees `error`; true when there was one. A time-out marks the application.
    bool check(GError* error) const;

    std::optional<std::string> name() const;
    // Whether the element's first action is named `name` (GTK's switch: "toggle").
    bool firstActionIs(std::string_view name) const;
    // The text of the first label among the element's children.
    std::optional<std::string> labelShownInside() const;
    // The name and the description as the toolkit gives them.
    std::optional<std::string> toldName() const;
    std::optional<std::string> toldDescription() const;
    // A text read with `read`, kept in the look-up's reads as `kept`.
    std::optional<std::string> toldText(std::optional<std::optional<std::string>> atspi::LookupReads::Object::*kept,
                                        gchar* (*read)(AtspiAccessible*, GError**)) const;
    std::optional<std::string> objectAttribute(const char* key) const;
    // The toolkit's attribute table (a page's id, classes, placeholder, ...),
    // in one call; none when it can't be read.
    std::shared_ptr<const atspi::AttributeTable> attributeTable() const;
    // The element's states, in one call; null when they can't be read.
    GRef<AtspiStateSet> stateSet() const;
    // What a terminal shows (its last screens), read only of a terminal:
    // whether typed text was echoed is told by it.
    std::optional<std::string> terminalText() const;
    std::optional<std::string> value(const AxRoleName& role) const;
    std::optional<std::string> url() const;
    AccessibleElementRef parent() const;
    AccessibleElementRef labelledBy() const;

    AtspiAccessibility* service_;
    GRef<AtspiAccessible> object_;
    std::weak_ptr<AtspiElement> self_;
    WindowOrigin origin_;
    bool boxless_ = false;
    mutable std::optional<AtspiRole> atspiRole_;
    mutable std::optional<AxRoleName> axRole_;
    // What the look-up this element was made for read (none outside one).
    std::shared_ptr<atspi::LookupReads> reads_;
    // This element's own among them, or null.
    atspi::LookupReads::Object* held() const { return reads_ ? &reads_->of(object_.get()) : nullptr; }
};

namespace atspi {

std::shared_ptr<AtspiElement> makeElement(AtspiAccessibility* service, AtspiAccessible* owned, WindowOrigin origin = {});

// GTK 4 gives a popover (a menu, a popover dialog) a pop-up X window of its
// own, while its accessible object hangs under the widget that opened it and
// tells its box from where that widget is: its pop-up's corner on the screen
// is its own corner. A popover is a menu or a dialog below a window.
bool isPopoverRole(AtspiRole role);
bool sameSize(const ScreenRect& a, const ScreenRect& b);
// The popover `element` lies in: it, or its nearest ancestor that is one
// below a window; none when it lies in none.
std::shared_ptr<AtspiElement> enclosingPopover(const std::shared_ptr<AtspiElement>& element);

} // namespace atspi

} // namespace quorva
