#pragma once

#include "platform/ScreenContent.h"
#include "platform/ToldNames.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

class AccessibleElement;
using AccessibleElementRef = std::shared_ptr<AccessibleElement>;

// One element of another application's accessibility tree, read through the
// attribute vocabulary recordings store ("AXRole", "AXTitle", "AXValue",
// "AXParent", ...). Every read that fails, times out or has another type
// reads as absent. Not thread-safe: used on one thread at a time.
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;

    // "AXRole", "AXSubrole", "AXTitle", "AXDescription", "AXValue",
    // "AXPlaceholderValue", "AXHelp", "AXURL", "AXDOMIdentifier", "AXPopupValue",
    // "AXRoleDescription", "AXIdentifier", "AXDOMClassList" (the class names
    // separated by blanks), "AXTerminalText" (what a terminal shows; absent
    // for any other element).
    virtual std::optional<std::string> text(std::string_view attribute) const = 0;
    // "AXParent", "AXWindow", "AXTitleUIElement".
    virtual AccessibleElementRef element(std::string_view attribute) const = 0;
    // "AXHasPopup", "AXExpanded", "AXSelected", "AXFocused", "AXValue" (a
    // radio button's, check box's or switch's on or off).
    virtual std::optional<bool> boolean(std::string_view attribute) const = 0;
    // Whether the element has the attribute at all ("AXExpanded").
    virtual bool hasAttribute(std::string_view attribute) const = 0;
    // The first `limit` children, in order.
    virtual std::vector<AccessibleElementRef> children(std::size_t limit) const = 0;
    // "AXPosition" and "AXSize" together, in global points.
    virtual std::optional<ScreenRect> frame() const = 0;
    virtual std::optional<std::int64_t> processID() const = 0;
    virtual bool isSameElement(const AccessibleElement& other) const = 0;
    // A copy of this element that answers a read from an earlier one where
    // several attributes come in one call (its states, its attribute table),
    // for a look-up that wants the element as it was when first read; none
    // when this element shares no reads.
    virtual AccessibleElementRef heldCopy() const { return nullptr; }
    // The element a wrapper reads through (itself when it wraps none).
    virtual const AccessibleElement& underlying() const { return *this; }
    // What names this element among all applications' elements for as long
    // as it lives, known without asking its application; none when unknown.
    virtual std::optional<std::string> identity() const { return std::nullopt; }
    // For a page: the deepest element whose text lies at the global point
    // (x, y), found by the position in the page's text (the offset at the
    // point, then the link or element at that offset), whose box holds the
    // point; none when the point is on none of its text.
    virtual AccessibleElementRef elementAtTextPosition(double x, double y) const
    {
        (void)x;
        (void)y;
        return nullptr;
    }
};

// The application that owns a process, as recordings name it.
struct ApplicationInfo {
    std::optional<std::string> name;     // the name the user sees
    std::optional<std::string> bundleID; // desktop-file id, else the WM_CLASS class name

    friend bool operator==(const ApplicationInfo&, const ApplicationInfo&) = default;
};

// Told of every element that gains the keyboard focus, with the host uptime
// (seconds) at which the change was heard of.
using FocusHandler = std::function<void(const AccessibleElementRef& element, double uptime)>;

// The accessibility service of the session. Every call is bounded by a short
// time-out, so an application that does not answer costs at most that. All
// calls, and the focus handler, run on one thread (the look-up thread).
class AccessibilityService {
public:
    virtual ~AccessibilityService() = default;

    // Whether element look-ups can work at all (the accessibility bus answers).
    virtual bool isTrusted() = 0;
    // The deepest element at a global point; null when none.
    virtual AccessibleElementRef elementAt(double x, double y) = 0;
    // The element that has the keyboard focus; null when none is known.
    virtual AccessibleElementRef focusedElement() = 0;
    // The same, for a read that nothing waits on (the focus a recording
    // starts with): a search of the focused window may take longer, and an
    // application passed over since an earlier time-out is asked again.
    virtual AccessibleElementRef focusedElementPatiently() { return focusedElement(); }
    // Asks the application of `processID` to expose its full tree; answers nothing.
    virtual void enableManualAccessibility(std::int64_t processID) = 0;
    virtual ApplicationInfo application(std::int64_t processID) = 0;
    // Follows the keyboard focus: `handler` hears of each element that gains
    // it (also the focused element of a window that becomes active) until
    // called again with none. A service without focus events hears nothing.
    virtual void followFocus(FocusHandler handler) { (void)handler; }
    // Whether an application did not answer in time during the last call, or
    // was passed over because it did not answer an earlier one.
    virtual bool lastCallTimedOut() const { return false; }
    // Forgets the applications that did not answer, so that the next call
    // asks them again, and waits longer for the next point look-up's answers.
    virtual void forgetTimeouts() {}
    // While set, every call waits longer for an application's answer: the
    // reads of an element asked for again after a time-out, not only the
    // point look-up that finds it.
    virtual void setPatient(bool patient) { (void)patient; }
    // Up to when (host uptime) every focus signal that reached this process
    // since `since` has been told to the focus handler, and the handler is
    // done with it: `now` when none waits and none is in hand, else the
    // arrival of the earliest that is. None when the service cannot tell
    // (then only the changes told so far are known to be heard). Unlike every
    // other call, safe on any thread: a busy look-up thread is what it tells of.
    virtual std::optional<double> focusToldUntil(double since, double now) const
    {
        (void)since;
        (void)now;
        return std::nullopt;
    }
    // Whether the application of the element `identity` (see
    // AccessibleElement::identity) told that it changed its state (turned
    // on or off, took another value) between two host uptimes. Safe on any
    // thread, like focusToldUntil.
    virtual bool controlChanged(const std::string& identity, double from, double to) const
    {
        (void)identity;
        (void)from;
        (void)to;
        return false;
    }
    // What the application of the element `identity` last told it turned to
    // between two host uptimes: on (true) or off (false); none when it told
    // no on or off then. Safe on any thread.
    virtual std::optional<bool> controlTurned(const std::string& identity, double from, double to) const
    {
        (void)identity;
        (void)from;
        (void)to;
        return std::nullopt;
    }
    // Whether the application of the element `identity` told that its text
    // changed between two host uptimes (GTK 4 tells a spin button's new
    // value so). Safe on any thread.
    virtual bool textChanged(const std::string& identity, double from, double to) const
    {
        (void)identity;
        (void)from;
        (void)to;
        return false;
    }
    // Whether the application of the option `identity` told that it became
    // selected at a host uptime from `since` on. Safe on any thread.
    virtual bool optionSelectedSince(const std::string& identity, double since) const
    {
        (void)identity;
        (void)since;
        return false;
    }
    // The names applications told their objects took: for every object (by
    // identity) told one at a host uptime from `since` on, the last few names
    // it was told, oldest first. Safe on any thread.
    virtual std::map<std::string, std::vector<ToldName>> namesToldSince(double since) const
    {
        (void)since;
        return {};
    }
};

// One on-screen window as the window list reports it.
struct WindowListEntry {
    std::optional<std::string> name;
    std::optional<std::string> ownerName;
    std::optional<std::int64_t> ownerProcessID;
    std::optional<int> layer; // 0 for normal application windows
    std::optional<ScreenRect> bounds;

    friend bool operator==(const WindowListEntry&, const WindowListEntry&) = default;
};

// The on-screen windows, desktop excluded, front to back.
class WindowList {
public:
    virtual ~WindowList() = default;
    virtual std::vector<WindowListEntry> onScreenWindows() = 0;
};

} // namespace quorva
