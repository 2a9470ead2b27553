#include "capture/FocusReads.h"

#include "capture/TypingDecision.h"
#include "platform/AccessibleSnapshot.h"

#include <deque>
#include <string>
#include <vector>

namespace quorva {
namespace {

// The screen of a terminal program's window whose focused element is not
// its terminal (QTermWidget tells of the page tab as focused, and of its
// screen as a nameless pane): among the window's focused elements, the one
// that tells what it shows, else the innermost pane (not a tab, a menu or a
// button). Bounded like every look-up.
AccessibleElementRef terminalScreenOf(const AccessibleElement& focused)
{
    constexpr std::size_t kSearched = 400;
    const AccessibleElementRef window = focused.element("AXWindow");
    if (!window)
        return nullptr;
    AccessibleElementRef innermost;
    std::deque<AccessibleElementRef> queue{window};
    std::size_t visited = 0;
    while (!queue.empty() && visited++ < kSearched) {
        AccessibleElementRef node = queue.front();
        queue.pop_front();
        if (node.get() != window.get() && node->boolean("AXFocused") == true) {
            if (node->text("AXTerminalText"))
                return node;
            const std::string role = node->text("AXRole").value_or("");
            if ((role == "AXGroup" || role == "AXTextArea") && node->frame())
                innermost = node;
        }
        for (auto& child : node->children(64))
            queue.push_back(std::move(child));
    }
    return innermost;
}

} // namespace

// How a step names a terminal it typed into: "Terminal", at its screen
// (its window and application as the element read tells them).
UIElementInfo terminalDescription(UIElementInfo read, std::optional<NormalizedRect> screen)
{
    UIElementInfo terminal;
    terminal.role = "AXTextArea";
    terminal.title = "Terminal";
    terminal.frame = screen;
    terminal.windowTitle = std::move(read.windowTitle);
    terminal.windowFrame = read.windowFrame;
    terminal.appName = std::move(read.appName);
    terminal.bundleID = std::move(read.bundleID);
    terminal.area = std::move(read.area);
    return terminal;
}

FocusRead readElement(ElementInspector& inspector, const AccessibleElementRef& element,
                      const TerminalProgram& terminalProgram)
{
    FocusRead read;
    if (!element)
        return read;
    inspector.enableManualAccessibility(*element);
    // Read once for the description; a terminal is kept as itself, to read
    // what it shows later.
    const auto once = AccessibleSnapshot::of(element);
    read.processID = once->processID();
    read.info = inspector.describe(*once);
    if (once->text("AXTerminalText")) {
        read.terminal = element;
        read.intoTerminal = true;
        // A terminal that gives itself no name (Konsole's) is named as one.
        if (read.info && !read.info->label())
            read.info->title = "Terminal";
        return read;
    }
    // A terminal program whose focus lies on no text input: the keys go to
    // its screen, whatever the element told.
    const bool textInput = read.info && isTextInputRole(read.info->role.value_or(""));
    if (textInput || !read.processID || !terminalProgram || !terminalProgram(*read.processID))
        return read;
    read.intoTerminal = true;
    std::optional<NormalizedRect> screenFrame;
    if (const AccessibleElementRef screen = terminalScreenOf(*once)) {
        const auto shown = AccessibleSnapshot::of(screen);
        screenFrame = inspector.normalizedFrame(*shown);
        if (shown->text("AXTerminalText"))
            read.terminal = screen;
    }
    read.info = terminalDescription(read.info.value_or(UIElementInfo{}), screenFrame);
    return read;
}

FocusRead readFocus(ElementInspector& inspector, AccessibilityService& service, bool patiently,
                    const TerminalProgram& terminalProgram)
{
    if (!inspector.isTrusted())
        return {};
    return readElement(inspector, patiently ? service.focusedElementPatiently() : service.focusedElement(),
                       terminalProgram);
}

// With `pressedOpener`, the focused opener must be the one pressed before
// (its box overlaps), and the option chosen another than it showed then (its
// name): a click outside an open list closes it and leaves its old option
// marked. `since`: the press, in host uptime.
ListChoice choiceOfFocusedList(ElementInspector& inspector, AccessibilityService& service, double since,
                               const UIElementInfo* pressedOpener)
{
    if (!inspector.isTrusted())
        return {};
    const AccessibleElementRef focused = service.focusedElement();
    if (!focused)
        return {};
    const auto opener = AccessibleSnapshot::of(focused);
    const auto focusedRole = opener->text("AXRole");
    if (focusedRole == "AXMenuItem" || focusedRole == "AXListItem" || focusedRole == "AXMenu"
        || focusedRole == "AXList")
        return {std::nullopt, true};
    if (focusedRole != "AXPopUpButton")
        return {};
    if (pressedOpener) {
        // Its box overlaps the one pressed (a choice may lay the window out
        // anew: a style chosen in a settings window). Another opener, or the
        // list's own parts a browser focuses while it closes (boxless), may
        // still give the focus back to it: asked again.
        const auto frame = inspector.normalizedFrame(*opener);
        const NormalizedRect& was = *pressedOpener->frame;
        if (!frame || frame->x >= was.x + was.width || was.x >= frame->x + frame->width
            || frame->y >= was.y + was.height || was.y >= frame->y + frame->height)
            return {std::nullopt, true};
    }
    // Still open: what it marks is what it showed before the click.
    if (opener->boolean("AXExpanded") == true)
        return {std::nullopt, true};
    constexpr std::size_t kOptions = 200;
    const auto toldSelected = [&](const AccessibleElementRef& option) {
        const auto identity = option->identity();
        return identity && service.optionSelectedSince(*identity, since);
    };
    const auto isOption = [](const std::optional<std::string>& role) {
        return role == "AXMenuItem" || role == "AXListItem";
    };
    const auto choice = [&](const AccessibleElementRef& option, bool told) -> ListChoice {
        UIElementInfo chosen = inspector.describe(*option);
        chosen.frame.reset();
        // (What the opener showed: its choice, or the name it took from it.)
        if (!told && pressedOpener && chosen.label() == (pressedOpener->value ? pressedOpener->value : pressedOpener->label()))
            return {};
        return {std::move(chosen), false, told};
    };
    std::vector<AccessibleElementRef> level = opener->children(kOptions);
    for (int depth = 0; depth < 2 && !level.empty(); ++depth) {
        std::vector<AccessibleElementRef> lists;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const AccessibleElementRef& child = level[i];
            const auto role = child->text("AXRole");
            if (isOption(role)) {
                if (toldSelected(child))
                    return choice(child, true);
                if (child->boolean("AXSelected") == true) {
                    // The options after it are asked only whether they
                    // were told selected: that costs no call.
                    for (std::size_t j = i + 1; j < level.size(); ++j)
                        if (toldSelected(level[j]) && isOption(level[j]->text("AXRole")))
                            return choice(level[j], true);
                    return choice(child, false);
                }
            } else if (role == "AXMenu" || role == "AXList") {
                lists.push_back(child);
            }
        }
        level.clear();
        for (const AccessibleElementRef& list : lists) {
            auto options = list->children(kOptions);
            level.insert(level.end(), options.begin(), options.end());
        }
    }
    return {std::nullopt, true};
}

} // namespace quorva
