#include "polish/WordHelpers.h"

#include <gtest/gtest.h>
#include <set>

namespace quorva {
namespace {

TEST(WordHelpers, ActionVerbTableHas133DistinctEntries)
{
    const auto& verbs = actionVerbList();
    EXPECT_EQ(verbs.size(), 133u);
    EXPECT_EQ(std::set<std::string_view>(verbs.begin(), verbs.end()).size(), 133u);
    EXPECT_EQ(fillerWordList().size(), 11u);
}

TEST(WordHelpers, StartsWithActionVerb)
{
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"Open the file", true},       {"Double-click Report.pdf", true}, {"right-click it", true},
        {"\u201COpen\u201D Finder", true}, {"  Save,  now", true},          {"Saving the file", false},
        {"", false},                   {"   ", false},                    {"Maybe click Save", false},
        {"OPEN settings", true},       {"Unlock the door", true},        {"-open", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startsWithActionVerb(c.text), c.expected) << c.text;
}

TEST(WordHelpers, LowercaseWords)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(lowercaseWords("Open the file report.final.pdf."), (V{"open", "the", "file", "report.final.pdf"}));
    EXPECT_EQ(lowercaseWords("...Hello..."), (V{"hello"}));
    EXPECT_EQ(lowercaseWords("!!!"), V{});
    EXPECT_EQ(lowercaseWords("Mail @jane or jane@example.com"), (V{"mail", "@jane", "or", "jane@example.com"}));
    EXPECT_EQ(lowercaseWords("don\u2019t STOP"), (V{"don", "t", "stop"}));
    EXPECT_EQ(lowercaseWords("don't Ärger Q3"), (V{"don't", "ärger", "q3"}));
}

TEST(WordHelpers, NormalizedForMatchAndCleaning)
{
    EXPECT_EQ(normalizedForMatch("  Type \u201CHello\u201D\n it\u2019s  "), "type \"hello\" it's");
    EXPECT_EQ(normalizedForMatch("STRASSE Stra\u00DFe"), "strasse stra\u00DFe");
    EXPECT_EQ(cleanModelText("  \"Click   Save\"  "), "Click Save");
    EXPECT_EQ(cleanModelText("\u201CClick Save\u201D"), "Click Save");
    EXPECT_EQ(cleanModelText("\""), "\"");
    EXPECT_EQ(cleanModelText("\"a\" and \"b\""), "a\" and \"b");
}

TEST(WordHelpers, TidySentence)
{
    EXPECT_EQ(tidySentence("\u201Cclick save\u201D"), "Click save.");
    EXPECT_EQ(tidySentence("done\u2026"), "Done\u2026");
    EXPECT_EQ(tidySentence(""), "");
    EXPECT_EQ(tidySentence("   "), "");
    EXPECT_EQ(tidySentence("press \"Save\" now"), "Press \u201CSave\u201D now.");
    EXPECT_EQ(tidySentence("Really?"), "Really?");
    EXPECT_EQ(capitalizingFirstLetter("\u00DFtart"), "SStart");
    EXPECT_EQ(capitalizingFirstLetter("1abc"), "1abc");
    EXPECT_EQ(curlyQuoted("\"a\" \"b"), "\u201Ca\u201D \u201Cb");
}

TEST(WordHelpers, CoversContentWords)
{
    EXPECT_TRUE(coversContentWords("Click the button", "click Button now"));
    EXPECT_FALSE(coversContentWords("Click the button", "Press it"));
    EXPECT_TRUE(coversContentWords("Open Safari", "Open it", std::string("Safari")));
    EXPECT_FALSE(coversContentWords("Open Safari", "Open it"));
    EXPECT_TRUE(coversContentWords("the and", "anything"));
}

TEST(WordHelpers, FactTextsInOrderWithWebsiteLabels)
{
    StepFacts f;
    f.action = "click";
    f.target = "Save";
    f.typed = "";
    f.app = "Safari";
    f.role = "button";
    f.chosenFrom = "File";
    f.website = "mail.example.com";
    EXPECT_EQ(factTexts(f), (std::vector<std::string>{"Save", "", "Safari", "button", "File",
                                                      "mail example com mail.example.com"}));
}

} // namespace
} // namespace quorva
