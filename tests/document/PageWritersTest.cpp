#include "DocumentFixture.h"

#include "document/DocumentError.h"
#include "document/PageWriters.h"
#include "document/UserAnnotationDrawing.h"
#include "model/UserDefaults.h"

#include <QProcess>

#include <map>
#include <sstream>

namespace quorva {
namespace {

using test::RecordingFolder;

class PageWritersTest : public test::GuiTest {};

std::string run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return "<" + program.toStdString() + " failed: " + process.readAllStandardError().toStdString() + ">";
    return process.readAllStandardOutput().toStdString();
}

// pdfinfo's "Key:   value" lines.
std::map<std::string, std::string> pdfInfo(const std::filesystem::path& file)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(run("pdfinfo", {QString::fromStdString(file.string())}));
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const auto start = line.find_first_not_of(' ', colon + 1);
        fields[line.substr(0, colon)] = start == std::string::npos ? "" : line.substr(start);
    }
    return fields;
}

TEST_F(PageWritersTest, SafeFileNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a/b: c?", "a-b- c-"},
        {"   ", "Quorva Guide"},
        {"///", "---"},
        {"\tReport *final*  ", "Report -final-"},
        {".", "Quorva Guide"},
        {"..", "Quorva Guide"},
        {"../../etc", "-..-etc"},
        {".hidden guide", "hidden guide"},
        {"line\nbreak\x01", "line-break-"},
        {"C:\\Users\\me", "C--Users-me"},
        {"100% <done> | \"ok\"", "100- -done- - -ok-"},
        {"Ünïcödé ✓", "Ünïcödé ✓"},
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(safeFileName(title), expected) << title;
    const std::string longName = safeFileName(std::string(300, 'x') + "é");
    EXPECT_LE(longName.size(), 200u);
    EXPECT_FALSE(longName.empty());
}

TEST_F(PageWritersTest, CountAndDateTexts)
{
    EXPECT_EQ(stepCountText(0), "0 steps");
    EXPECT_EQ(stepCountText(1), "1 step");
    EXPECT_EQ(stepCountText(2), "2 steps");
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 2;
    noon.tm_mday = 4;
    noon.tm_hour = 12;
    EXPECT_EQ(longDateText(std::chrono::system_clock::from_time_t(std::mktime(&noon))), "March 4, 2026");
}

// A folder with steps on frames 0 and 1 and one whose frame file is missing.
struct ThreeSteps : RecordingFolder {
    ThreeSteps() : RecordingFolder(2, QSize(200, 150))
    {
        guide.title = "Send an invoice";
        Step a = test::frameStep(0, 0, "Open the billing page");
        a.detail = "It is under Settings.";
        Step b = test::frameStep(1, 1, "Click Send");
        UserAnnotation hide;
        hide.kind = UserAnnotation::Kind::redact;
        hide.points = {{0, 0}, {1, 1}};
        hide.fill = UserAnnotation::Fill::solid;
        UserAnnotation box;
        box.kind = UserAnnotation::Kind::box;
        box.points = {{0.1, 0.1}, {0.9, 0.9}};
        box.color = AnnotationColor::red;
        box.lineWidth = 4;
        b.userAnnotations = {box, hide};
        Step c = test::frameStep(5, 2, "Check the result");
        guide.steps = {a, b, c};
    }
};

TEST_F(PageWritersTest, StepPicturesWithAndWithoutHighlights)
{
    ThreeSteps folder;
    const auto document = folder.open();
    UserDefaults defaults = UserDefaults::inMemory();
    defaults.setBool("editor.background", false);

    const auto plain = renderStepImages(*document, 1000, false, true, false, defaults);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].step, folder.guide.steps[0]);
    ASSERT_TRUE(plain[0].image);
    EXPECT_EQ(plain[0].image->size(), QSize(200, 150));
    // Highlights off: no badge, but the hidden area stays covered.
    const QRgb frame0 = qRgb(50, 100, 150);
    EXPECT_EQ(plain[0].image->pixel(27, 27), frame0);
    EXPECT_EQ(plain[1].image->pixel(100, 75), ScreenshotRenderer::hideFillColor().rgb());
    EXPECT_FALSE(plain[2].image);

    const auto marked = renderStepImages(*document, 1000, false, false, true, defaults);
    EXPECT_NE(marked[0].image->pixel(27, 27), frame0); // the number badge

    defaults.setBool("editor.background", true);
    const auto framed = renderStepImages(*document, 1000, false, true, true, defaults);
    EXPECT_GT(framed[0].image->width(), 200);
    const auto unframed = renderStepImages(*document, 1000, false, false, true, defaults);
    EXPECT_EQ(unframed[0].image->width(), 200);
}

TEST_F(PageWritersTest, MarkdownFolder)
{
    ThreeSteps folder;
    folder.guide.title = "Send: an invoice?";
    const auto document = folder.open();
    test::TempDir out;
    const UserDefaults defaults = UserDefaults::inMemory();
    const ExportResult result = exportMarkdownFolder(*document, out.path(), defaults);
    EXPECT_EQ(result.path, out / "Send- an invoice-");
    EXPECT_EQ(result.stepsWithoutPictures, (std::vector<int>{3}));
    EXPECT_EQ(readFile(result.path / "guide.md"),
              "# Send: an invoice?\n\n"
              "## 1. Open the billing page\n\nIt is under Settings.\n\n![Step 1](step-01.png)\n\n"
              "## 2. Click Send\n\n![Step 2](step-02.png)\n\n"
              "## 3. Check the result\n\n*(The picture of this step is missing.)*\n\n");
    QImage picture(QString::fromStdString((result.path / "step-01.png").string()));
    EXPECT_EQ(picture.size(), QSize(200, 150)); // full resolution, no backdrop
    EXPECT_FALSE(std::filesystem::exists(result.path / "step-03.png"));

    // A second export never overwrites the first.
    const ExportResult again = exportMarkdownFolder(*document, out.path(), defaults);
    EXPECT_EQ(again.path, out / "Send- an invoice- 2");
    EXPECT_TRUE(std::filesystem::exists(again.path / "guide.md"));
}

TEST_F(PageWritersTest, MarkdownStaysInsideTheChosenFolder)
{
    RecordingFolder folder(1);
    folder.guide.title = "..";
    folder.guide.steps = {test::frameStep(0, 0)};
    const auto document = folder.open();
    test::TempDir out;
    const auto result = exportMarkdownFolder(*document, out / "exports", UserDefaults::inMemory());
    EXPECT_EQ(result.path, out / "exports" / "Quorva Guide");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(PageWritersTest, MarkdownFailsWhenAPictureCannotBeWritten)
{
    RecordingFolder folder(1);
    folder.guide.title = "Blocked";
    folder.guide.steps = {test::frameStep(0, 0)};
    const auto document = folder.open();
    test::TempDir out;
    test::writeText(out / "parent-is-a-file", "x");
    EXPECT_THROW(exportMarkdownFolder(*document, out / "parent-is-a-file", UserDefaults::inMemory()), DocumentError);
}

TEST_F(PageWritersTest, PdfPagesTitleAndTexts)
{
    ThreeSteps folder;
    for (int i = 0; i < 5; ++i) {
        Step extra = test::frameStep(i % 2, 3 + i, "Extra step " + std::to_string(i + 1));
        extra.detail = "More detail for the reader.";
        folder.guide.steps.push_back(extra);
    }
    const auto document = folder.open();
    Guide guide = document->guide();
    guide.title = "Send an invoice";
    document->setGuide(guide);
    document->markDirty();
    ASSERT_TRUE(document->save());
    test::TempDir out;
    const auto file = out / "guide.pdf";
    UserDefaults defaults = UserDefaults::inMemory();
    const ExportResult result = writeGuidePDF(*document, file, defaults);
    EXPECT_EQ(result.stepsWithoutPictures, (std::vector<int>{3}));

    auto info = pdfInfo(file);
    EXPECT_EQ(info["Title"], "Send an invoice");
    EXPECT_EQ(info["Creator"], "Quorva");
    EXPECT_EQ(info["Page size"].substr(0, 13), "612 x 792 pts");
    // 8 steps with pictures up to 330 points high do not fit on one page.
    const int pages = std::atoi(info["Pages"].c_str());
    EXPECT_GE(pages, 3);

    const std::string text = run("pdftotext", {"-layout", QString::fromStdString(file.string()), "-"});
    EXPECT_NE(text.find("Send an invoice"), std::string::npos);
    EXPECT_NE(text.find("8 steps · " + longDateText(*document->lastSavedAt())), std::string::npos) << text;
    for (const char* expected : {"Open the billing page", "It is under Settings.", "Click Send", "Check the result",
                                 "Picture unavailable", "Extra step 5", "Send an invoice · 1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    EXPECT_NE(text.find("Send an invoice · " + std::to_string(pages)), std::string::npos);
}

TEST_F(PageWritersTest, PdfOfOneStepSaysStep)
{
    RecordingFolder folder(1, QSize(100, 200));
    folder.guide.title = "Tiny";
    folder.guide.steps = {test::frameStep(0, 0, "Only step")};
    const auto document = folder.open();
    test::TempDir out;
    writeGuidePDF(*document, out / "tiny.pdf", UserDefaults::inMemory());
    const std::string text = run("pdftotext", {QString::fromStdString((out / "tiny.pdf").string()), "-"});
    EXPECT_NE(text.find("1 step · " + longDateText(document->lastSaveDate())), std::string::npos) << text;
    EXPECT_EQ(text.find("1 steps"), std::string::npos);
    EXPECT_EQ(pdfInfo(out / "tiny.pdf")["Pages"], "1");
    EXPECT_THROW(writeGuidePDF(*document, out / "missing-folder" / "x.pdf", UserDefaults::inMemory()), DocumentError);
}

} // namespace
} // namespace quorva
