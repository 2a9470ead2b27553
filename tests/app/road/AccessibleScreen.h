#pragma once

// What a person sees on the test display, read over the accessibility bus:
// where a showing element of an application is, so the test can point at
// it with xdotool as a person points at what they see.

#include <optional>
#include <string>

namespace quorva::test {

struct ScreenBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
    bool holds(const ScreenBox& inner) const
    {
        return inner.x >= x && inner.y >= y && inner.x + inner.width <= x + width
               && inner.y + inner.height <= y + height;
    }
};

struct ElementQuery {
    std::string app;        // the application's accessible name ("FeatherPad", "Quorva")
    std::string role;       // the AT-SPI role name ("push button", "menu item")
    std::string namePrefix; // the start of the element's accessible name
    std::string nameAlso;   // a further piece the name contains (empty: any)
    std::optional<ScreenBox> inside = std::nullopt; // only elements lying wholly inside this box
    int nth = 0;            // which of the matching elements (0: the first)
    bool focused = false;   // only the element that has the keyboard focus (its caret shows)
    bool visibleCounts = false; // visible counts as showing: GTK 4 (4.8) never marks its widgets showing
};

// What the screen shows of one element.
struct ShownElement {
    ScreenBox box;
    std::string text; // its text, for elements that hold one (entries)
};

// The nth showing element (breadth first) that matches, with a size.
std::optional<ShownElement> findElement(const ElementQuery& query);
std::optional<ScreenBox> findShowing(const ElementQuery& query);

// What shows of an application, element by element (for a failure's report).
std::string describeShowing(const std::string& app);

// Waits (up to `milliseconds`) until such an element shows.
std::optional<ScreenBox> waitForShowing(const ElementQuery& query, int milliseconds = 60000);

} // namespace quorva::test
