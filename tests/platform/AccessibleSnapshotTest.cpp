#include "platform/AccessibleSnapshot.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorva {
namespace {

// An element of another application that counts what is asked of it.
class CountingElement final : public AccessibleElement, public std::enable_shared_from_this<CountingElement> {
public:
    std::map<std::string, std::string, std::less<>> texts;
    std::optional<ScreenRect> rect;
    std::weak_ptr<CountingElement> parent;
    std::vector<std::shared_ptr<CountingElement>> kids;
    mutable std::map<std::string, int, std::less<>> asked; // by what was asked

    std::optional<std::string> text(std::string_view attribute) const override
    {
        ++asked["text " + std::string(attribute)];
        auto it = texts.find(attribute);
        return it == texts.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    AccessibleElementRef element(std::string_view attribute) const override
    {
        ++asked["element " + std::string(attribute)];
        return attribute == "AXParent" ? parent.lock() : nullptr;
    }
    std::optional<bool> boolean(std::string_view attribute) const override
    {
        ++asked["boolean " + std::string(attribute)];
        return attribute == "AXHasPopup" ? std::optional<bool>(true) : std::nullopt;
    }
    bool hasAttribute(std::string_view attribute) const override
    {
        ++asked["has " + std::string(attribute)];
        return texts.contains(attribute);
    }
    std::vector<AccessibleElementRef> children(std::size_t limit) const override
    {
        ++asked["children " + std::to_string(limit)];
        std::vector<AccessibleElementRef> out;
        for (std::size_t i = 0; i < kids.size() && i < limit; ++i)
            out.push_back(kids[i]);
        return out;
    }
    std::optional<ScreenRect> frame() const override
    {
        ++asked["frame"];
        return rect;
    }
    std::optional<std::int64_t> processID() const override
    {
        ++asked["processID"];
        return 42;
    }
    bool isSameElement(const AccessibleElement& other) const override { return &other.underlying() == this; }

    std::shared_ptr<CountingElement> add(std::shared_ptr<CountingElement> child)
    {
        child->parent = shared_from_this();
        kids.push_back(child);
        return child;
    }
};

std::shared_ptr<CountingElement> named(const std::string& role, const std::string& title)
{
    auto element = std::make_shared<CountingElement>();
    element->texts = {{"AXRole", role}, {"AXTitle", title}};
    element->rect = ScreenRect{10, 20, 30, 40};
    return element;
}

TEST(AccessibleSnapshotTest, EveryAttributeIsAskedOnceHoweverOftenItIsRead)
{
    auto window = named("AXWindow", "Settings");
    auto button = window->add(named("AXButton", "Apply"));
    const auto once = AccessibleSnapshot::of(button);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(once->text("AXRole"), "AXButton");
        EXPECT_EQ(once->text("AXTitle"), "Apply");
        EXPECT_EQ(once->text("AXDescription"), std::nullopt) << "an absent attribute is remembered too";
        EXPECT_EQ(once->boolean("AXHasPopup"), true);
        EXPECT_TRUE(once->hasAttribute("AXTitle"));
        EXPECT_EQ(once->frame(), (ScreenRect{10, 20, 30, 40}));
        EXPECT_EQ(once->processID(), 42);
        // The climb to the window reads the parent's role each time it passes.
        const auto parent = once->element("AXParent");
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->text("AXRole"), "AXWindow");
    }
    for (const auto& [what, times] : button->asked)
        EXPECT_EQ(times, 1) << what;
    for (const auto& [what, times] : window->asked)
        EXPECT_EQ(times, 1) << what;
    EXPECT_EQ(window->asked.size(), 1u) << "the window was asked only its role";
}

TEST(AccessibleSnapshotTest, ChildrenAreAskedAgainOnlyForMoreThanWereRead)
{
    auto list = named("AXList", "Files");
    for (int i = 0; i < 4; ++i)
        list->add(named("AXRow", "Row " + std::to_string(i)));
    const auto once = AccessibleSnapshot::of(list);
    EXPECT_EQ(once->children(2).size(), 2u);
    EXPECT_EQ(once->children(1).size(), 1u);
    EXPECT_EQ(list->asked["children 2"], 1);
    EXPECT_EQ(list->asked.count("children 1"), 0u) << "the first of those already read";
    EXPECT_EQ(once->children(6).size(), 4u) << "more than were read: asked again";
    EXPECT_EQ(once->children(200).size(), 4u) << "all of them were read: not asked again";
    EXPECT_EQ(list->asked["children 6"], 1);
    EXPECT_EQ(list->asked.count("children 200"), 0u);
    // A child is read once too.
    const auto first = once->children(6).front();
    EXPECT_EQ(first->text("AXTitle"), "Row 0");
    EXPECT_EQ(first->text("AXTitle"), "Row 0");
    EXPECT_EQ(list->kids.front()->asked["text AXTitle"], 1);
}

TEST(AccessibleSnapshotTest, ALaterLookUpSeesWhatChangedSince)
{
    auto box = named("AXCheckBox", "Remember me");
    const auto first = AccessibleSnapshot::of(box);
    EXPECT_EQ(first->text("AXTitle"), "Remember me");
    box->texts["AXTitle"] = "Stay signed in";
    EXPECT_EQ(first->text("AXTitle"), "Remember me") << "one look-up sees the element as it first read it";
    EXPECT_EQ(AccessibleSnapshot::of(box)->text("AXTitle"), "Stay signed in");
}

TEST(AccessibleSnapshotTest, IsTheSameElementAsWhatItReads)
{
    auto window = named("AXWindow", "Settings");
    auto button = window->add(named("AXButton", "Apply"));
    const auto once = AccessibleSnapshot::of(button);
    EXPECT_TRUE(once->isSameElement(*button));
    EXPECT_TRUE(button->isSameElement(*once));
    EXPECT_TRUE(once->isSameElement(*AccessibleSnapshot::of(button)));
    EXPECT_FALSE(once->isSameElement(*window));
    EXPECT_TRUE(once->element("AXParent")->isSameElement(*window));
    EXPECT_EQ(AccessibleSnapshot::of(once), once) << "read once is not wrapped again";
    EXPECT_EQ(AccessibleSnapshot::of(nullptr), nullptr);
}

} // namespace
} // namespace quorva
