// The clip set of a guide, built from a tiny recording folder with the
// document's own step renderer.

#include "ExportTestApp.h"

#include "document/DocumentFixture.h"
#include "document/PageWriters.h"
#include "export/GuideClipSet.h"
#include "model/UserDefaults.h"
#include "support/CommonMark.h"

#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace quorva {
namespace {

class GuideClipSetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureApplication(); }
    UserDefaults defaults = UserDefaults::inMemory();
    test::RecordingFolder folder{3, QSize(40, 30)};

    std::vector<std::string> kinds(const ClipSet& set)
    {
        std::vector<std::string> out;
        for (const auto& piece : set.pieces)
            out.push_back(piece.asText() ? "text" : piece.asImage()->name);
        return out;
    }
};

TEST_F(GuideClipSetTest, GuideWithoutStepsIsTheHeaderAlone)
{
    auto document = folder.open();
    const ClipSet set = guideClipSet(*document, true, defaults);
    ASSERT_EQ(set.pieces.size(), 1u);
    EXPECT_EQ(set.pieces[0].asText()->text,
              "# Test guide\n\n0 steps · " + longDateText(document->guide().updatedAt) + "\n\n");
    EXPECT_EQ(set.stepCount, 0);
    EXPECT_EQ(set.guideTitle, "Test guide");
}

TEST_F(GuideClipSetTest, StepTextsCarryTheirSeparatorsAndTrimmedDetails)
{
    folder.guide.steps = {test::frameStep(0, 0, "Open the menu"), test::frameStep(1, 1, ""),
                          test::frameStep(2, 2, "Save")};
    folder.guide.steps[0].detail = "\n\n  Top left corner. \n";
    folder.guide.steps[2].detail = " \n\t ";
    auto document = folder.open();
    const ClipSet set = guideClipSet(*document, false, defaults);
    ASSERT_EQ(set.pieces.size(), 4u);
    EXPECT_NE(set.pieces[0].asText()->text.find("\n\n3 steps · "), std::string::npos);
    EXPECT_EQ(set.pieces[1].asText()->text, "## Step 1 — Open the menu\n\nTop left corner.\n\n");
    EXPECT_EQ(set.pieces[2].asText()->text, "\n\n## Step 2 — \n\n");
    EXPECT_EQ(set.pieces[3].asText()->text, "\n\n## Step 3 — Save\n\n");
    EXPECT_EQ(set.stepCount, 3);

    folder.guide.steps.resize(1);
    EXPECT_NE(guideClipSet(*folder.open(), false, defaults).pieces[0].asText()->text.find("\n\n1 step · "),
              std::string::npos);
}

// The copy for Markdown passed titles and step texts through unescaped.
// Read back by the CommonMark reference renderer, it shows the texts as
// written and only the guide's own headings.
TEST_F(GuideClipSetTest, TheMarkdownShowsEveryTextAsWrittenAndNoElementOfItsOwn)
{
    folder.guide.title = "Guide <b>bold</b> [x](javascript:y)\n# with a second line";
    const auto& texts = test::hostileTexts();
    folder.guide.steps.clear();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Step step = test::frameStep(0, double(i), texts[i]);
        step.detail = texts[i];
        folder.guide.steps.push_back(step);
    }
    auto document = folder.open();
    const std::string html = test::commonMarkHtml(guideClipSet(*document, false, defaults).plainText());
    auto elements = test::htmlElements(html);
    EXPECT_EQ(elements["h1"], 1) << html;
    EXPECT_EQ(elements["h2"], static_cast<int>(texts.size())) << html;
    for (const char* element : {"h1", "h2", "p", "br"})
        elements.erase(element);
    EXPECT_TRUE(elements.empty()) << "elements the guide's texts made: " << ::testing::PrintToString(elements) << "\n"
                                  << html;
    const std::string seen = test::visibleText(html);
    std::size_t at = seen.find(test::asRead(folder.guide.title));
    EXPECT_EQ(at, 0u) << seen;
    for (std::size_t i = 0; i < texts.size() && at != std::string::npos; ++i) {
        const std::string heading = "Step " + std::to_string(i + 1) + " — " + test::asRead(texts[i]);
        at = seen.find(heading, at);
        ASSERT_NE(at, std::string::npos) << heading << "\n" << seen;
        at = seen.find(test::asRead(texts[i]), at + heading.size());
        EXPECT_NE(at, std::string::npos) << test::asRead(texts[i]) << "\n" << seen;
    }
}

TEST_F(GuideClipSetTest, PicturesFollowTheirStepAndAStepWithoutOneKeepsItsNumber)
{
    folder.guide.steps = {test::frameStep(0, 0, "One"), test::frameStep(99, 1, "Missing frame"),
                          test::frameStep(2, 2, "Three")};
    auto document = folder.open();
    const ClipSet set = guideClipSet(*document, true, defaults);
    EXPECT_EQ(kinds(set), (std::vector<std::string>{"text", "text", "step-01.png", "text", "text", "step-03.png"}));
    EXPECT_EQ(set.pieces[4].asText()->text, "\n\n## Step 3 — Three\n\n");
    const std::string& bytes = set.pieces[2].asImage()->png;
    const QImage picture = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "PNG");
    ASSERT_FALSE(picture.isNull()) << "PNG bytes of the rendered step";
    EXPECT_LE(picture.width(), 1400);
    EXPECT_EQ(set.plainText().find("step-0"), std::string::npos) << "the text copy names no picture";
}

TEST(ClipPictureData, APngOverEightMillionBytesTravelsAsJpeg)
{
    test::ensureApplication();
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const auto png = clipPictureData(small);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(1, 3), "PNG");

    // Noise does not compress: its PNG is larger than the limit.
    QImage noise(1700, 1700, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xff000000u | (random->generate() & 0xffffffu);
    }
    const auto jpeg = clipPictureData(noise);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(static_cast<unsigned char>((*jpeg)[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>((*jpeg)[1]), 0xD8);
    EXPECT_FALSE(clipPictureData(QImage()));
}

} // namespace
} // namespace quorva
