#include "platform/AtspiTextPosition.h"

#include <atspi/atspi.h>

#include <deque>
#include <utility>

namespace quorva {

namespace {

constexpr int kMostLevels = 32;         // elements stepped down through
constexpr int kMostSearched = 64;       // elements looked at below one whose own box misses the point
constexpr int kMostLinksEach = 64;      // embedded elements of one element looked at
constexpr int kBoxTolerance = 2;        // pixels a character's box may reach beyond its element's

// An owned reference to a GObject.
template <typename T>
class Ref {
public:
    explicit Ref(T* object = nullptr) : object_(object) {}
    ~Ref()
    {
        if (object_)
            g_object_unref(object_);
    }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            if (object_)
                g_object_unref(object_);
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return object_; }
    T* release() { return std::exchange(object_, nullptr); }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_;
};

class TextWalk {
public:
    TextWalk(int x, int y, const std::function<void(GError*)>& failed) : x_(x), y_(y), failed_(failed) {}

    // The character offset of the element's text at the point; -1 for none.
    int offsetAt(AtspiAccessible* element) const
    {
        Ref<AtspiText> text(atspi_accessible_get_text_iface(element));
        if (!text)
            return -1;
        GError* error = nullptr;
        const gint offset = atspi_text_get_offset_at_point(text.get(), x_, y_, ATSPI_COORD_TYPE_SCREEN, &error);
        return failed(error) ? -1 : offset;
    }

    // The element the character at `offset` stands for; none for a
    // character of the element's own text.
    Ref<AtspiAccessible> embeddedAt(AtspiAccessible* element, int offset) const
    {
        Ref<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(element));
        if (!hypertext)
            return Ref<AtspiAccessible>();
        GError* error = nullptr;
        const gint index = atspi_hypertext_get_link_index(hypertext.get(), offset, &error);
        if (failed(error) || index < 0)
            return Ref<AtspiAccessible>();
        return linkObject(hypertext.get(), index);
    }

    // Below an element whose own box misses the point (a region of no size,
    // a parent of something placed outside it): the first embedded element,
    // breadth first, whose text is at the point, with its offset there.
    std::pair<Ref<AtspiAccessible>, int> searchBelow(AtspiAccessible* element) const
    {
        std::deque<Ref<AtspiAccessible>> queue;
        queue.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(element)));
        for (int looked = 0; !queue.empty() && looked < kMostSearched; ++looked) {
            Ref<AtspiAccessible> current = std::move(queue.front());
            queue.pop_front();
            Ref<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(current.get()));
            if (!hypertext)
                continue;
            GError* error = nullptr;
            const gint links = atspi_hypertext_get_n_links(hypertext.get(), &error);
            if (failed(error))
                continue;
            for (gint i = 0; i < links && i < kMostLinksEach; ++i) {
                Ref<AtspiAccessible> embedded = linkObject(hypertext.get(), i);
                if (!embedded)
                    continue;
                if (const int offset = offsetAt(embedded.get()); offset >= 0)
                    return {std::move(embedded), offset};
                queue.push_back(std::move(embedded));
            }
        }
        return {Ref<AtspiAccessible>(), -1};
    }

    bool boxHoldsPoint(AtspiAccessible* element) const
    {
        Ref<AtspiComponent> component(atspi_accessible_get_component_iface(element));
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

    Ref<AtspiAccessible> linkObject(AtspiHypertext* hypertext, int index) const
    {
        GError* error = nullptr;
        Ref<AtspiHyperlink> link(atspi_hypertext_get_link(hypertext, index, &error));
        if (failed(error) || !link)
            return Ref<AtspiAccessible>();
        GError* objectError = nullptr;
        Ref<AtspiAccessible> object(atspi_hyperlink_get_object(link.get(), 0, &objectError));
        if (failed(objectError))
            return Ref<AtspiAccessible>();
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
    std::deque<Ref<AtspiAccessible>> path;
    AtspiAccessible* current = container;
    for (int level = 0; level < kMostLevels; ++level) {
        Ref<AtspiAccessible> embedded = walk.embeddedAt(current, offset);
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
