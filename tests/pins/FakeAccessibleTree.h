#pragma once

// A small accessibility tree for the inspector's tests: each element has
// text attributes, on/off attributes, children and a frame; the service
// answers the element registered for a point.

#include "platform/AccessibilityService.h"

#include <QPoint>

#include <map>
#include <memory>
#include <utility>

namespace quorva::test {

struct FakeAccessible : AccessibleElement, std::enable_shared_from_this<FakeAccessible> {
    using Attributes = std::map<std::string, std::string, std::less<>>;

    Attributes attributes;
    std::map<std::string, bool, std::less<>> flags;
    std::vector<std::shared_ptr<FakeAccessible>> kids;
    std::weak_ptr<FakeAccessible> parent;
    std::optional<ScreenRect> rect;
    std::int64_t pid = 4242;

    std::optional<std::string> text(std::string_view attribute) const override
    {
        auto it = attributes.find(attribute);
        return it == attributes.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    AccessibleElementRef element(std::string_view attribute) const override
    {
        return attribute == "AXParent" ? parent.lock() : nullptr;
    }
    std::optional<bool> boolean(std::string_view attribute) const override
    {
        auto it = flags.find(attribute);
        return it == flags.end() ? std::nullopt : std::optional<bool>(it->second);
    }
    bool hasAttribute(std::string_view attribute) const override
    {
        return attributes.count(attribute) > 0 || flags.count(attribute) > 0;
    }
    std::vector<AccessibleElementRef> children(std::size_t limit) const override
    {
        return {kids.begin(), kids.begin() + static_cast<std::ptrdiff_t>(std::min(limit, kids.size()))};
    }
    std::optional<ScreenRect> frame() const override { return rect; }
    std::optional<std::int64_t> processID() const override { return pid; }
    bool isSameElement(const AccessibleElement& other) const override { return this == &other; }

    std::shared_ptr<FakeAccessible> add(Attributes attrs, std::optional<ScreenRect> frame = {})
    {
        auto child = std::make_shared<FakeAccessible>();
        child->attributes = std::move(attrs);
        child->rect = frame;
        child->parent = weak_from_this();
        kids.push_back(child);
        return child;
    }
};

struct FakeAccessibility : AccessibilityService {
    std::map<std::pair<int, int>, AccessibleElementRef> at;
    bool isTrusted() override { return true; }
    AccessibleElementRef elementAt(double x, double y) override
    {
        auto it = at.find({static_cast<int>(x), static_cast<int>(y)});
        return it == at.end() ? nullptr : it->second;
    }
    AccessibleElementRef focusedElement() override { return nullptr; }
    void enableManualAccessibility(std::int64_t) override {}
    ApplicationInfo application(std::int64_t) override { return {}; }

    // Makes `element` answer at the centre of its frame; that point.
    QPoint place(const std::shared_ptr<FakeAccessible>& element)
    {
        const ScreenRect& r = *element->rect;
        const QPoint point(static_cast<int>(r.x + r.width / 2), static_cast<int>(r.y + r.height / 2));
        at[{point.x(), point.y()}] = element;
        return point;
    }
};

} // namespace quorva::test
