#pragma once

#include "platform/AccessibilityService.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

// An element as one look-up sees it: every attribute is asked of its
// application the first time it is read and answered from memory after, and
// the elements it leads to (parent, window, children) are read the same way.
// A click's description reads the role, the labels and the frame of the
// element and of its ancestors many times over; each such read is a round
// trip to another program, during which a closing dialog or an opening
// pop-up may change what is under the pointer. Made for one look-up and
// dropped after it: it never sees a later change. Not thread-safe.
class AccessibleSnapshot final : public AccessibleElement {
public:
    // `element` read once; an element already read once as it is, null as null.
    static AccessibleElementRef of(const AccessibleElementRef& element);

    std::optional<std::string> text(std::string_view attribute) const override;
    AccessibleElementRef element(std::string_view attribute) const override;
    std::optional<bool> boolean(std::string_view attribute) const override;
    bool hasAttribute(std::string_view attribute) const override;
    std::vector<AccessibleElementRef> children(std::size_t limit) const override;
    std::optional<ScreenRect> frame() const override;
    std::optional<std::int64_t> processID() const override;
    bool isSameElement(const AccessibleElement& other) const override;
    const AccessibleElement& underlying() const override { return inner_->underlying(); }
    std::optional<std::string> identity() const override { return inner_->identity(); }

    explicit AccessibleSnapshot(AccessibleElementRef inner) : inner_(std::move(inner)) {}

private:
    AccessibleElementRef inner_;
    mutable std::map<std::string, std::optional<std::string>, std::less<>> texts_;
    mutable std::map<std::string, AccessibleElementRef, std::less<>> elements_;
    mutable std::map<std::string, std::optional<bool>, std::less<>> booleans_;
    mutable std::map<std::string, bool, std::less<>> has_;
    mutable std::optional<std::vector<AccessibleElementRef>> children_;
    mutable std::size_t childrenLimit_ = 0; // how many children were asked for
    mutable std::optional<std::optional<ScreenRect>> frame_;
    mutable std::optional<std::optional<std::int64_t>> processID_;
};

} // namespace quorva
