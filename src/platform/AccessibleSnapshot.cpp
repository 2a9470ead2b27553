#include "platform/AccessibleSnapshot.h"

namespace quorva {

namespace {

// The value under `key` in `memo`, read with `read` when it is not there yet.
template <typename Value, typename Read>
const Value& remembered(std::map<std::string, Value, std::less<>>& memo, std::string_view key, Read read)
{
    if (auto it = memo.find(key); it != memo.end())
        return it->second;
    return memo.emplace(std::string(key), read()).first->second;
}

} // namespace

AccessibleElementRef AccessibleSnapshot::of(const AccessibleElementRef& element)
{
    if (!element || dynamic_cast<const AccessibleSnapshot*>(element.get()))
        return element;
    // Reads that share one call (an element's states, its attribute table)
    // are shared by a copy that holds them.
    auto held = element->heldCopy();
    return std::make_shared<AccessibleSnapshot>(held ? std::move(held) : element);
}

std::optional<std::string> AccessibleSnapshot::text(std::string_view attribute) const
{
    return remembered(texts_, attribute, [&] { return inner_->text(attribute); });
}

AccessibleElementRef AccessibleSnapshot::element(std::string_view attribute) const
{
    return remembered(elements_, attribute, [&] { return of(inner_->element(attribute)); });
}

std::optional<bool> AccessibleSnapshot::boolean(std::string_view attribute) const
{
    return remembered(booleans_, attribute, [&] { return inner_->boolean(attribute); });
}

bool AccessibleSnapshot::hasAttribute(std::string_view attribute) const
{
    return remembered(has_, attribute, [&] { return inner_->hasAttribute(attribute); });
}

std::vector<AccessibleElementRef> AccessibleSnapshot::children(std::size_t limit) const
{
    // Fewer than were read are the first of those; more are read again.
    if (!children_ || (limit > childrenLimit_ && children_->size() >= childrenLimit_)) {
        std::vector<AccessibleElementRef> read;
        for (const auto& child : inner_->children(limit))
            read.push_back(of(child));
        children_ = std::move(read);
        childrenLimit_ = limit;
    }
    if (limit >= children_->size())
        return *children_;
    return {children_->begin(), children_->begin() + static_cast<std::ptrdiff_t>(limit)};
}

std::optional<ScreenRect> AccessibleSnapshot::frame() const
{
    if (!frame_)
        frame_ = inner_->frame();
    return *frame_;
}

std::optional<std::int64_t> AccessibleSnapshot::processID() const
{
    if (!processID_)
        processID_ = inner_->processID();
    return *processID_;
}

bool AccessibleSnapshot::isSameElement(const AccessibleElement& other) const
{
    return inner_->isSameElement(other.underlying());
}

} // namespace quorva
