#pragma once

// The reads the tracker's look-up thread makes of the element that has the
// keyboard focus (a terminal's screen among them), and of the option a list
// a click closed marks as chosen. Bounded like every look-up.

#include "capture/ElementInspector.h"
#include "model/UIElementInfo.h"
#include "platform/AccessibilityService.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace quorva {

// The focused element as the look-up thread reads it, with its process, and
// the element itself when it is a terminal that tells what it shows.
struct FocusRead {
    std::optional<UIElementInfo> info;
    std::optional<std::int64_t> processID;
    AccessibleElementRef terminal;
    bool intoTerminal = false; // a terminal's screen, by its role or by its program
};

// Whether a process is a terminal emulator's.
using TerminalProgram = std::function<bool(std::int64_t processID)>;

// How a step names a terminal it typed into: "Terminal", at its screen
// (its window and application as the element read tells them).
UIElementInfo terminalDescription(UIElementInfo read, std::optional<NormalizedRect> screen);

// The element that took the focus, described; a terminal program's window
// whose focus lies on no text input is read as its terminal's screen.
FocusRead readElement(ElementInspector& inspector, const AccessibleElementRef& element,
                      const TerminalProgram& terminalProgram = {});

// The element that has the focus now (`patiently`: for a read nothing waits on).
FocusRead readFocus(ElementInspector& inspector, AccessibilityService& service, bool patiently = false,
                    const TerminalProgram& terminalProgram = {});

// The option a drop-down list marks as chosen, once the list closed with
// the click on it and gave the focus back to its opener (a page's list in
// Chromium: its open list is a window of its own, gone before a look-up
// after an instant click reads the point). Read from the focused opener's
// items, or those of the list it holds. The option's box is the closed
// list's (squeezed into the opener), not where it was clicked: it is left
// out. `listFocused` tells whether the focus still lies in the list or on
// an opener with nothing marked: a loaded toolkit may not have handled the
// click yet. With the focus elsewhere, or not found (a loaded application's
// tree takes long to search, and each search holds up the look-ups behind
// it), there is no choice to wait for. `told`: the option's application told it became
// selected since the press, so it is the choice whatever else the list
// still marks (a browser keeps the option it showed before marked a
// moment after giving its select the focus back).
struct ListChoice {
    std::optional<UIElementInfo> chosen;
    bool listFocused = false;
    bool told = false;
};

// With `pressedOpener`, the focused opener must be the one pressed before
// (its box overlaps), and the option chosen another than it showed then (its
// name): a click outside an open list closes it and leaves its old option
// marked. `since`: the press, in host uptime.
ListChoice choiceOfFocusedList(ElementInspector& inspector, AccessibilityService& service, double since,
                               const UIElementInfo* pressedOpener = nullptr);

} // namespace quorva
