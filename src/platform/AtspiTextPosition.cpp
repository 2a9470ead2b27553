#include "platform/AtspiTextPosition.h"

#include "platform/GObjectRef.h"

#include <atspi/atspi.h>

#include <deque>
#include <utility>

namespace quorva {

namespace {

constexpr int kMostLevels = 32;         // elements stepped down through
constexpr int kMostSearched = 64;       // elements looked at below one whose own box misses the point
constexpr int kMostLinksEach = 64;      // embedded elements of one element looked at
constexpr int kBoxTolerance = 2;        // pixels a character's box may reach beyond its element's

class TextWalk {
public:
    TextWalk(int x, int y, const std::function<void(GError*)>& failed) : x_(x), y_(y), failed_(failed) {}

    // The character offset of the element's text at the point; -1 for none.
    int offsetAt(AtspiAccessible* element) const
    {
        GRef<AtspiText> text(atspi_accessible_get_text_iface(element));
        if (!text)
            return -1;
        GError* error = nullptr;
        const gint offset = atspi_text_get_offset_at_point(text.get(), x_, y_, ATSPI_COORD_TYPE_SCREEN, &error);
        return failed(error) ? -1 : offset;
    }

    // The element the character at `offset` stands for; none for a
    // character of the element's own text.
    GRef<AtspiAccessible> embeddedAt(AtspiAccessible* element, int offset) const
    {
        GRef<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(element));
        if (!hypertext)
            return GRef<AtspiAccessible>();
        GError* error = nullptr;
        const gint index = atspi_hypertext_get_link_index(hypertext.get(), offset, &error);
        if (failed(error) || index < 0)
            return GRef<AtspiAccessible>();
        return linkObject(hypertext.get(), index);
    }

    // Below an element whose own box misses the point (a region of no size,
    // a parent of something placed outside it): the first embedded element,
    // breadth first, whose text is at the point, with its offset there.
    std::pair<GRef<AtspiAccessible>, int> searchBelow(AtspiAccessible* element) const
    {
        std::deque<GRef<AtspiAccessible>> queue;
        queue.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(element)));
        for (int looked = 0; !queue.empty() && looked < kMostSearched; ++looked) {
            GRef<AtspiAccessible> current = std::move(queue.front());
            queue.pop_front();
            GRef<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(current.get()));
            if (!hypertext)
                continue;
            GError* error = nullptr;
            const gint links = atspi_hypertext_get_n_links(hypertext.get(), &error);
            if (failed(error))
                continue;
            for (gint i = 0; i < links && i < kMostLinksEach; ++i) {
                GRef<AtspiAccessible> embedded = linkObject(hypertext.get(), i);
                if (!embedded)
                    continue;
                if (const int offset = offsetAt(embedded.get()); offset >= 0)
                    return {std::move(embedded), offset};
                queue.push_back(std::move(embedded));
            }
        }
        return {GRef<AtspiAccessible>(), -1};
    }

    bool boxHoldsPoint(AtspiAccessible* element) const
    {
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(element));
        if (!component)
            return false;
        GError* error = nullptr;
        AtspiRect* box = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
        if (failed(error) || !box) {
            g_free(box);
            return false;
        }
        const bool holds = box->width > 0 && box->height > 0 && x_ >= box->x - kBoxTolerance
                           && y_ >= box->y - kBoxTolerance && x_ <= box->x + box->width + kBoxTolerance
                           && y_ <= box->y + box->height + kBoxTolerance;
        g_free(box);
        return holds;
    }

private:
    bool failed(GError* error) const
    {
        if (!error)
            return false;
        failed_(error);
        return true;
    }

    GRef<AtspiAccessible> linkObject(AtspiHypertext* hypertext, int index) const
    {
        GError* error = nullptr;
        GRef<AtspiHyperlink> link(atspi_hypertext_get_link(hypertext, index, &error));
        if (failed(error) || !link)
            return GRef<AtspiAccessible>();
        GError* objectError = nullptr;
        GRef<AtspiAccessible> object(atspi_hyperlink_get_object(link.get(), 0, &objectError));
        if (failed(objectError))
            return GRef<AtspiAccessible>();
        return object;
    }

    int x_;
    int y_;
    const std::function<void(GError*)>& failed_;
};

} // namespace

AtspiAccessible* elementAtTextPosition(AtspiAccessible* container, int x, int y,
                                       const std::function<void(GError*)>& failed)
{
    if (!container)
        return nullptr;
    const TextWalk walk(x, y, failed);
    int offset = walk.offsetAt(container);
    if (offset < 0)
        return nullptr;
    // The elements stepped down through, deepest last.
    std::deque<GRef<AtspiAccessible>> path;
    AtspiAccessible* current = container;
    for (int level = 0; level < kMostLevels; ++level) {
        GRef<AtspiAccessible> embedded = walk.embeddedAt(current, offset);
        if (!embedded)
            break; // the text at the point is the current element's own
        offset = walk.offsetAt(embedded.get());
        if (offset < 0) {
            auto [below, belowOffset] = walk.searchBelow(embedded.get());
            if (!below)
                break;
            embedded = std::move(below);
            offset = belowOffset;
        }
        path.push_back(std::move(embedded));
        current = path.back().get();
    }
    // The deepest of them whose box holds the point: a text found by its
    // position alone may lie elsewhere (a toolkit may answer the nearest
    // text to a point on none).
    while (!path.empty()) {
        if (walk.boxHoldsPoint(path.back().get()))
            return path.back().release();
        path.pop_back();
    }
    return nullptr;
}

} // namespace quorva
