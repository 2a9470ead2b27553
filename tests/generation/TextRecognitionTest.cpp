#include "generation/TextRecognition.h"

#include "generation/ChangedAreas.h"

#include "GenerationFixtures.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <omp.h>
#include <thread>

namespace quorva {
namespace {

// A line whose characters are each 10 x 20 pixels, starting at (x, y), with
// spaces 10 pixels wide and without a box (as the recogniser gives them).
RecognizedLine syntheticLine(const std::string& text, double x, double y)
{
    RecognizedLine line;
    line.text = text;
    double left = x;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ')
            line.glyphs.push_back({i, i + 1, QRectF(left, y, 10, 20)});
        left += 10;
    }
    line.box = QRectF(x, y, 10.0 * static_cast<double>(text.size()), 20);
    return line;
}

class TextRecognitionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test::ensureGuiApplication();
        recognizer = TextRecognizer::create().release();
    }
    static void TearDownTestSuite()
    {
        delete recognizer;
        recognizer = nullptr;
    }
    static TextRecognizer* recognizer;
};
TextRecognizer* TextRecognitionTest::recognizer = nullptr;

TEST(PointDistanceTest, ZeroInsideEuclideanOutside)
{
    const QRectF rect(10, 10, 20, 10);
    EXPECT_EQ(pointDistance(rect, {15, 15}), 0);
    EXPECT_EQ(pointDistance(rect, {30, 20}), 0); // on the edge
    EXPECT_EQ(pointDistance(rect, {0, 15}), 10);
    EXPECT_EQ(pointDistance(rect, {33, 24}), 5);
}

TEST(NormalizedBoxTest, CropBoxesBecomeUnitSquareBoxesOfTheWholePicture)
{
    EXPECT_EQ(normalizedBox(QRectF(10, 5, 20, 10), QRectF(100, 50, 200, 100), 1000, 500),
              (NormalizedRect{0.11, 0.11, 0.02, 0.02}));
    EXPECT_EQ(normalizedBox(QRectF(0, 0, 500, 250), QRectF(0, 0, 1000, 500), 1000, 500),
              (NormalizedRect{0, 0, 0.5, 0.5}));
}

TEST(CleanRecognizedLineTest, DropsLeadingMarksAndListNumbers)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"• Inbox", "Inbox"},       {"2) Settings", "Settings"}, {"› 12. Privacy", "Privacy"},
        {"a - b", "a - b"},         {"[x] Remember me", "x] Remember me"}, {"  ✓ Done  ", "Done"},
        {"123 Main St", "123 Main St"}, {"1.5 GB", "1.5 GB"}, {"•", ""},
    };
    for (const auto& [line, cleaned] : cases)
        EXPECT_EQ(cleanRecognizedLine(line), cleaned) << line;
}

// A button's two capitals, the O underlined as its mnemonic (GTK 2's OK),
// come out of the engine as "0K" or "oK": the word is given as it shows.
TEST(CleanRecognizedLabelTest, ShortWordsInCapitalsAreGivenAsTheyShow)
{
    struct Case {
        const char* read;
        const char* shown;
    };
    const Case cases[] = {
        {"0K", "OK"},     {"oK", "OK"},       {"0k", "OK"},         {"N0NE", "NONE"},  {"0PEN FILE", "OPEN FILE"},
        {"OK", "OK"},     {"So", "So"},       {"Ok", "Ok"},         {"Win10", "Win10"},
        {"H2O", "H2O"},   {"2020", "2020"},   {"iOS", "iOS"},       {"Save As", "Save As"},
        {"Cancel", "Cancel"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withCapitalsAsShown(c.read), c.shown) << c.read;
    EXPECT_EQ(cleanClickedLabel(")0K"), "OK");
}

TEST(CleanRecognizedLabelTest, TrimsCloseMarksAndCuts)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"Inbox ×", "Inbox"}, {"Tab x", "Tab"}, {"Tab X", "Tab"}, {"Save.", "Save"},
        {"(Cancel)", "Cancel"}, {"A", std::nullopt}, {"...", std::nullopt}, {std::string(60, 'w'), std::string(48, 'w')},
    };
    for (const auto& [text, label] : cases)
        EXPECT_EQ(cleanRecognizedLabel(text), label) << text;
}

// A window's title-bar buttons and icons read as stray marks and single
// letters; a name needs words (or numbers) to be one.
TEST(CleanRecognizedLabelTest, MarksThatReadAsNoWordsNameNothing)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"=o", std::nullopt},       {"= o)®", std::nullopt}, {"o ® x", std::nullopt}, {"#%&", std::nullopt},
        {"OK", "OK"},               {"Wi-Fi", "Wi-Fi"},      {"100%", "100"},         {"Save as…", "Save as"},
        {"2 GB", "2 GB"},           {"Élan", "Élan"},        {"C++ = ok", "C++ = ok"}, {"a+b=c", std::nullopt},
    };
    for (const auto& [text, label] : cases)
        EXPECT_EQ(cleanRecognizedLabel(text), label) << text;
}

TEST(LabelSearchRegionTest, SizeAndEdges)
{
    EXPECT_EQ(labelSearchRegion(400, 300, {100, 150}), QRect(0, 80, 300, 140));
    EXPECT_EQ(labelSearchRegion(3000, 2000, {1500, 1000}), QRect(1140, 920, 720, 160));
    EXPECT_EQ(labelSearchRegion(200, 100, {100, 50}), QRect(0, 0, 200, 100));
}

TEST(NearestLabelTest, TheDistanceLimitFollowsThePictureWidth)
{
    const QRect region(0, 0, 420, 140);
    // The line's box ends at x = 140; the point lies to its right.
    const std::vector<RecognizedLine> lines{syntheticLine("Settings", 60, 50)};
    EXPECT_TRUE(nearestLabel(lines, region, {164, 60}, 1000, 800));
    EXPECT_FALSE(nearestLabel(lines, region, {164.5, 60}, 1000, 800));
    EXPECT_TRUE(nearestLabel(lines, region, {200, 60}, 3000, 800));
    EXPECT_FALSE(nearestLabel(lines, region, {200.5, 60}, 3000, 800));

    const auto label = nearestLabel(lines, QRect(100, 200, 420, 140), {200, 260}, 1000, 800);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "Settings");
    EXPECT_DOUBLE_EQ(label->rect.x, 0.16); // the region's origin is added
    EXPECT_DOUBLE_EQ(label->rect.y, 0.3125);
}

TEST(NearestLabelTest, NearestLineThenTheFirstOnATie)
{
    const QRect region(0, 0, 420, 140);
    const std::vector<RecognizedLine> lines{syntheticLine("Left", 0, 0), syntheticLine("Right", 80, 0),
                                            syntheticLine("Closer", 60, 60)};
    const auto tie = nearestLabel(lines, region, {60, 10}, 1000, 800); // 20 away, as "Right": the earlier wins
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->text, "Left");
    const auto closer = nearestLabel(lines, region, {70, 55}, 1000, 800); // 5 away
    ASSERT_TRUE(closer);
    EXPECT_EQ(closer->text, "Closer");
    EXPECT_FALSE(nearestLabel(lines, region, {250, 10}, 1000, 800)); // past the 24-pixel limit of every line
}

TEST(NearestLabelTest, LongLinesGiveTheirNearestWord)
{
    const QRect region(0, 0, 420, 140);
    const std::string forty = "Remember me on this computer for 30 days"; // 40 characters
    const std::string fortyOne = "Remember me on this computer for 30 days!";
    ASSERT_EQ(forty.size(), 40u);
    EXPECT_EQ(nearestLabel({syntheticLine(forty, 0, 0)}, region, {335, 10}, 1000, 800)->text, forty);
    const auto word = nearestLabel({syntheticLine(fortyOne, 0, 0)}, region, {335, 10}, 1000, 800);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->text, "30");
    EXPECT_DOUBLE_EQ(word->rect.x, 0.33);
    EXPECT_DOUBLE_EQ(word->rect.width, 0.02);
}

// The name of a click read off the screen comes only from text under the
// point: a neighbouring field's text, however near, names nothing.
struct UnderPointCase {
    const char* name;
    QPointF point;
    std::optional<std::string> expected;
};

void PrintTo(const UnderPointCase& c, std::ostream* out)
{
    *out << c.name;
}

class LabelUnderPoint : public ::testing::TestWithParam<UnderPointCase> {};

TEST_P(LabelUnderPoint, OnlyTheTextUnderThePoint)
{
    // A field holding an address with its cursor above, an OK button below
    // (each character 10 x 20 pixels).
    const QRect region(0, 0, 600, 300);
    const std::vector<RecognizedLine> lines{syntheticLine("ann@example.com|", 100, 100),
                                            syntheticLine("OK", 100, 150),
                                            syntheticLine(std::string(45, 'w') + "  Save", 100, 200)};
    const auto label = labelUnderPoint(lines, region, GetParam().point, 1000, 800);
    EXPECT_EQ(label ? std::optional(label->text) : std::nullopt, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Points, LabelUnderPoint,
    ::testing::Values(UnderPointCase{"OnTheButtonText", {110, 160}, "OK"},
                      UnderPointCase{"JustBesideTheText", {122, 174}, "OK"},
                      UnderPointCase{"BelowTheFieldAboveTheButton", {110, 135}, std::nullopt},
                      UnderPointCase{"RightOfTheButtonText", {140, 160}, std::nullopt},
                      UnderPointCase{"OnTheFieldWithItsCursor", {150, 110}, "ann@example.com"},
                      UnderPointCase{"OnAWordOfALongLine", {590, 210}, "Save"},
                      UnderPointCase{"BetweenWordsOfALongLine", {560, 210}, std::nullopt},
                      UnderPointCase{"NothingThere", {400, 280}, std::nullopt}),
    [](const ::testing::TestParamInfo<UnderPointCase>& info) { return std::string(info.param.name); });

// A line the recogniser joined across a rule drawn over it (the border of a
// list that covers part of the row) is two lines; words apart without a
// rule between them stay one.
// A button's stock picture read as characters before its caption ("IOK",
// "ZIOK") is left out: a coloured character, or characters taller than any
// letter beside them, at a line's end. A tall letter of the caption stays.
TEST(WithoutIconsTest, PicturesAtALinesEndsAreNoPartOfIt)
{
    test::ensureGuiApplication();
    QImage picture = test::blankPicture(200, 40, QColor(220, 218, 213));
    {
        QPainter p(&picture);
        p.fillRect(QRect(10, 8, 6, 16), QColor(40, 90, 200)); // a coloured picture's stroke
    }
    const auto glyph = [](std::size_t begin, QRectF box) { return RecognizedLine::Glyph{begin, begin + 1, box}; };
    const RecognizedLine coloured{"ZOK", QRectF(10, 8, 40, 16),
                                  {glyph(0, QRectF(10, 8, 6, 16)), glyph(1, QRectF(24, 11, 9, 10)), glyph(2, QRectF(34, 11, 8, 10))}};
    const RecognizedLine tall{"IOK", QRectF(60, 6, 40, 18),
                              {glyph(0, QRectF(60, 6, 3, 16)), glyph(1, QRectF(70, 11, 9, 10)), glyph(2, QRectF(80, 11, 8, 10))}};
    const RecognizedLine cancel{"Cancel", QRectF(110, 11, 40, 10),
                                {glyph(0, QRectF(110, 11, 7, 10)), glyph(1, QRectF(118, 14, 5, 7)),
                                 glyph(2, QRectF(124, 14, 5, 7)), glyph(3, QRectF(130, 14, 5, 7)),
                                 glyph(4, QRectF(136, 14, 5, 7)), glyph(5, QRectF(142, 11, 2, 10))}};
    const auto out = withoutIcons({coloured, tall, cancel}, picture);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].text, "OK");
    EXPECT_EQ(out[1].text, "OK");
    EXPECT_EQ(out[1].box, tall.box); // a click on the picture is a click on the button
    // Two characters read off one picture.
    const RecognizedLine twoOff{"ZIOK", QRectF(120, 6, 40, 18),
                                {glyph(0, QRectF(120, 6, 8, 17)), glyph(1, QRectF(128, 6, 4, 17)),
                                 glyph(2, QRectF(134, 11, 9, 10)), glyph(3, QRectF(144, 11, 8, 10))}};
    EXPECT_EQ(withoutIcons({twoOff}, picture).at(0).text, "OK");
    EXPECT_EQ(out[2].text, "Cancel");
}

TEST(SplitAtRulesTest, ALineIsCutOnlyWhereARuleDividesItsWords)
{
    QImage picture(300, 80, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const RecognizedLine line = syntheticLine("Gi  Medium", 20, 30); // "Gi" 20-40, "Medium" 60-120
    EXPECT_EQ(splitAtRules({line}, picture).size(), 1u) << "no rule: one line";
    {
        QPainter p(&picture);
        p.setPen(QColor(118, 118, 118));
        p.drawLine(50, 0, 50, 79); // the list's border, between the words
    }
    const auto parts = splitAtRules({line}, picture);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].text, "Gi");
    EXPECT_EQ(parts[1].text, "Medium");
    EXPECT_EQ(parts[1].box, QRectF(60, 30, 60, 20));
    ASSERT_EQ(parts[1].glyphs.size(), 6u);
    EXPECT_EQ(parts[1].glyphs[0].begin, 0u);
    EXPECT_EQ(parts[1].boxOfRange(0, 6), QRectF(60, 30, 60, 20));
    // A short mark between the words (an underline's end, a cursor) is no rule.
    QImage marked(300, 80, QImage::Format_RGB32);
    marked.fill(Qt::white);
    {
        QPainter p(&marked);
        p.setPen(Qt::black);
        p.drawLine(50, 30, 50, 50);
    }
    EXPECT_EQ(splitAtRules({line}, marked).size(), 1u);
}

TEST(CleanClickedLabelTest, TextCursorsAreNoPartOfANameAndANameIsWholeOrNone)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"your email address|", "your email address"},
        {"|Search", "Search"},
        {"Search |", "Search"},
        {"Home | About", std::nullopt},
        {"Sub|mit", std::nullopt},
        {"|", std::nullopt},
        {"OK", "OK"},
        {"Inbox ×", "Inbox"},
    };
    for (const auto& [raw, cleaned] : cases)
        EXPECT_EQ(cleanClickedLabel(raw), cleaned) << raw;
}

TEST(FirstReadableTextTest, LeftmostReadableLine)
{
    EXPECT_EQ(firstReadableText({syntheticLine("12", 200, 0), syntheticLine("OK", 10, 0)}), "OK");
    EXPECT_EQ(firstReadableText({syntheticLine("Email", 200, 0), syntheticLine("•", 10, 0)}), "Email");
    EXPECT_FALSE(firstReadableText({syntheticLine("•", 10, 0), syntheticLine("x", 50, 0)}));
    EXPECT_EQ(firstReadableText({syntheticLine(std::string(50, 'a'), 0, 0)}), std::string(48, 'a'));
}

TEST_F(TextRecognitionTest, ReadsLinesAndCharacterBoxes)
{
    ASSERT_TRUE(recognizer);
    QImage picture = test::blankPicture(600, 200);
    test::drawText(picture, 40, 40, "Settings", 16);
    test::drawText(picture, 300, 120, "Export as PDF", 16);
    const auto lines = recognizer->recognize(picture);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    const auto& settings = (*lines)[0].text == "Settings" ? (*lines)[0] : (*lines)[1];
    const auto& exportLine = (*lines)[0].text == "Settings" ? (*lines)[1] : (*lines)[0];
    EXPECT_EQ(settings.text, "Settings");
    EXPECT_EQ(exportLine.text, "Export as PDF");
    EXPECT_NEAR(settings.box.left(), 40, 3);
    EXPECT_NEAR(settings.box.top(), 40, 6);
    EXPECT_NEAR(exportLine.box.left(), 300, 3);
    // The box of "PDF" lies at the end of its line.
    const auto pdf = exportLine.boxOfRange(10, 13);
    ASSERT_TRUE(pdf);
    EXPECT_GT(pdf->left(), exportLine.box.left() + 0.6 * exportLine.box.width());
    EXPECT_NEAR(pdf->right(), exportLine.box.right(), 1);
    EXPECT_FALSE(exportLine.boxOfRange(6, 7)); // a space has no box

    const auto blank = recognizer->recognize(test::blankPicture(200, 100));
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->empty());
    EXPECT_FALSE(recognizer->recognize(QImage()));
}

TEST_F(TextRecognitionTest, ReadsNamesAsShownWithoutDictionaryCorrection)
{
    ASSERT_TRUE(recognizer);
    QImage picture = test::blankPicture(400, 100);
    test::drawText(picture, 20, 30, "Qorvx Zyntral", 18);
    const auto lines = recognizer->recognize(picture);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1u);
    EXPECT_EQ((*lines)[0].text, "Qorvx Zyntral");
}

TEST_F(TextRecognitionTest, ReadsLightTextOnADarkInterface)
{
    ASSERT_TRUE(recognizer);
    QImage picture = test::blankPicture(500, 120, QColor(30, 30, 34));
    test::drawText(picture, 30, 40, "Preferences", 16, QColor(230, 230, 230));
    test::drawText(picture, 300, 40, "Account", 16, QColor(230, 230, 230));
    const auto lines = recognizer->recognize(picture);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[0].text, "Preferences");
    EXPECT_EQ((*lines)[1].text, "Account");
    EXPECT_NEAR((*lines)[1].box.left(), 300, 3);
}

TEST_F(TextRecognitionTest, SmallTextUnderTheMinimumHeightIsIgnored)
{
    ASSERT_TRUE(recognizer);
    QImage picture = test::blankPicture(420, 140);
    test::drawText(picture, 20, 20, "Archive", 20);
    test::drawText(picture, 20, 100, "tiny footnote", 8);
    const auto all = recognizer->recognize(picture, 0);
    const auto tall = recognizer->recognize(picture, 0.08);
    ASSERT_TRUE(all && tall);
    EXPECT_EQ(all->size(), 2u);
    ASSERT_EQ(tall->size(), 1u);
    EXPECT_EQ((*tall)[0].text, "Archive");
}

TEST_F(TextRecognitionTest, LabelNearAPointOfAToolbar)
{
    ASSERT_TRUE(recognizer);
    QImage picture = test::blankPicture(1000, 600);
    test::drawText(picture, 100, 50, "Inbox ×", 16);
    test::drawText(picture, 300, 50, "Drafts", 16);
    test::drawText(picture, 500, 50, "Archive", 16);

    const auto drafts = recognizeLabels(picture, 0.33, 0.1, *recognizer);
    ASSERT_TRUE(drafts);
    EXPECT_EQ(drafts->text, "Drafts");
    EXPECT_NEAR(drafts->rect.x, 0.30, 0.004);
    EXPECT_NEAR(drafts->rect.y, 50.0 / 600, 0.01);

    const auto inbox = recognizeLabels(picture, 0.12, 0.1, *recognizer);
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->text, "Inbox");

    // Nothing near enough, or a point outside the picture.
    EXPECT_FALSE(recognizeLabels(picture, 0.33, 0.5, *recognizer));
    EXPECT_FALSE(recognizeLabels(picture, 1.01, 0.1, *recognizer));
    EXPECT_FALSE(recognizeLabels(picture, -0.01, 0.1, *recognizer));
    EXPECT_FALSE(recognizeLabels(QImage(), 0.5, 0.5, *recognizer));
}

// A dialog's OK button clicked with nothing known of it: its name is read
// where the click landed, never from the field above it.
TEST_F(TextRecognitionTest, LabelAtAClickTakesNoNeighboursText)
{
    ASSERT_TRUE(recognizer);
    QImage picture = test::blankPicture(1280, 720, QColor(246, 245, 244));
    {
        QPainter p(&picture);
        p.setPen(QColor(150, 150, 150));
        p.setBrush(Qt::white);
        p.drawRect(500, 300, 300, 34);
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(700, 360, 100, 34); // the OK button
    }
    test::drawText(picture, 508, 306, "ann.lee@example.com|", 16);
    test::drawText(picture, 738, 367, "OK", 16);

    const auto ok = labelAtClick(picture, 750.0 / 1280, 377.0 / 720, std::nullopt, *recognizer);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text, "OK");
    // On the button away from its text, the button's frame tells where its
    // text is; without it nothing is read (and never the field's text,
    // 26 pixels above).
    EXPECT_FALSE(labelAtClick(picture, 710.0 / 1280, 364.0 / 720, std::nullopt, *recognizer));
    const NormalizedRect button{700.0 / 1280, 360.0 / 720, 100.0 / 1280, 34.0 / 720};
    const auto inside = labelAtClick(picture, 710.0 / 1280, 364.0 / 720, button, *recognizer);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->text, "OK");
    // The field itself read under the point, without its cursor.
    const auto field = labelAtClick(picture, 560.0 / 1280, 316.0 / 720, std::nullopt, *recognizer);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text.find('|'), std::string::npos) << field->text;
}

// A recorded dialog (GTK 3, its usual font): OK, clicked with nothing
// known of it, is read under the point although its capitals are lower
// than the lines a search of the whole area around the point keeps.
TEST_F(TextRecognitionTest, LabelAtAClickReadsAButtonsShortCapitals)
{
    ASSERT_TRUE(recognizer);
    const QImage picture(QString::fromUtf8(QUORVA_TEST_DATA) + "/dialog-buttons.png");
    ASSERT_FALSE(picture.isNull());
    const auto ok = labelAtClick(picture, 320.0 / 640, 120.0 / 240, std::nullopt, *recognizer);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text, "OK");
    const auto cancel = labelAtClick(picture, 230.0 / 640, 120.0 / 240, std::nullopt, *recognizer);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text, "Cancel");
    // Between the two buttons, and on the dark background, there is nothing to read.
    EXPECT_FALSE(labelAtClick(picture, 275.0 / 640, 120.0 / 240, std::nullopt, *recognizer));
    EXPECT_FALSE(labelAtClick(picture, 320.0 / 640, 200.0 / 240, std::nullopt, *recognizer));
}

// A name on a box of its own colour (a selected file, a highlighted row):
// white on the blues and greys desktops select with, at the small sizes
// file managers name icons in, is read under the point; its box is the
// text's own.
TEST_F(TextRecognitionTest, LabelAtAClickReadsLightTextOnItsSelection)
{
    ASSERT_TRUE(recognizer);
    const std::vector<QColor> selections{QColor(53, 132, 228), QColor(33, 93, 156), QColor(74, 144, 217),
                                         QColor(0, 0, 128),    QColor(60, 60, 60),  QColor(30, 30, 30),
                                         QColor(0, 120, 215)};
    for (const QColor& selection : selections) {
        for (int size : {11, 12, 13}) {
            QImage picture = test::blankPicture(1280, 720, QColor(246, 245, 244));
            {
                QPainter p(&picture);
                p.fillRect(QRect(100, 100, 900, 500), Qt::white);
                p.fillRect(QRect(300, 250, 48, 40), QColor(200, 160, 80));
                p.fillRect(QRect(420, 250, 48, 40), QColor(200, 160, 80));
                p.fillRect(QRect(282, 296, 86, 20), selection);
            }
            test::drawText(picture, 402, 300, "Documents", size);
            test::drawText(picture, 287, 299, "New Folder", size, Qt::white);
            const auto name = labelAtClick(picture, 320.0 / 1280, 306.0 / 720, std::nullopt, *recognizer);
            ASSERT_TRUE(name) << selection.name().toStdString() << " at " << size << " px";
            EXPECT_EQ(name->text, "New Folder") << selection.name().toStdString() << " at " << size << " px";
            EXPECT_GE(name->rect.x * 1280, 282);
            EXPECT_LE((name->rect.x + name->rect.width) * 1280, 368);
            EXPECT_GE(name->rect.y * 720, 296);
            EXPECT_LE((name->rect.y + name->rect.height) * 720, 316);
        }
    }
}

// The coloured box round a point: a selection behind a name is found, the
// window's own background and a picture are not.
TEST(ColouredBoxTest, ABoxBehindTextButNotTheWindowOrAPicture)
{
    test::ensureGuiApplication();
    QImage picture = test::blankPicture(600, 300, Qt::white);
    {
        QPainter p(&picture);
        p.fillRect(QRect(100, 100, 90, 22), QColor(53, 132, 228));
        for (int x = 300; x < 400; ++x)
            for (int y = 100; y < 160; ++y)
                picture.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, (x * y) % 256));
    }
    test::drawText(picture, 106, 104, "Selected", 13, Qt::white);
    const QRect all = picture.rect();
    const auto box = colouredBoxAround(picture, QPoint(130, 111), all);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->box, QRect(100, 100, 90, 22));
    EXPECT_NEAR(qRed(box->colour), 53, 9);
    EXPECT_NEAR(qGreen(box->colour), 132, 9);
    EXPECT_NEAR(qBlue(box->colour), 228, 9);
    EXPECT_FALSE(colouredBoxAround(picture, QPoint(50, 50), all));   // the window
    EXPECT_FALSE(colouredBoxAround(picture, QPoint(350, 130), all)); // a photograph
    EXPECT_FALSE(colouredBoxAround(picture, QPoint(700, 130), all)); // outside
}

// A recorded GTK 2 dialog (PCManFM's, not on the accessibility bus): its OK
// has the O underlined and a stock picture beside it, Cancel its C; each is
// read under the point as it shows, without the picture.
TEST_F(TextRecognitionTest, LabelAtAClickReadsAGtk2DialogsButtons)
{
    ASSERT_TRUE(recognizer);
    const QImage picture(QString::fromUtf8(QUORVA_TEST_DATA) + "/gtk2-folder-dialog.png");
    ASSERT_FALSE(picture.isNull());
    const double w = picture.width();
    const double h = picture.height();
    for (const QPointF at : {QPointF(450, 144), QPointF(458, 146), QPointF(447, 142)}) {
        const auto ok = labelAtClick(picture, at.x() / w, at.y() / h, std::nullopt, *recognizer);
        ASSERT_TRUE(ok) << at.x() << "," << at.y();
        EXPECT_EQ(ok->text, "OK") << at.x();
    }
    const auto cancel = labelAtClick(picture, 360 / w, 144 / h, std::nullopt, *recognizer);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text, "Cancel");
}

// An open drop-down list drawn over a page: its option shares a row with
// the words the list half covers ("Gi" of "Gift wrap"). The option under the
// point is the name, never with the covered words beside it.
TEST_F(TextRecognitionTest, AnOpenListsOptionIsReadWithoutTheWordsItCovers)
{
    ASSERT_TRUE(recognizer);
    QImage picture = test::blankPicture(1280, 720, Qt::white);
    test::drawText(picture, 400, 300, "Gift wrap", 26);
    {
        QPainter p(&picture);
        p.setPen(QColor(118, 118, 118));
        p.setBrush(QColor(239, 239, 239));
        p.drawRect(432, 262, 90, 80); // the list, over "ft wrap"
    }
    test::drawText(picture, 438, 268, "Small", 16);
    test::drawText(picture, 438, 300, "Medium", 16);
    test::drawText(picture, 438, 324, "Large", 16);
    const auto option = labelAtClick(picture, 470.0 / 1280, 310.0 / 720, std::nullopt, *recognizer);
    ASSERT_TRUE(option);
    EXPECT_EQ(option->text, "Medium");
}

TEST_F(TextRecognitionTest, CornersAreValidPoints)
{
    ASSERT_TRUE(recognizer);
    QImage picture = test::blankPicture(800, 500);
    test::drawText(picture, 6, 4, "Home", 16);
    test::drawText(picture, 760, 478, "Help", 16);
    const auto home = recognizeLabels(picture, 0, 0, *recognizer);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->text, "Home");
    const auto help = recognizeLabels(picture, 1, 1, *recognizer);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->text, "Help");
}

TEST_F(TextRecognitionTest, TextInsideARectangle)
{
    ASSERT_TRUE(recognizer);
    QImage picture = test::blankPicture(800, 400);
    test::drawText(picture, 300, 100, "OK", 18);
    test::drawText(picture, 420, 100, "12", 18);
    test::drawText(picture, 300, 250, "3) Notifications", 18);
    EXPECT_EQ(textInRect(picture, NormalizedRect{0.35, 0.22, 0.25, 0.1}, *recognizer), "OK");
    EXPECT_EQ(textInRect(picture, NormalizedRect{0.35, 0.6, 0.4, 0.1}, *recognizer), "Notifications");
    EXPECT_FALSE(textInRect(picture, NormalizedRect{0.05, 0.8, 0.2, 0.1}, *recognizer));
    // Too small once enlarged and snapped: 7 pixels wide; 8 by 6 is enough.
    EXPECT_EQ(pixelRectFor(NormalizedRect{0.404, 0.25, 0.0, 0.05}, 0.004, 800, 400).width, 7);
    EXPECT_FALSE(textInRect(picture, NormalizedRect{0.404, 0.25, 0.0, 0.05}, *recognizer));
    EXPECT_EQ(pixelRectFor(NormalizedRect{0.404, 0.254, 0.001, 0.006}, 0.004, 800, 400),
              (PixelRect{320, 100, 8, 6}));
}

TEST_F(TextRecognitionTest, SeveralThreadsRecogniseAtOnce)
{
    const std::vector<QString> words{"Alpha", "Bravo", "Charlie", "Delta"};
    std::vector<QImage> pictures;
    for (const auto& word : words) {
        QImage picture = test::blankPicture(300, 80);
        test::drawText(picture, 20, 20, word, 18);
        pictures.push_back(picture);
    }
    std::vector<std::optional<std::string>> read(words.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < words.size(); ++i)
        threads.emplace_back([&, i] { read[i] = textInRect(pictures[i], NormalizedRect{0, 0, 1, 1}); });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(read[i], words[i].toStdString());
}

TEST_F(TextRecognitionTest, TheCallingThreadKeepsItsThreadSettings)
{
    ASSERT_TRUE(recognizer);
    const int threads = omp_get_max_threads();
    const int dynamic = omp_get_dynamic();
    QImage picture = test::blankPicture(200, 60);
    test::drawText(picture, 10, 10, "Threads", 16);
    ASSERT_TRUE(recognizer->recognize(picture));
    EXPECT_EQ(omp_get_max_threads(), threads);
    EXPECT_EQ(omp_get_dynamic(), dynamic);
}

TEST_F(TextRecognitionTest, OneRecogniserPerThread)
{
    TextRecognizer* mine = TextRecognizer::forThisThread();
    ASSERT_TRUE(mine);
    EXPECT_EQ(TextRecognizer::forThisThread(), mine);
    TextRecognizer* other = nullptr;
    std::thread([&] { other = TextRecognizer::forThisThread(); }).join();
    EXPECT_NE(other, mine);
}

} // namespace
} // namespace quorva
