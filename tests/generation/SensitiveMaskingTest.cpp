#include "generation/SensitiveMasking.h"

#include "generation/TokenSearch.h"

#include "GenerationFixtures.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using K = UserAction::Kind;
using FieldKind = PrivateField::Kind;

std::string cut(const std::string& text, const TextRange& r)
{
    return text.substr(r.begin, r.end - r.begin);
}

TEST(TokenSearchTest, WholeTokensOnly)
{
    struct Case {
        const char* text;
        const char* value;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases{
        {"Annotations by ann", "ann", {"ann"}},
        {"Open Annotations", "ann", {}},
        {"Joanne and ANN.", "ann", {"ANN"}},
        {"ann.lee@example.com", "ann", {}},
        {"(Ann) and ann-marie", "ann", {"Ann"}},
        {"ann's notes", "ann", {"ann"}},
        {"Sign in as Ann@Example.com.", "ann@example.com", {"Ann@Example.com"}},
        {"annann ann ann", "ann", {"ann", "ann"}},
        {"", "ann", {}},
        {"ann", "", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> found;
        for (const auto& r : findWholeTokens(c.text, c.value))
            found.push_back(cut(c.text, r));
        EXPECT_EQ(found, c.found) << c.text << " / " << c.value;
    }
}

TEST(TokenSearchTest, RangesLieOnTheOriginalText)
{
    // "İ" lower-cases (and folds) to two code points, "ß" folds to "ss": a
    // case-mapped copy is longer than the text, so its offsets would be off.
    const std::string text = "İİİ ann ßß ANN";
    const auto found = findWholeTokens(text, "ann");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(cut(text, found[0]), "ann");
    EXPECT_EQ(cut(text, found[1]), "ANN");
    const auto german = findWholeTokens("Die Straße hier", "strasse");
    ASSERT_EQ(german.size(), 1u);
    EXPECT_EQ(cut("Die Straße hier", german[0]), "Straße");
    // A match may not end inside one character's folding.
    EXPECT_TRUE(findWholeTokens("Straße", "stras").empty());
}

// One folding of a line serves every value looked for in it, ASCII and the
// rest alike: a letter beyond ASCII next to a match still goes on with the
// token, and one that folds to ASCII ("K", the Kelvin sign) is found as it.
TEST(TokenSearchTest, OneFoldedTextFindsEachValueAsASearchOfItsOwn)
{
    const std::string text = "Ann wrote to ANN@example.com, annéa, ann_x and \u212Aate (Kate) about Straße";
    const TokenText folded(text);
    struct Case {
        const char* value;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases{
        {"ann", {"Ann"}},
        {"ann@example.com", {"ANN@example.com"}},
        {"kate", {"\u212Aate", "Kate"}},
        {"strasse", {"Straße"}},
        {"ANNÉA", {"annéa"}},
        {"x", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> found;
        for (const auto& r : folded.find(c.value))
            found.push_back(cut(text, r));
        EXPECT_EQ(found, c.found) << c.value;
        EXPECT_EQ(folded.find(c.value), findWholeTokens(text, c.value)) << c.value;
    }
}

TEST(SensitiveMaskingTest, ScrubKnownValues)
{
    const KnownValues known{{"ann@example.com", FieldKind::email}, {"ann", FieldKind::username}};
    EXPECT_EQ(scrubKnownValues("Type “ann@example.com” and ANN@example.com", known),
              "Type your email address and your email address");
    EXPECT_EQ(scrubKnownValues("Click “ann”", known), "Click your username");
    EXPECT_EQ(scrubKnownValues("Open Annotations", known), "Open Annotations");
    EXPECT_EQ(scrubKnownValues("İİ ann İİ", known), "İİ your username İİ");
    EXPECT_EQ(scrubKnownValues("Nothing here", {}), "Nothing here");
    // A value is never found inside the phrase put in for another.
    const KnownValues tricky{{"mail", FieldKind::username}, {"bob@mail.com", FieldKind::email}};
    EXPECT_EQ(scrubKnownValues("Send bob@mail.com", tricky), "Send your email address");
    const KnownValues address{{"address", FieldKind::username}, {"x@y.org", FieldKind::email}};
    EXPECT_EQ(scrubKnownValues("x@y.org", address), "your email address");
}

TEST(SensitiveMaskingTest, FindSensitiveRanges)
{
    const KnownValues known{{"ann", FieldKind::username}};
    const std::vector<std::string> keys = knownValueKeys(known);
    const std::string line = "Hello ANN, mail ann@example.com";
    const auto matches = findSensitiveRanges(line, keys, known);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].reason, "email");
    EXPECT_EQ(cut(line, *matches[0].range), "ann@example.com");
    EXPECT_EQ(matches[1].reason, "username");
    EXPECT_EQ(cut(line, *matches[1].range), "ANN");

    const std::string accented = "Café İİ ann@example.com";
    const auto mail = findSensitiveRanges(accented, {}, {});
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(cut(accented, *mail[0].range), "ann@example.com");

    struct PasswordCase {
        const char* line;
        bool password;
    };
    for (const auto& c : std::vector<PasswordCase>{{"••••••••", true},
                                                   {"Password: ••••••••", false},
                                                   {"****", true},
                                                   {"***", false},
                                                   {"• • • •", false},
                                                   {"ab ●●●●", true},
                                                   {"abc ●●●●", false}}) {
        const auto found = findSensitiveRanges(c.line, {}, {});
        const bool password = !found.empty() && found.back().reason == "password" && !found.back().range;
        EXPECT_EQ(password, c.password) << c.line;
    }
}

TEST(SensitiveMaskingTest, KnownValuesFromFieldsAndTyping)
{
    UIElementInfo form;
    form.privateFields = std::vector<PrivateField>{{FieldKind::email, {0.1, 0.1, 0.2, 0.05}, " Ann@Example.com\n"},
                                                   {FieldKind::password, {0.1, 0.2, 0.2, 0.05}, "secret"},
                                                   {FieldKind::username, {0.1, 0.3, 0.2, 0.05}, "ab"},
                                                   {FieldKind::username, {0.1, 0.3, 0.2, 0.05}, "•••••"}};
    TimelineEvent event = test::pointerEvent(TimelineEvent::Kind::move, 1, 0.1, 0.1);
    event.element = form;

    DetectedStep typedName;
    typedName.kind = StepKind::typing;
    typedName.action = test::action(K::typing, 2, 3, test::element("AXTextField", "Username"), "  Bob  ");
    DetectedStep typedPassword;
    typedPassword.kind = StepKind::typing;
    UIElementInfo secure = test::element("AXTextField");
    secure.subrole = "AXSecureTextField";
    typedPassword.action = test::action(K::typing, 4, 5, secure, "hunter2");
    DetectedStep typedText;
    typedText.kind = StepKind::typing;
    typedText.action = test::action(K::typing, 6, 7, test::element("AXTextField", "Note"), "hello");

    const KnownValues known = collectKnownValues({event}, {typedName, typedPassword, typedText}, true);
    EXPECT_EQ(known, (KnownValues{{"ann@example.com", FieldKind::email}, {"bob", FieldKind::username}}));
    EXPECT_EQ(knownValueKeys(known), (std::vector<std::string>{"ann@example.com", "bob"}));
    // With the setting off, typing is not classified; recorded values still count.
    EXPECT_EQ(collectKnownValues({event}, {typedName}, false), (KnownValues{{"ann@example.com", FieldKind::email}}));
}

TEST(SensitiveMaskingTest, BoxesFromRecognisedLines)
{
    RecognizedLine line;
    line.text = "ann@x.io";
    for (std::size_t i = 0; i < line.text.size(); ++i)
        line.glyphs.push_back({i, i + 1, QRectF(10.0 + 10 * i, 20, 10, 10)});
    line.box = QRectF(10, 20, 80, 10);
    RecognizedLine bullets;
    bullets.text = "••••";
    bullets.box = QRectF(0, 50, 40, 10);
    const auto boxes = sensitiveBoxesInLines({line, bullets}, 100, 100, {}, {});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], (FoundBox{{0.1, 0.2, 0.8, 0.1}, "email"}));
    EXPECT_EQ(boxes[1], (FoundBox{{0.0, 0.5, 0.4, 0.1}, "password"}));
}

} // namespace
} // namespace quorva
