// A hidden area over what a step typed keeps that text out of the step's
// generated texts and out of the guide's goal hint.

#include "generation/HiddenTyping.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorva {
namespace {

const NormalizedRect kField{0.2, 0.3, 0.3, 0.05};
const NormalizedRect kTypedText{0.21, 0.31, 0.12, 0.03};

UserAnnotation drawing(UserAnnotation::Kind kind, NormalizedRect r)
{
    UserAnnotation d;
    d.kind = kind;
    d.points = {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
    return d;
}

UserAnnotation hide(NormalizedRect r)
{
    return drawing(UserAnnotation::Kind::redact, r);
}

// "Shopping list" typed into the "Name" field, and Enter, worded by rule.
Step typingStep()
{
    Step step;
    step.kind = StepKind::typing;
    step.title = "Type “Shopping list” in the “Name” field and press Enter";
    step.callout = "Type “Shopping list”";
    step.templateTitle = step.title;
    step.polish = PolishState::pending;
    Annotation highlight;
    highlight.kind = Annotation::Kind::highlight;
    highlight.targetRect = kField;
    step.annotations = {highlight};
    StepFacts facts;
    facts.action = "type";
    facts.target = "Name";
    facts.typed = "Shopping list";
    facts.pressedEnter = true;
    facts.typedBoxes = std::vector<NormalizedRect>{kTypedText};
    step.facts = facts;
    return step;
}

struct HiddenCase {
    const char* name;
    std::function<void(Step&)> change;
    bool hidden;
};

TEST(HiddenTypingTest, TypingIsHiddenWhereAHiddenAreaCoversItsFieldOrItsText)
{
    const HiddenCase cases[] = {
        {"no hidden area", [](Step&) {}, false},
        {"the whole field", [](Step& s) { s.userAnnotations = {hide(kField)}; }, true},
        {"half the field", [](Step& s) { s.userAnnotations = {hide({0.2, 0.3, 0.15, 0.05})}; }, true},
        {"a third of the field, away from the text",
         [](Step& s) { s.userAnnotations = {hide({0.4, 0.3, 0.1, 0.05})}; }, false},
        {"only the typed text", [](Step& s) { s.userAnnotations = {hide({0.205, 0.305, 0.13, 0.04})}; }, true},
        {"the typed text, with hidden areas off",
         [](Step& s) {
             s.userAnnotations = {hide(kField)};
             s.showRedactions = false;
         },
         false},
        {"a box drawn round the field, not a hidden area",
         [](Step& s) { s.userAnnotations = {drawing(UserAnnotation::Kind::box, kField)}; }, false},
        {"typing of bullets only",
         [](Step& s) {
             s.userAnnotations = {hide(kField)};
             s.facts->typed = "•••••";
         },
         false},
        {"no typed text known",
         [](Step& s) {
             s.userAnnotations = {hide(kField)};
             s.facts->typed.reset();
         },
         false},
    };
    for (const HiddenCase& c : cases) {
        Step step = typingStep();
        c.change(step);
        EXPECT_EQ(typingIsHidden(step), c.hidden) << c.name;
    }
}

TEST(HiddenTypingTest, TheGeneratedTextsOfAHiddenTypingQuoteItNoLonger)
{
    std::vector<Step> steps{typingStep(), typingStep()};
    steps[0].userAnnotations = {hide(kTypedText)};
    std::vector<std::string> removed;
    ASSERT_TRUE(unquoteHiddenTyping(steps, &removed));
    EXPECT_EQ(steps[0].title, "Type in the “Name” field and press Enter");
    EXPECT_EQ(steps[0].templateTitle, steps[0].title);
    EXPECT_EQ(steps[0].callout, "Type in the “Name” field");
    EXPECT_EQ(steps[0].keys, steps[1].keys);
    EXPECT_FALSE(steps[0].facts->typed);
    EXPECT_EQ(removed, std::vector<std::string>{"Shopping list"});
    Step untouched = typingStep();
    untouched.id = steps[1].id;
    EXPECT_EQ(steps[1], untouched) << "a step with nothing hidden keeps its texts";
    // Once done, there is nothing more to do.
    const auto done = steps;
    EXPECT_FALSE(unquoteHiddenTyping(steps));
    EXPECT_EQ(steps, done);
}

TEST(HiddenTypingTest, ATitleTheUserWroteStaysAndAPolishedOneGoes)
{
    Step mine = typingStep();
    mine.title = "Name the list “Shopping list”";
    mine.userAnnotations = {hide(kField)};
    Step polished = typingStep();
    polished.title = "Enter Shopping list as the list's name";
    polished.detail = "Type Shopping list, then press Enter to keep it.";
    polished.narration = "now the name";
    polished.polish = PolishState::polished;
    polished.userAnnotations = {hide(kField)};
    // A typed text of 45 characters is quoted cut short.
    Step longText = typingStep();
    longText.facts->typed = "Groceries for the weekend and the whole month";
    longText.callout = "Type “Groceries for the weekend and the whole…”";
    longText.title = longText.callout;
    longText.templateTitle = longText.title;
    longText.facts->target.reset();
    longText.facts->pressedEnter = false;
    longText.userAnnotations = {hide(kField)};
    // A polished title that quotes nothing of it stays.
    Step polishedElsewhere = polished;
    polishedElsewhere.title = "Name the new list";
    std::vector<Step> steps{mine, polished, longText, polishedElsewhere};
    ASSERT_TRUE(unquoteHiddenTyping(steps));
    EXPECT_EQ(steps[3].title, "Name the new list");
    EXPECT_EQ(steps[0].title, "Name the list “Shopping list”");
    EXPECT_EQ(steps[0].callout, "Type in the “Name” field");
    EXPECT_EQ(steps[1].title, "Type in the “Name” field and press Enter");
    EXPECT_EQ(steps[1].detail, "now the name");
    EXPECT_EQ(steps[2].title, "Type the text");
    EXPECT_EQ(steps[2].callout, "Type the text");
}

struct HintCase {
    const char* name;
    std::optional<std::string> hint;
    std::optional<std::string> without;
};

TEST(HiddenTypingTest, TheGoalHintLosesTheHiddenTypedText)
{
    const HintCase cases[] = {
        {"among others", "Make a list … Typed: \"Milk\", \"Shopping list\", \"Eggs\"",
         "Make a list … Typed: \"Milk\", \"Eggs\""},
        {"the only one after narration", "Make a list … Typed: \"Shopping list\"", "Make a list"},
        {"the only one", "Typed: \"Shopping list\"", std::nullopt},
        {"cut short by the hint's length", "Make a list … Typed: \"Milk\", \"Shopping l…",
         "Make a list … Typed: \"Milk\""},
        {"not in the hint", "Make a list … Typed: \"Milk\"", "Make a list … Typed: \"Milk\""},
        {"no hint", std::nullopt, std::nullopt},
    };
    for (const HintCase& c : cases)
        EXPECT_EQ(goalHintWithout(c.hint, "  Shopping list "), c.without) << c.name;

    Guide guide;
    guide.steps = {typingStep()};
    guide.steps[0].userAnnotations = {hide(kField)};
    guide.goalHint = "Typed: \"Shopping list\"";
    EXPECT_TRUE(unquoteHiddenTyping(guide));
    EXPECT_FALSE(guide.goalHint);
}

TEST(HiddenTypingTest, TypedTextIsFoundWhereTheLinesShowIt)
{
    RecognizedLine line;
    line.text = "List name: Shopping list";
    line.box = QRectF(100, 50, 240, 20);
    for (std::size_t i = 0; i < line.text.size(); ++i)
        line.glyphs.push_back({i, i + 1, QRectF(100 + 10.0 * double(i), 50, 10, 20)});
    const auto whole = typedTextBoxes("Shopping list", {line}, 1000, 500);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_NEAR(whole[0].x, 0.21, 1e-9);
    EXPECT_NEAR(whole[0].width, 0.13, 1e-9);
    EXPECT_NEAR(whole[0].y, 0.1, 1e-9);
    // Wrapped onto two lines, or read with a letter amiss: word by word.
    const auto words = typedTextBoxes("Shopping lists", {line}, 1000, 500);
    ASSERT_EQ(words.size(), 1u) << "“lists” is not shown";
    EXPECT_NEAR(words[0].width, 0.08, 1e-9);
    EXPECT_TRUE(typedTextBoxes("••••", {line}, 1000, 500).empty());
    EXPECT_TRUE(typedTextBoxes("Oslo", {line}, 1000, 500).empty());
}

} // namespace
} // namespace quorva
