// A frame's text read against an earlier read: only where the two differ,
// the earlier lines kept where the frame shows them alike (moved along when
// the content scrolled), a text cursor that blinks or moves no change, and
// what a whole read of the frame finds found all the same.

#include "generation/FrameText.h"
#include "generation/SensitiveMasking.h"

#include "GenerationFixtures.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace quorva {
namespace {

constexpr int kPageWidth = 900;
constexpr int kPageHeight = 360;
constexpr int kLineHeight = 22;
constexpr int kPageLeft = 30;
constexpr int kPageTop = 30;
constexpr int kPageTextSize = 15;

// A page of an editor: lines of text, and maybe the text cursor after the
// last one or at the start of the line below it.
enum class Cursor { none, afterLast, nextLine };
QImage editorPage(const std::vector<QString>& lines, Cursor cursor = Cursor::none, int scrolledBy = 0)
{
    QImage picture = test::blankPicture(kPageWidth, kPageHeight, QColor(252, 252, 252));
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(test::testFont(kPageTextSize));
    p.setPen(QColor(20, 20, 20));
    const QFontMetrics metrics(p.font());
    for (std::size_t i = 0; i < lines.size(); ++i)
        p.drawText(kPageLeft, kPageTop - scrolledBy + int(i) * kLineHeight + metrics.ascent(), lines[i]);
    if (cursor != Cursor::none && !lines.empty()) {
        const int row = int(lines.size()) - (cursor == Cursor::afterLast ? 1 : 0);
        const int x = cursor == Cursor::afterLast ? kPageLeft + metrics.horizontalAdvance(lines.back()) + 1 : kPageLeft;
        p.fillRect(x, kPageTop - scrolledBy + row * kLineHeight - 2, 1, kLineHeight, QColor(20, 20, 20));
    }
    return picture;
}

const std::vector<QString> kPageLines{
    "Open the settings window and choose a font",
    "Every note is saved before the window closes",
    "Check each line twice before you send it",
    "The report goes to the whole team on Monday",
    "Keep the old copies in the archive folder",
};

class FrameTextTest : public ::testing::Test {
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

    static FrameText whole(const QImage& picture)
    {
        auto text = readFrameText(picture, *recognizer);
        EXPECT_TRUE(text);
        return text ? *text : FrameText{};
    }

    static std::vector<std::string> texts(const FrameText& text)
    {
        std::vector<std::string> out;
        for (const auto& line : text.lines)
            out.push_back(line->text);
        return out;
    }

};

TextRecognizer* FrameTextTest::recognizer = nullptr;

// How a frame differs from an earlier one, and what reading it against
// that one must do.
struct Change {
    const char* name;
    std::function<QImage()> before;
    std::function<QImage()> after;
    int regions;             // regions to read anew
    std::size_t keptAtLeast; // earlier lines kept
    bool moved;              // the content scrolled
    std::vector<std::string> read = {}; // lines that must be read anew
};

void PrintTo(const Change& c, std::ostream* out)
{
    *out << c.name;
}

class FrameTextChange : public FrameTextTest, public ::testing::WithParamInterface<Change> {};

TEST_P(FrameTextChange, ReadsOnlyWhatChanged)
{
    const Change& c = GetParam();
    const QImage before = c.before();
    const QImage after = c.after();
    const FrameText earlier = whole(before);
    ASSERT_GE(earlier.lines.size(), 5u);
    const ChangedText change = changedText(after, FrameTextReference{before, earlier});
    EXPECT_FALSE(change.whole);
    EXPECT_EQ(int(change.regions.size()), c.regions);
    EXPECT_GE(change.kept.size(), c.keptAtLeast);
    EXPECT_EQ(change.shift != 0, c.moved);

    FrameReadCost cost;
    const auto read = readFrameText(after, *recognizer, FrameTextReference{before, earlier}, &cost);
    ASSERT_TRUE(read);
    EXPECT_EQ(cost.regions, c.regions);
    EXPECT_FALSE(cost.whole);
    const auto lines = texts(*read);
    for (const auto& line : c.read)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "not read: " << line;
    // The earlier lines that hold are there as they were read.
    for (const auto& [index, moved] : change.kept)
        EXPECT_NE(std::find(lines.begin(), lines.end(), earlier.lines[index]->text), lines.end());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTextChange,
    ::testing::Values(
        Change{"NothingChanged", [] { return editorPage(kPageLines); },
               [] { return editorPage(kPageLines); }, 0, 5, false},
        Change{"ALineAdded",
               [] { return editorPage(kPageLines); },
               [] {
                   auto lines = kPageLines;
                   lines.push_back("Write to ann.lee@example.com about it");
                   return editorPage(lines);
               },
               1, 5, false, {"Write to ann.lee@example.com about it"}},
        Change{"WordsTypedAtTheEndOfALine",
               [] { return editorPage(kPageLines); },
               [] {
                   auto lines = kPageLines;
                   lines[2] += " again";
                   return editorPage(lines);
               },
               1, 4, false, {"Check each line twice before you send it again"}},
        Change{"TheCursorBlinks",
               [] { return editorPage(kPageLines, Cursor::afterLast); },
               [] { return editorPage(kPageLines, Cursor::none); }, 0, 5, false},
        Change{"TheCursorGoesToTheNextLine",
               [] { return editorPage(kPageLines, Cursor::afterLast); },
               [] { return editorPage(kPageLines, Cursor::nextLine); }, 0, 5, false},
        Change{"AnLTypedBesideTheCursor",
               [] { return editorPage(kPageLines, Cursor::afterLast); },
               [] {
                   auto lines = kPageLines;
                   lines.back() += "l";
                   return editorPage(lines, Cursor::afterLast);
               },
               1, 4, false, {"Keep the old copies in the archive folderl"}},
        Change{"TheTextScrolledUp",
               [] {
                   auto lines = kPageLines;
                   lines.insert(lines.end(), kPageLines.begin(), kPageLines.end());
                   return editorPage(lines);
               },
               [] {
                   auto lines = kPageLines;
                   lines.insert(lines.end(), kPageLines.begin(), kPageLines.end());
                   lines.push_back("A line that scrolled into view");
                   lines.push_back("And one more below it");
                   return editorPage(lines, Cursor::none, 2 * kLineHeight);
               },
               // the two lines scrolled into view, and the one cut at the top edge
               3, 7, true, {"A line that scrolled into view", "And one more below it"}}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST_F(FrameTextTest, KeptLinesAreTheEarlierOnesMovedWhereTheContentScrolled)
{
    auto lines = kPageLines;
    const QImage before = editorPage(lines);
    const FrameText earlier = whole(before);
    lines.push_back("Another line");
    const QImage after = editorPage(lines, Cursor::none, kLineHeight);
    const auto read = readFrameText(after, *recognizer, FrameTextReference{before, earlier});
    ASSERT_TRUE(read);
    // The second line of before is the first of after, one line higher.
    const auto& second = *std::find_if(earlier.lines.begin(), earlier.lines.end(),
                                       [](const auto& l) { return l->text.rfind("Every note", 0) == 0; });
    const auto moved = std::find_if(read->lines.begin(), read->lines.end(),
                                    [](const auto& l) { return l->text.rfind("Every note", 0) == 0; });
    ASSERT_NE(moved, read->lines.end());
    EXPECT_NEAR((*moved)->box.top(), second->box.top() - kLineHeight, 0.01);
    EXPECT_EQ((*moved)->glyphs.size(), second->glyphs.size());
    // A line that stayed where it was is the earlier line itself.
    const auto stayed = readFrameText(before, *recognizer, FrameTextReference{before, earlier});
    ASSERT_TRUE(stayed);
    ASSERT_EQ(stayed->lines.size(), earlier.lines.size());
    for (std::size_t i = 0; i < earlier.lines.size(); ++i)
        EXPECT_EQ(stayed->lines[i], earlier.lines[i]);
}

TEST_F(FrameTextTest, AnotherSizeAnotherLookOrAWholeNewScreenIsReadWhole)
{
    const QImage page = editorPage(kPageLines);
    const FrameText earlier = whole(page);
    EXPECT_TRUE(changedText(page.scaled(kPageWidth + 20, kPageHeight), FrameTextReference{page, earlier}).whole);
    QImage dark = page;
    dark.invertPixels();
    EXPECT_TRUE(changedText(dark, FrameTextReference{page, earlier}).whole);
    QImage other = test::blankPicture(kPageWidth, kPageHeight, QColor(170, 190, 235)); // another window
    for (int i = 0; i < 12; ++i)
        test::drawText(other, 20, 10 + 28 * i, "Something else entirely on this screen, row " + QString::number(i), 16);
    EXPECT_TRUE(changedText(other, FrameTextReference{page, earlier}).whole);
}

TEST_F(FrameTextTest, ARegionShownAlikeByAnotherReadIsTakenFromIt)
{
    // A menu opened over the page, later opened again over a page with one more line.
    const auto withMenu = [](QImage page) {
        QPainter p(&page);
        p.fillRect(480, 20, 300, 160, QColor(235, 235, 240));
        p.setPen(QColor(120, 120, 120));
        p.drawRect(480, 20, 300, 160);
        p.setFont(test::testFont(14));
        p.setPen(Qt::black);
        int y = 50;
        for (const char* item : {"Undo typing", "Cut selection", "Copy selection", "Paste from clipboard"}) {
            p.drawText(500, y, item);
            y += 34;
        }
        return page;
    };
    auto lines = kPageLines;
    const QImage first = withMenu(editorPage(lines));
    const FrameText firstText = whole(first);
    lines.push_back("One more line");
    const QImage page = editorPage(lines);
    const FrameText pageText = whole(page);
    const QImage again = withMenu(page);

    const auto source = FrameTextSource{std::make_shared<const QImage>(first), std::make_shared<const FrameText>(firstText)};
    FrameReadCost cost;
    const auto read = readFrameText(again, *recognizer, FrameTextReference{page, pageText}, &cost, nullptr,
                                    [&](const QRect&) { return std::vector<FrameTextSource>{source}; });
    ASSERT_TRUE(read);
    EXPECT_EQ(cost.regions, 0);
    EXPECT_EQ(cost.regionsAlike, 1);
    const auto items = texts(*read);
    EXPECT_NE(std::find(items.begin(), items.end(), "Paste from clipboard"), items.end());
}

// The pictures of masking's own tests: reading each against the page
// without its sign-in details finds every e-mail address and masked
// password the whole read finds.
struct Page {
    const char* name;
    std::function<void(QPainter&)> base;
    std::function<void(QPainter&)> details;
};

void PrintTo(const Page& c, std::ostream* out)
{
    *out << c.name;
}

void pageText(QPainter& p, int x, int y, const QString& words, int pixelSize, QColor colour = QColor(40, 40, 40))
{
    p.setFont(test::testFont(pixelSize));
    p.setPen(colour);
    p.drawText(x, y, words);
}

struct FoundOnPage {
    std::set<std::string> emails;
    bool password = false;
};

FoundOnPage foundOnPage(const FrameText& read)
{
    FoundOnPage out;
    for (const auto& line : read.lines)
        for (const auto& match : findSensitiveRanges(line->text, {}, {})) {
            if (match.reason == "email" && match.range)
                out.emails.insert(line->text.substr(match.range->begin, match.range->end - match.range->begin));
            out.password = out.password || match.reason == "password";
        }
    return out;
}

// An editor filling up with notes set close together, every fifth an
// e-mail address, a scroll bar at its right whose handle shrinks as the
// text grows, and `typed` begun on the line below the last note.
QImage notesPage(int notes, const QString& typed)
{
    constexpr int pitch = 18;
    constexpr int top = 20;
    QImage picture = test::blankPicture(kPageWidth, 420, QColor(252, 252, 252));
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(test::testFont(12));
    p.setPen(QColor(20, 20, 20));
    const QFontMetrics metrics(p.font());
    const char* words[] = {"choose a line for settings.", "then before before open.", "pages font it check settings.",
                           "font closing font note."};
    for (int i = 0; i < notes; ++i) {
        const QString line = i % 5 == 4 ? QString("Write to sam.ortiz%1@example.com about it.").arg(i + 1)
                                        : QString("Note %1: %2").arg(i + 1).arg(words[i % 5]);
        p.drawText(14, top + i * pitch + metrics.ascent(), line);
    }
    if (!typed.isEmpty())
        p.drawText(14, top + notes * pitch + metrics.ascent(), typed);
    const int handle = 380 * 12 / (notes + (typed.isEmpty() ? 0 : 1));
    p.fillRect(kPageWidth - 9, 20, 6, handle, QColor(120, 120, 120));
    return picture;
}

TEST_F(FrameTextTest, RowsOfTextAlikeLoseNoLineWhereTheyStayed)
{
    // Rows of text look alike moved by whole rows, so the change below may
    // look like content that scrolled; the notes did not move, and each
    // must still be found where it is.
    const QImage before = notesPage(20, "");
    const FrameText earlier = whole(before);
    const QImage after = notesPage(20, "Note 21: ope");
    const auto read = readFrameText(after, *recognizer, FrameTextReference{before, earlier});
    ASSERT_TRUE(read);
    const FoundOnPage found = foundOnPage(*read);
    EXPECT_EQ(found.emails, foundOnPage(whole(after)).emails);
    EXPECT_EQ(found.emails.size(), 4u);
}

class SignInDetailsAgainstAnEarlierRead : public FrameTextTest, public ::testing::WithParamInterface<Page> {};

TEST_P(SignInDetailsAgainstAnEarlierRead, FindsWhatTheWholeReadFinds)
{
    const auto draw = [](bool details) {
        QImage picture = test::blankPicture(1280, 400, QColor(250, 250, 250));
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::TextAntialiasing);
        GetParam().base(painter);
        if (details)
            GetParam().details(painter);
        return picture;
    };
    const QImage before = draw(false);
    const QImage after = draw(true);
    const FrameText earlier = whole(before);
    const auto read = readFrameText(after, *recognizer, FrameTextReference{before, earlier});
    ASSERT_TRUE(read);
    const FoundOnPage expected = foundOnPage(whole(after));
    const FoundOnPage actual = foundOnPage(*read);
    EXPECT_FALSE(expected.emails.empty() && !expected.password);
    for (const auto& email : expected.emails)
        EXPECT_TRUE(actual.emails.contains(email)) << email << " was not found";
    EXPECT_EQ(actual.password, expected.password);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SignInDetailsAgainstAnEarlierRead,
    ::testing::Values(
        Page{"PlainLinesAndADotRow",
             [](QPainter& p) {
                 pageText(p, 40, 40, "File   Edit   View   Help", 15);
                 pageText(p, 300, 100, "Sign in to continue", 15);
             },
             [](QPainter& p) {
                 pageText(p, 300, 150, "Signed in as ann.lee@example.com", 15);
                 pageText(p, 300, 210, "••••••••••", 15);
             }},
        Page{"SmallLightTextOnDarkBoxes",
             [](QPainter& p) { pageText(p, 40, 300, "Contact: the help desk", 13); },
             [](QPainter& p) {
                 int y = 40;
                 for (int px : {9, 10, 11, 14}) {
                     p.fillRect(600, y - px - 4, 500, px + 10, QColor(40, 40, 48));
                     pageText(p, 610, y, QString("Dark mode mail%1@example.net").arg(px), px, Qt::white);
                     y += 60;
                 }
                 pageText(p, 40, 340, "Or write to bob.smith@example.org", 13);
             }},
        Page{"IconsApartFromText",
             [](QPainter& p) {
                 for (int i = 0; i < 6; ++i) {
                     p.setPen(QColor(90, 90, 90));
                     p.drawEllipse(40, 40 + 40 * i, 16, 16);
                     pageText(p, 300, 54 + 40 * i, QString("Item %1").arg(i + 1), 14);
                 }
             },
             [](QPainter& p) { pageText(p, 400, 120, "owner: carol.diaz@example.com", 18); }}),
    [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
