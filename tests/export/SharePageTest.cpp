#include "export/SharePage.h"
#include "export/VideoProgress.h"

#include "document/DocumentFixture.h"
#include "model/AtomicFile.h"
#include "model/UserDefaults.h"

#include <QBuffer>
#include <QImageReader>

#include <optional>
#include <ostream>

namespace quorva {
namespace {

using test::GuiTest;

TEST(SharePageTest, PageIsExactlyTheExpectedTextWithEscapingAndOptionalParts)
{
    SharePage page;
    page.title = "Fish & <Chips> \"say\" 'hi'";
    page.steps.push_back({1, "Open the menu", "  Click it.\nThen wait <br>  \n", std::string("\xff\xd8JPEG1"), 64, 40});
    page.steps.push_back({2, "", "   \n  ", std::string("\xff\xd8JPEG2"), std::nullopt, std::nullopt});
    page.steps.push_back({3, "No picture", "", std::nullopt, std::nullopt, std::nullopt});
    const std::string expected = readFile(std::filesystem::path(QUORVA_TEST_DATA) / "page.html");
    EXPECT_EQ(page.html("December 16, 2026"), expected);
}

TEST(SharePageTest, EmptyTitleAndCountWords)
{
    SharePage none;
    const std::string empty = none.html("D");
    EXPECT_NE(empty.find("<title>Untitled guide</title>"), std::string::npos);
    EXPECT_NE(empty.find("<h1>Untitled guide</h1>"), std::string::npos);
    EXPECT_NE(empty.find("<p class=\"toc-title\">0 steps</p>\n<ol>\n</ol>"), std::string::npos);
    SharePage one;
    one.title = "  ";
    one.steps.push_back({1, "Only", "", std::nullopt, 3, 4});
    const std::string single = one.html("D");
    EXPECT_NE(single.find("<title>  </title>"), std::string::npos) << "no trimming of the title";
    EXPECT_NE(single.find("1 step \u00B7 Updated D"), std::string::npos);
    EXPECT_EQ(single.find("<figure>"), std::string::npos) << "sizes alone give no figure";
}

TEST(SharePageTest, EscapingTouchesOnlyTheFiveCharacters)
{
    EXPECT_EQ(htmlEscaped("a&b<c>d\"e'f é ü/\\"), "a&amp;b&lt;c&gt;d&quot;e&#39;f é ü/\\");
}

TEST(SharePageStepTest, StoredFormLeavesThePictureOut)
{
    const SharePage::Step step{2, "T", "D", std::string("jpegbytes"), 10, 20};
    const auto json = step.toJson();
    EXPECT_EQ(json, nlohmann::json({{"number", 2}, {"title", "T"}, {"detail", "D"}, {"pixelWidth", 10},
                                    {"pixelHeight", 20}}));
    const SharePage::Step back = SharePage::Step::fromJson(json);
    EXPECT_FALSE(back.jpeg);
    EXPECT_EQ(back.pixelHeight, 20);
    const auto bare = SharePage::Step::fromJson({{"number", 1}, {"title", ""}, {"detail", ""}});
    EXPECT_FALSE(bare.pixelWidth);
    const SharePage::Step unsized{1, "", "", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_FALSE(unsized.toJson().contains("pixelWidth"));
    EXPECT_THROW(SharePage::Step::fromJson({{"number", "1"}, {"title", ""}, {"detail", ""}}), std::runtime_error);
    EXPECT_THROW(SharePage::Step::fromJson({{"number", 1}, {"title", ""}, {"detail", ""}, {"pixelWidth", "x"}}),
                 std::runtime_error);
}

// A stored whole number beyond an int was narrowed to whatever its low bits
// said (2^32 + 5 read as 5). It is refused like any other bad member.
struct StoredStepNumberCase {
    const char* name;
    const char* member;
    const char* text; // exactly as stored
    std::optional<int> read;
};

void PrintTo(const StoredStepNumberCase& c, std::ostream* os) { *os << c.name; }

class SharePageStepNumber : public ::testing::TestWithParam<StoredStepNumberCase> {};

TEST_P(SharePageStepNumber, IsReadOnlyWhenItFitsAnInt)
{
    const std::string member = GetParam().member;
    nlohmann::json json = {{"number", 1}, {"title", "T"}, {"detail", "D"}};
    json[member] = "@number@";
    std::string text = json.dump();
    text.replace(text.find("\"@number@\""), 10, GetParam().text);
    json = nlohmann::json::parse(text);
    if (!GetParam().read) {
        EXPECT_THROW(SharePage::Step::fromJson(json), std::runtime_error);
        return;
    }
    const SharePage::Step step = SharePage::Step::fromJson(json);
    const std::optional<int> read = member == "number" ? std::optional<int>(step.number)
                                    : member == "pixelWidth" ? step.pixelWidth
                                                             : step.pixelHeight;
    EXPECT_EQ(read, GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    SharePageStepTest, SharePageStepNumber,
    ::testing::Values(StoredStepNumberCase{"AnOrdinaryNumber", "number", "12", 12},
                      StoredStepNumberCase{"TheLargestInt", "pixelWidth", "2147483647", 2147483647},
                      StoredStepNumberCase{"TheSmallestInt", "number", "-2147483648", -2147483647 - 1},
                      StoredStepNumberCase{"JustBeyondAnInt", "pixelWidth", "2147483648", std::nullopt},
                      StoredStepNumberCase{"LowBitsOfFive", "pixelHeight", "4294967301", std::nullopt},
                      StoredStepNumberCase{"AHugeNegativeNumber", "number", "-9223372036854775808", std::nullopt},
                      StoredStepNumberCase{"BeyondASignedLong", "pixelHeight", "18446744073709551615", std::nullopt}),
    [](const ::testing::TestParamInfo<StoredStepNumberCase>& info) { return std::string(info.param.name); });

class SharePageDocumentTest : public GuiTest {};

TEST_F(SharePageDocumentTest, ProgressTellsReadersOnlyOfChanges)
{
    VideoProgress progress;
    int changes = 0;
    QObject::connect(&progress, &VideoProgress::changed, [&] { ++changes; });
    EXPECT_FALSE(progress.value());
    VideoProgress::report(&progress, 0.25);
    VideoProgress::report(&progress, 0.25);
    QCoreApplication::processEvents();
    EXPECT_EQ(progress.value(), 0.25);
    EXPECT_EQ(changes, 1);
    progress.setValue(std::nullopt);
    progress.setValue(std::nullopt);
    EXPECT_EQ(changes, 2);
}

TEST_F(SharePageDocumentTest, TransparentPartsComeOutWhite)
{
    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    clear.setPixel(0, 0, qRgba(0, 0, 0, 255));
    const auto jpeg = jpegData(clear, 0.8);
    ASSERT_TRUE(jpeg);
    const QImage decoded = QImage::fromData(QByteArray::fromStdString(*jpeg), "JPEG");
    ASSERT_EQ(decoded.size(), QSize(4, 4));
    EXPECT_GT(qGreen(decoded.pixel(3, 3)), 230);
    EXPECT_FALSE(jpegData(QImage(), 0.8));
}

// A fixture guide whose frames are gone: the page is fully determined by the
// guide, so it is checked byte for byte.
TEST_F(SharePageDocumentTest, FixtureGuidePageIsExact)
{
    test::RecordingFolder folder(2, QSize(40, 30), false);
    folder.guide.title = "Set up the \"Team\" board";
    folder.guide.steps = {test::frameStep(0, 0, "Open Boards & Lists"), test::frameStep(1, 1, "")};
    folder.guide.steps[0].detail = "Click **Boards**.\nThen <New>.";
    folder.guide.steps[1].detail = "  ";
    auto document = folder.open();
    UserDefaults defaults = UserDefaults::inMemory();
    const SharePage page = SharePage::make(*document, defaults);
    EXPECT_EQ(page.html("March 2, 2026"),
              readFile(std::filesystem::path(QUORVA_TEST_DATA) / "fixture-guide.html"));
}

TEST_F(SharePageDocumentTest, StepsWithPicturesCarryAJpegOverWhite)
{
    test::RecordingFolder folder(2, QSize(40, 30));
    // Frame 1 is half transparent: it must come out white there.
    QImage clear(40, 30, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    test::writePicture(folder.dir / folder.manifest.frames[1].file, clear);
    folder.guide.steps = {test::frameStep(0, 0, "First"), test::frameStep(1, 1, "Clear"),
                          test::frameStep(7, 2, "Gone")};
    auto document = folder.open();
    UserDefaults defaults = UserDefaults::inMemory();
    defaults.setBool("editor.background", false);
    const SharePage page = SharePage::make(*document, defaults);
    ASSERT_EQ(page.steps.size(), 3u);
    EXPECT_EQ(page.steps[0].number, 1);
    EXPECT_EQ(page.steps[2].number, 3);
    ASSERT_TRUE(page.steps[0].jpeg);
    EXPECT_EQ(page.steps[0].pixelWidth, 40);
    EXPECT_FALSE(page.steps[2].jpeg) << "a missing frame has no picture";
    EXPECT_FALSE(page.steps[2].pixelWidth);
    ASSERT_TRUE(page.steps[1].jpeg);
    EXPECT_FALSE(QImage::fromData(QByteArray::fromStdString(*page.steps[1].jpeg), "JPEG").isNull());
    const std::string html = page.html();
    EXPECT_NE(html.find("<a href=\"#step-3\">Gone</a>"), std::string::npos);
    EXPECT_NE(html.find("id=\"step-3\""), std::string::npos);
}

} // namespace
} // namespace quorva
