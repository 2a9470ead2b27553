#include "polish/DraftStepText.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

StepFacts facts(std::string action)
{
    StepFacts f;
    f.action = std::move(action);
    return f;
}

TEST(DraftStepText, SentencesByAction)
{
    struct Case {
        const char* name;
        StepFacts facts;
        std::optional<std::string> expected;
    };
    std::vector<Case> cases;
    {
        auto f = facts("type");
        f.typed = "  hello ";
        f.target = "Search";
        f.pressedEnter = true;
        cases.push_back({"typing with field and Enter", f, "Type \u201Chello\u201D in the \u201CSearch\u201D field and press Enter."});
    }
    {
        auto f = facts("type");
        f.typed = "   ";
        cases.push_back({"typing only spaces", f, std::nullopt});
    }
    {
        auto f = facts("type");
        f.typed = " Report ";
        f.target = "Report";
        f.area = "sidebar";
        cases.push_back({"typed text equal to target", f, "Type \u201CReport\u201D."});
    }
    {
        auto f = facts("type");
        f.typed = std::string(100, 'x');
        cases.push_back({"long typed text, no ellipsis", f, "Type \u201C" + std::string(60, 'x') + "\u201D."});
    }
    {
        auto f = facts("doubleClick");
        f.target = "Report.pdf";
        f.area = "sidebar";
        cases.push_back({"double-click in area", f, "Double-click \u201CReport.pdf\u201D in the sidebar."});
    }
    {
        auto f = facts("rightClick");
        f.target = "File";
        cases.push_back({"right-click", f, "Right-click \u201CFile\u201D."});
    }
    {
        auto f = facts("click");
        f.target = "Bold";
        f.chosenFrom = "";
        cases.push_back({"chosen from unnamed menu", f, "Choose it from the menu that opened."});
    }
    {
        auto f = facts("click");
        f.target = "Bold";
        f.chosenFrom = "Format";
        cases.push_back({"chosen from named menu", f, "Choose it from the \u201CFormat\u201D menu."});
    }
    {
        auto f = facts("click");
        f.target = "";
        f.chosenFrom = "Format";
        cases.push_back({"click with empty target", f, std::nullopt});
    }
    {
        auto f = facts("shortcut");
        f.keys = "\u2318Q";
        f.keyMeaning = "Quit the app";
        cases.push_back({"shortcut with meaning", f, "Press \u2318Q to quit the app."});
    }
    {
        auto f = facts("key");
        f.keys = "Return";
        f.keyMeaning = "Confirm";
        cases.push_back({"key ignores meaning", f, "Press Return."});
    }
    {
        auto f = facts("select");
        f.target = "";
        cases.push_back({"select with empty target", f, "Select \u201C\u201D from the list."});
    }
    cases.push_back({"select without target", facts("select"), std::nullopt});
    cases.push_back({"scroll without target", facts("scroll"), "Scroll to see more of the page."});
    {
        auto f = facts("scroll");
        f.target = "Pricing";
        cases.push_back({"scroll to target", f, "Scroll until you see \u201CPricing\u201D."});
    }
    {
        auto f = facts("hover");
        f.target = "Help";
        f.area = "toolbar";
        cases.push_back({"hover", f, "Hover over \u201CHelp\u201D in the toolbar."});
    }
    {
        auto f = facts("drag");
        f.target = "";
        cases.push_back({"drag with empty target", f, "Drag \u201C\u201D."});
    }
    {
        auto f = facts("point out");
        f.hintText = "Commit changes";
        cases.push_back({"point out by hint", f, "Look at \u201CCommit changes\u201D."});
    }
    {
        auto f = facts("screenChange");
        f.pageAfter = std::string(70, 'p');
        cases.push_back({"screen change cut at 60", f, "Wait for \u201C" + std::string(60, 'p') + "\u201D to appear."});
    }
    cases.push_back({"unknown action", facts("wait"), std::nullopt});

    for (const auto& c : cases)
        EXPECT_EQ(draftStepText(c.facts), c.expected) << c.name;
}

TEST(DraftStepText, Context)
{
    auto f = facts("click");
    f.pageBefore = "Inbox";
    f.pageAfter = "Inbox";
    EXPECT_EQ(draftStepContext(f), std::nullopt);
    f.area = "sidebar";
    EXPECT_EQ(draftStepContext(f), "It's in the sidebar.");
    f.pageAfter = std::string(61, 'a');
    EXPECT_EQ(draftStepContext(f), "This opens \u201C" + std::string(60, 'a') + "\u201D.");
    f.pageAfter = "";
    EXPECT_EQ(draftStepContext(f), "It's in the sidebar.");
}

TEST(DraftStepText, FallbackDescription)
{
    auto f = facts("click");
    EXPECT_EQ(fallbackStepDescription(f, "Click where the screenshot shows"), std::nullopt);
    EXPECT_EQ(fallbackStepDescription(f, "Open Settings"), "Click where the screenshot shows.");
    EXPECT_EQ(fallbackStepDescription(facts("point out"), "Open Settings"), "Look at the circled area.");
    EXPECT_EQ(fallbackStepDescription(facts("wait"), "Open Settings"), std::nullopt);
}

TEST(DraftStepText, NarrationAsDescription)
{
    const auto identity = [](std::string_view t) { return std::optional<std::string>(std::string(t)); };
    std::string words25 = "Click";
    for (int i = 1; i < 25; ++i)
        words25 += " w";
    EXPECT_EQ(narrationAsDescription(words25, identity), words25 + ".");
    EXPECT_EQ(narrationAsDescription(words25 + " w", identity), std::nullopt);
    EXPECT_EQ(narrationAsDescription("Click Save and you will see the file", identity), std::nullopt);
    EXPECT_EQ(narrationAsDescription("Maybe click Save", identity), std::nullopt);
    EXPECT_EQ(narrationAsDescription("open \"Settings\"", identity), "Open \u201CSettings\u201D.");
    EXPECT_EQ(narrationAsDescription("Click Save", [](std::string_view) { return std::optional<std::string>(); }),
              std::nullopt);
}

} // namespace
} // namespace quorva
