#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace quorva {

// The pop-ups (override-redirect top-level windows: menus, open lists,
// tooltips) mapped on the display, told in the display server's own order
// of events. An instant click (a touchpad's tap) on an open list's option
// takes the list down before anyone can ask the server what lies under the
// pointer; read in the same stream as the press, the list is still known to
// have been there when the press came. Not thread-safe: used by the input
// thread.
class MappedPopups {
public:
    struct Box {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;

        bool contains(double px, double py) const
        {
            return width > 0 && height > 0 && px >= x && py >= y && px < x + width && py < y + height;
        }
    };

    // A top-level window was created, or moved or resized (its box in root
    // coordinates, and whether it is a pop-up).
    void placed(std::uint32_t window, const Box& box, bool popup);
    // A top-level window was shown; `box` is its box when the caller had to
    // ask for it (a window created before the watch began).
    void mapped(std::uint32_t window, bool popup, std::optional<Box> box = std::nullopt);
    void unmapped(std::uint32_t window);
    void destroyed(std::uint32_t window);

    // Whether a shown window's box is not known yet (the caller then asks).
    bool needsBox(std::uint32_t window) const;
    // The topmost shown pop-up whose box holds the point, 0 when none.
    std::uint32_t at(double x, double y) const;

private:
    struct Window {
        std::optional<Box> box;
        bool popup = false;
    };
    std::map<std::uint32_t, Window> known_;
    std::vector<std::uint32_t> shown_; // mapped pop-ups, the last mapped on top
};

} // namespace quorva
