#include "generation/UserAction.h"

#include "GenerationFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

namespace quorva {
namespace {

UserAction fullAction()
{
    UserAction a = test::action(UserAction::Kind::typing, 1.0, 2.0, test::element("AXTextField", "Name"), "hello");
    a.location = {0.25, 0.5};
    a.submitKey = "Enter";
    a.submitTime = 2.1;
    return a;
}

TEST(UserActionTest, EqualOnlyWhenEveryFieldIsEqual)
{
    const UserAction base = fullAction();
    EXPECT_EQ(base, fullAction());
    EXPECT_EQ(std::hash<UserAction>{}(base), std::hash<UserAction>{}(fullAction()));

    const std::vector<std::function<void(UserAction&)>> changes{
        [](UserAction& a) { a.kind = UserAction::Kind::key; },
        [](UserAction& a) { a.start += 0.001; },
        [](UserAction& a) { a.end += 0.001; },
        [](UserAction& a) { a.location.y = 0.6; },
        [](UserAction& a) { a.endLocation = NormalizedPoint{0.1, 0.1}; },
        [](UserAction& a) { a.element->title = "Other"; },
        [](UserAction& a) { a.element.reset(); },
        [](UserAction& a) { a.text = "hellO"; },
        [](UserAction& a) { a.submitKey.reset(); },
        [](UserAction& a) { a.submitTime = 2.2; },
        [](UserAction& a) { a.repeatCount = 2; },
        [](UserAction& a) { a.gesture = HoverGesture::rest; },
        [](UserAction& a) { a.area = NormalizedRect{0, 0, 1, 1}; },
        [](UserAction& a) { a.note = "a note"; },
        [](UserAction& a) { a.chosenFrom = "Size"; },
        [](UserAction& a) { a.scrollDX = 1; },
        [](UserAction& a) { a.scrollDY = -1; },
    };
    std::unordered_set<UserAction> set{base};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        UserAction changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
        EXPECT_FALSE(set.contains(changed)) << "change " << i;
    }
    EXPECT_TRUE(set.contains(fullAction()));
}

TEST(UserActionTest, KindsByStoredName)
{
    EXPECT_EQ(enumFromString<UserAction::Kind>("doubleClick"), UserAction::Kind::doubleClick);
    for (const char* wrong : {"double-click", "Click", ""})
        EXPECT_FALSE(enumFromString<UserAction::Kind>(wrong)) << wrong;
    EXPECT_EQ(allCases<UserAction::Kind>().size(), 10u);
    for (const auto kind : allCases<UserAction::Kind>()) {
        UserAction a;
        a.kind = kind;
        EXPECT_EQ(toString(a.stepKind()), toString(kind));
    }
}

} // namespace
} // namespace quorva
