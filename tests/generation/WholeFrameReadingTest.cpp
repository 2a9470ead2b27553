// Masking's read of a whole frame first reads only the lines found at the
// frame's own size; it keeps that read only when every mark that could be
// text lies in a line read or a row of password dots, and otherwise reads the
// whole frame enlarged. Either way it must find every e-mail address and
// masked password the whole enlarged read finds.

#include "generation/SensitiveMasking.h"

#include "GenerationFixtures.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace quorva {
namespace {

void text(QPainter& p, int x, int y, const QString& words, int pixelSize, QColor colour = QColor(40, 40, 40))
{
    p.setFont(test::testFont(pixelSize));
    p.setPen(colour);
    p.drawText(x, y, words);
}

// The e-mail addresses masking finds in the lines, and whether it finds a
// masked password.
struct Found {
    std::set<std::string> emails;
    bool password = false;
};

Found found(const std::vector<RecognizedLine>& lines)
{
    Found out;
    for (const auto& line : lines)
        for (const auto& match : findSensitiveRanges(line.text, {}, {})) {
            if (match.reason == "email" && match.range)
                out.emails.insert(line.text.substr(match.range->begin, match.range->end - match.range->begin));
            out.password = out.password || match.reason == "password";
        }
    return out;
}

struct Picture {
    const char* name;
    bool dots;          // a row of password dots is drawn
    bool readEnlarged;  // the found lines do not cover every mark
    std::function<void(QPainter&)> draw;
};

void PrintTo(const Picture& c, std::ostream* out)
{
    *out << c.name;
}

class WholeFrameReading : public ::testing::TestWithParam<Picture> {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }
};

TEST_P(WholeFrameReading, FindsWhatTheWholeEnlargedReadFinds)
{
    QImage picture = test::blankPicture(1280, 400, QColor(250, 250, 250));
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::TextAntialiasing);
        GetParam().draw(painter);
    }
    TextRecognizer* recognizer = TextRecognizer::forThisThread();
    ASSERT_NE(recognizer, nullptr);
    const auto whole = recognizer->recognize(picture);
    bool readEnlarged = false;
    const auto read = readWholeFrame(picture, *recognizer, &readEnlarged);
    ASSERT_TRUE(whole && read);
    EXPECT_EQ(readEnlarged, GetParam().readEnlarged);

    const Found expected = found(*whole);
    const Found actual = found(*read);
    EXPECT_FALSE(expected.emails.empty());
    for (const auto& email : expected.emails)
        EXPECT_TRUE(actual.emails.contains(email)) << email << " was not found";
    EXPECT_EQ(actual.password, GetParam().dots);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WholeFrameReading,
    ::testing::Values(
        Picture{"PlainLinesAndADotRow", true, false,
                [](QPainter& p) {
                    text(p, 40, 40, "File   Edit   View   Help", 15);
                    text(p, 300, 150, "Signed in as ann.lee@example.com", 15);
                    text(p, 300, 210, "••••••••••", 15);
                }},
        Picture{"SmallLightTextOnDarkBoxes", false, true,
                [](QPainter& p) {
                    int y = 40;
                    for (int px : {9, 10, 11, 14}) {
                        p.fillRect(600, y - px - 4, 500, px + 10, QColor(40, 40, 48));
                        text(p, 610, y, QString("Dark mode mail%1@example.net").arg(px), px, Qt::white);
                        y += 60;
                    }
                    text(p, 40, 300, "Contact: bob.smith@example.org", 13);
                }},
        Picture{"IconsApartFromText", false, true,
                [](QPainter& p) {
                    for (int i = 0; i < 6; ++i) {
                        p.setPen(QColor(90, 90, 90));
                        p.drawEllipse(40, 40 + 40 * i, 16, 16);
                        text(p, 300, 54 + 40 * i, QString("Item %1").arg(i + 1), 14);
                    }
                    text(p, 400, 120, "owner: carol.diaz@example.com", 18);
                }}),
    [](const ::testing::TestParamInfo<Picture>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
