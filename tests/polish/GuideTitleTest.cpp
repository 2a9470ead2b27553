#include "polish/StepPolisher.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

StepFacts fact(std::string action, std::optional<std::string> target, std::optional<std::string> typed = std::nullopt)
{
    StepFacts f;
    f.action = std::move(action);
    f.target = std::move(target);
    f.typed = std::move(typed);
    return f;
}

TEST(GuideTitle, TitleInputNames)
{
    std::vector<std::optional<StepFacts>> facts{
        fact("click", "Save"),        fact("click", "Save"), std::nullopt,
        fact("type", "Box", " Export "), fact("click", "Save"), fact("shortcut", "Ignored"),
        fact("type", "x", std::string(61, 'l')), fact("hover", "Help"), fact("select", "A"),
        fact("point out", "B"),      fact("rightClick", "C")};
    facts[3]->website = "one.example.com";
    facts[8]->pageBefore = "Before";
    facts[10]->pageBefore = "Start page";
    const auto input = StepPolisher::titleInput(facts);
    EXPECT_EQ(input.names, (std::vector<std::string>{"Export", "Save", "Help", "A", "B", "C"}));
    EXPECT_EQ(input.endNames, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(input.lastPage, "Start page");
    EXPECT_EQ(input.website, "one.example.com");

    std::vector<std::optional<StepFacts>> sixty{fact("type", "x", std::string(60, 'l'))};
    EXPECT_EQ(StepPolisher::titleInput(sixty).names.size(), 1u);

    const auto none = StepPolisher::titleInput({std::nullopt, std::nullopt});
    EXPECT_TRUE(none.names.empty());
    EXPECT_FALSE(none.lastPage.has_value());
    EXPECT_FALSE(none.website.has_value());
}

TEST(GuideTitle, Message)
{
    StepPolisher::TitleInput input;
    EXPECT_EQ(guideTitleMessage({"Click A", "Click B"}, {"Safari", "Finder", "Safari"}, std::string(""), input),
              "App: Finder, Safari\nSteps:\n1. Click A\n2. Click B");
    input.names = {"A", "B"};
    input.lastPage = "Inbox";
    EXPECT_EQ(guideTitleMessage({"Click A"}, {}, std::string("pay bills"), input),
              "App: \nWhat the user said and typed: pay bills\nNames on screen the user used, in order: "
              "\u201CA\u201D, \u201CB\u201D\nLast page: Inbox\nSteps:\n1. Click A");
}

TEST(GuideTitle, CheckGuideTitle)
{
    const std::string known = "export the invoices report q3";
    struct Case {
        const char* raw;
        std::optional<std::string> expected;
    } cases[] = {
        {"how to export the Invoices report.", "How to export the Invoices report"},
        {"\"How to Export \u201CInvoices\u201D\"", "How to Export Invoices"},
        {"   ", std::nullopt},
        {"How to do one two three four five six seven eight nine ten", std::nullopt},
        {"Guide", std::nullopt},
        {"How to Export PDFs", std::nullopt},
        {"How to Export Q3", "How to Export Q3"},
        {"How to Mail @sam", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkGuideTitle(c.raw, known), c.expected) << c.raw;
}

TEST(GuideTitle, NamesTheEnd)
{
    EXPECT_TRUE(titleNamesEnd("How to Pay Invoices", {"Reports", "Invoices", "Export"}, std::nullopt));
    EXPECT_FALSE(titleNamesEnd("How to Pay Invoices", {"Reports", "Export"}, std::nullopt));
    EXPECT_TRUE(titleNamesEnd("How to Pay Invoices", {"Reports", "Export"}, std::string("Invoices 2024 - Billing")));
    EXPECT_FALSE(titleNamesEnd("How to Pay Invoices", {"Reports", "Export"}, std::string("Home")));
    EXPECT_TRUE(titleNamesEnd("How to Anything", {}, std::nullopt));
}

TEST(GuideTitle, Fallback)
{
    EXPECT_EQ(fallbackGuideTitle({}, std::string("x.com")), std::nullopt);
    EXPECT_EQ(fallbackGuideTitle({"Downloads", "Invoices"}, std::string("x.com")), "How to Open Downloads on x.com");
    EXPECT_EQ(fallbackGuideTitle({"Downloads"}, std::nullopt), "How to Open Downloads");
}

} // namespace
} // namespace quorva
