#include "generation/UsefulLabel.h"

#include "GenerationFixtures.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

TEST(UsefulLabelTest, RefusesLabelsNotWorthShowing)
{
    struct Case {
        std::optional<std::string> role;
        std::string label;
        std::optional<std::string> windowTitle;
        std::optional<std::string> expected;
    };
    const std::string label79(79, 'a');
    const std::string label80(80, 'a');
    const std::vector<Case> cases{
        {"AXButton", "Sponsored", {}, {}},
        {"AXButton", "  Ad. ", {}, {}},
        {"AXLink", "AdChoices", {}, {}},
        {"AXButton", "Adobe", {}, "Adobe"},
        {"AXStaticText", "Inbox", "Inbox", {}},
        // A dialog's button named like its window keeps its own name (Linux
        // dialogs titled "Save" have a "Save" button), so no text is read off
        // the screen for it.
        {"AXButton", "Save", "Save", "Save"},
        {"AXMenuItem", "Open", "Open", "Open"},
        {"AXButton", "Inbox", "Mail", "Inbox"},
        {"AXGroup", "Toolbar", {}, {}},
        {"AXWebArea", "Page", {}, {}},
        {"AXButton", label79, {}, label79},
        {"AXButton", label80, {}, {}},
        {"AXButton", "123", {}, {}},
        {"AXButton", "—", {}, {}},
        {"AXButton", "Save 2", {}, "Save 2"},
        {std::nullopt, "Save", {}, "Save"},
    };
    for (const auto& c : cases) {
        UIElementInfo e = test::element(c.role, c.label);
        e.windowTitle = c.windowTitle;
        EXPECT_EQ(usefulLabel(e), c.expected) << c.label;
    }
}

TEST(UsefulLabelTest, NothingWithoutElementOrLabel)
{
    EXPECT_FALSE(usefulLabel(std::optional<UIElementInfo>{}));
    EXPECT_FALSE(usefulLabel(test::element("AXButton")));
    UIElementInfo described = test::element("AXButton", "  ");
    described.elementDescription = "Close";
    EXPECT_EQ(usefulLabel(described), "Close");
}

} // namespace
} // namespace quorva
