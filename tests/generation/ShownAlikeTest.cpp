// Whether two recorded pictures show the same thing at one place, on drawn
// pictures saved and read back as JPEG, as recorded frames are.

#include "generation/ShownAlike.h"

#include "GenerationFixtures.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace quorva {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;

// A light page with whatever `draw` paints, through JPEG as a frame is stored.
QImage frame(const std::function<void(QPainter&)>& draw)
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(QColor(245, 245, 245));
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::TextAntialiasing);
        draw(painter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 85);
    QImage read;
    read.loadFromData(bytes, "JPEG");
    return read;
}

void words(QPainter& p, int x, int y, const QString& text, QColor colour = Qt::black)
{
    p.setFont(test::testFont(20));
    p.setPen(colour);
    p.drawText(QPoint(x, y + QFontMetrics(p.font()).ascent()), text);
}

const QRect kField(100, 100, 300, 34);
const NormalizedRect kFieldBox{100.0 / kWidth, 100.0 / kHeight, 300.0 / kWidth, 34.0 / kHeight};

void emptyField(QPainter& p)
{
    p.setPen(QColor(110, 110, 110));
    p.setBrush(Qt::white);
    p.drawRect(kField);
    words(p, 20, 106, "Name");
}

class ShownAlikeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }
};

struct OutlineCase {
    const char* name;
    std::function<void(QPainter&)> later;
    bool shown;
};

TEST_F(ShownAlikeTest, AFieldIsStillShownWhileItsOutlineIs)
{
    const QImage seen = frame(emptyField);
    const OutlineCase cases[] = {
        {"the same frame", emptyField, true},
        {"typed into", [](QPainter& p) { emptyField(p); words(p, 108, 106, "Ada Lovelace"); }, true},
        {"with a focus ring",
         [](QPainter& p) {
             emptyField(p);
             p.setPen(QPen(QColor(40, 110, 230), 2));
             p.setBrush(Qt::NoBrush);
             p.drawRect(kField.adjusted(-2, -2, 2, 2));
             words(p, 108, 106, "Ada");
         },
         true},
        {"the next page, blank there", [](QPainter&) {}, false},
        {"the next page, a tab there",
         [](QPainter& p) {
             words(p, 160, 108, "Notifications");
             p.setPen(QColor(60, 60, 200));
             p.drawLine(160, 134, 300, 134);
         },
         false},
        {"the field moved down",
         [](QPainter& p) {
             p.setPen(QColor(110, 110, 110));
             p.setBrush(Qt::white);
             p.drawRect(kField.translated(0, 60));
         },
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outlineStillShown(seen, frame(c.later), kFieldBox), c.shown) << c.name;
}

// The picture with every row from `rows` down painted over.
QImage cutAt(QImage picture, int rows)
{
    QPainter painter(&picture);
    painter.fillRect(QRect(0, rows, picture.width(), picture.height() - rows), Qt::magenta);
    return picture;
}

// Masking decodes frames only down to the rows the outline is looked for in:
// what lies below them must never change the answer, and the rows must
// reach the outline's lower band (a field whose lower edge moved is gone).
TEST_F(ShownAlikeTest, AnOutlineIsToldByTheRowsAboveItsLowerBandAlone)
{
    const int rows = rowsOutlineLooksAt(kFieldBox, kHeight);
    EXPECT_EQ(rows, kField.y() + kField.height() + 3);
    const OutlineCase cases[] = {
        {"the same frame", emptyField, true},
        {"typed into", [](QPainter& p) { emptyField(p); words(p, 108, 106, "Ada Lovelace"); }, true},
        {"the next page, blank there", [](QPainter&) {}, false},
        {"the lower edge moved down",
         [](QPainter& p) {
             p.setPen(QColor(110, 110, 110));
             p.setBrush(Qt::white);
             p.drawRect(kField.adjusted(0, 0, 0, 3));
         },
         true},
        {"the field moved down",
         [](QPainter& p) {
             p.setPen(QColor(110, 110, 110));
             p.setBrush(Qt::white);
             p.drawRect(kField.translated(0, 60));
         },
         false},
    };
    const QImage seen = frame(emptyField);
    for (const auto& c : cases) {
        const QImage later = frame(c.later);
        const bool whole = outlineStillShown(seen, later, kFieldBox);
        EXPECT_EQ(whole, c.shown) << c.name;
        EXPECT_EQ(outlineStillShown(cutAt(seen, rows), cutAt(later, rows), kFieldBox), whole) << c.name;
    }
    // A field at the foot of the frame: every row.
    const NormalizedRect atFoot{0.1, 0.95, 0.5, 0.05};
    EXPECT_EQ(rowsOutlineLooksAt(atFoot, kHeight), kHeight);
    EXPECT_EQ(rowsOutlineLooksAt(kFieldBox, 0), 0);
}

TEST_F(ShownAlikeTest, WithoutAnOutlineToTellByTheFieldCountsAsShown)
{
    // A borderless field on a blank page, and a picture of another size.
    const QImage blank = frame([](QPainter&) {});
    EXPECT_TRUE(outlineStillShown(blank, frame([](QPainter& p) { words(p, 160, 108, "Notifications"); }), kFieldBox));
    EXPECT_TRUE(outlineStillShown(frame(emptyField), blank.scaled(320, 200), kFieldBox));
}

struct ContentCase {
    const char* name;
    std::function<void(QPainter&)> draw;
    bool shown;
};

TEST_F(ShownAlikeTest, ContentIsShownWhereItsMarksAre)
{
    const QRect hidden(96, 96, 190, 32);
    const auto typed = [](const QString& text) {
        return [text](QPainter& p) { words(p, 100, 100, text); };
    };
    const ShownContent content(frame(typed("Shopping list")), hidden);
    ASSERT_FALSE(content.isEmpty());
    const ContentCase cases[] = {
        {"the same words", typed("Shopping list"), true},
        {"still being typed", typed("Shopp"), true},
        {"selected, light on dark",
         [](QPainter& p) {
             p.fillRect(QRect(98, 98, 150, 28), QColor(40, 80, 200));
             words(p, 100, 100, "Shopping list", Qt::white);
         },
         true},
        {"the same words with a pointer's caret after them",
         [](QPainter& p) {
             words(p, 100, 100, "Shopping list");
             p.fillRect(QRect(240, 100, 1, 24), Qt::black);
         },
         true},
        {"other words there", typed("Weekly budget"), false},
        {"the words moved down a line", [](QPainter& p) { words(p, 100, 116, "Shopping list"); }, false},
        {"nothing there", [](QPainter&) {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(content.shownIn(frame(c.draw)), c.shown) << c.name;
    EXPECT_FALSE(content.shownIn(frame(typed("Shopping list")).scaled(320, 200))) << "another size";
}

TEST_F(ShownAlikeTest, ABoxWithNothingInItShowsNothing)
{
    const ShownContent empty(frame([](QPainter&) {}), QRect(96, 96, 190, 32));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.shownIn(frame([](QPainter& p) { words(p, 100, 100, "Shopping list"); })));
    EXPECT_EQ(pixelBox({1.2, 0.5, 0.1, 0.1}, kWidth, kHeight), QRect());
    EXPECT_EQ(pixelBox({0.5, 0.5, 0.1, 0.1}, kWidth, kHeight), QRect(320, 200, 64, 40));
}

} // namespace
} // namespace quorva
