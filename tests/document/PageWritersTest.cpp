#include "DocumentFixture.h"
#include "model/WorkPool.h"

#include "document/DocumentError.h"
#include "document/PageWriters.h"
#include "document/UserAnnotationDrawing.h"
#include "model/UserDefaults.h"
#include "support/CommonMark.h"

#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <csignal>
#include <map>
#include <random>
#include <regex>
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
    // Names of dots and blanks alone: trimming bares more dots, so nothing of
    // them may be left to name the folder itself or its parent.
    const std::pair<const char*, const char*> dotsAndBlanks[] = {
        {". ..", "Quorva Guide"},   {". .", "Quorva Guide"},     {" . . . ", "Quorva Guide"},
        {".\t..", "-.."},  {"... ...", "Quorva Guide"}, {". .. .hidden", "hidden"},
        {" . .. a.b", "a.b"},       {". ../x", "-x"},            {". .. ..", "Quorva Guide"},
    };
    for (const auto& [title, expected] : dotsAndBlanks) {
        const std::string name = safeFileName(title);
        EXPECT_EQ(name, expected) << '"' << title << '"';
        EXPECT_NE(name.front(), '.') << '"' << title << '"';
    }
    // A long name whose cut falls before dots and blanks.
    const std::string cutBeforeDots = safeFileName(std::string(200, '.') + " . x");
    EXPECT_EQ(cutBeforeDots, "x");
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

    // Hidden areas switched off for the editor's view stay covered in exports.
    Guide guide = document->guide();
    guide.steps[1].showRedactions = false;
    document->setGuide(guide);
    for (const bool highlights : {true, false}) {
        const auto pictures = renderStepImages(*document, 1000, false, false, highlights, defaults);
        ASSERT_TRUE(pictures[1].image);
        EXPECT_EQ(pictures[1].image->pixel(100, 75), ScreenshotRenderer::hideFillColor().rgb()) << highlights;
        EXPECT_FALSE(pictures[1].step.showRedactions); // the guide's own step, unchanged
    }

    defaults.setBool("editor.background", true);
    const auto framed = renderStepImages(*document, 1000, false, true, true, defaults);
    EXPECT_GT(framed[0].image->width(), 200);
    const auto unframed = renderStepImages(*document, 1000, false, false, true, defaults);
    EXPECT_EQ(unframed[0].image->width(), 200);
}

// An export running as a job of the work pool, with every other thread of
// the pool busy, still gets its pictures: the steps' jobs it is waiting for
// are done on its own thread.
TEST_F(PageWritersTest, StepPicturesFromInsideABusyPool)
{
    ThreeSteps folder;
    const auto document = folder.open();
    const UserDefaults defaults = UserDefaults::inMemory();
    QThreadPool* pool = &workPool();
    const int threads = pool->maxThreadCount();
    QSemaphore blockersStarted;
    QSemaphore releaseBlockers;
    QSemaphore exported;
    std::size_t pictures = 0;
    for (int i = 0; i < threads - 1; ++i)
        pool->start([&] {
            blockersStarted.release();
            releaseBlockers.acquire();
        });
    ASSERT_TRUE(blockersStarted.tryAcquire(threads - 1, 10000));
    pool->start([&] {
        const auto result = renderStepImages(*document, 200, false, false, true, defaults);
        pictures = static_cast<std::size_t>(std::count_if(result.begin(), result.end(),
                                                          [](const RenderedStep& r) { return r.image.has_value(); }));
        exported.release();
    });
    const bool finished = exported.tryAcquire(1, 20000);
    releaseBlockers.release(threads - 1);
    if (!finished)
        exported.acquire();
    pool->waitForDone();
    EXPECT_TRUE(finished);
    EXPECT_EQ(pictures, 2u);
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

// A parent folder named with a trailing "/" is the same folder.
TEST_F(PageWritersTest, MarkdownAcceptsAParentEndingInASlash)
{
    RecordingFolder folder(1);
    folder.guide.title = "Slash";
    folder.guide.steps = {test::frameStep(0, 0)};
    const auto document = folder.open();
    test::TempDir out;
    const auto result = exportMarkdownFolder(*document, (out / "exports").string() + "/", UserDefaults::inMemory());
    EXPECT_EQ(result.path.lexically_normal(), (out / "exports" / "Slash").lexically_normal());
    EXPECT_TRUE(std::filesystem::exists(out / "exports" / "Slash" / "guide.md"));
    EXPECT_TRUE(std::filesystem::exists(out / "exports" / "Slash" / "step-01.png"));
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

// Step texts and titles went into guide.md unescaped: raw HTML, links,
// headings and an unclosed fence arrived as Markdown of their own, and a
// title with a line break broke its heading. Read back by the CommonMark
// reference renderer, guide.md shows exactly the texts and only the
// guide's own headings and pictures.
TEST_F(PageWritersTest, MarkdownShowsEveryTextAsWrittenAndNoElementOfItsOwn)
{
    RecordingFolder folder(1, QSize(40, 30));
    folder.guide.title = "Guide <b>bold</b> [x](javascript:y)\n# with a second line ##";
    const auto& texts = test::hostileTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Step step = test::frameStep(0, double(i), texts[i]);
        step.detail = texts[i];
        folder.guide.steps.push_back(step);
    }
    const auto document = folder.open();
    test::TempDir out;
    const ExportResult result = exportMarkdownFolder(*document, out.path(), UserDefaults::inMemory());
    const std::string html = test::commonMarkHtml(readFile(result.path / "guide.md"));

    auto elements = test::htmlElements(html);
    const int steps = static_cast<int>(texts.size());
    EXPECT_EQ(elements["h1"], 1) << html;
    EXPECT_EQ(elements["h2"], steps) << html;
    EXPECT_EQ(elements["img"], steps) << html;
    for (const char* element : {"h1", "h2", "img", "p", "br"})
        elements.erase(element);
    EXPECT_TRUE(elements.empty()) << "elements the guide's texts made: " << ::testing::PrintToString(elements) << "\n"
                                  << html;
    // The pictures are the guide's own, numbered.
    for (int n = 1; n <= steps; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "src=\"step-%02d.png\"", n);
        EXPECT_NE(html.find(name), std::string::npos) << name;
    }

    // The texts as a reader sees them, in order: the title, then per step
    // its number and title, then its detail.
    const std::string seen = test::visibleText(html);
    std::size_t at = seen.find(test::asRead(folder.guide.title));
    EXPECT_EQ(at, 0u) << seen;
    for (std::size_t i = 0; i < texts.size() && at != std::string::npos; ++i) {
        const std::string heading = std::to_string(i + 1) + ". " + test::asRead(texts[i]);
        at = seen.find(heading, at);
        EXPECT_NE(at, std::string::npos) << "the heading of step " << i + 1 << " doesn't show as written: " << heading
                                         << "\n" << seen;
        if (at == std::string::npos)
            break;
        at = seen.find(test::asRead(texts[i]), at + heading.size());
        EXPECT_NE(at, std::string::npos) << "the detail of step " << i + 1 << " doesn't show as written: "
                                         << test::asRead(texts[i]) << "\n" << seen;
    }
}

// 18 of 40 kills during Markdown exports left a half-written folder (a few
// pictures, no guide.md) that was never cleaned up. Here an export program
// is killed at random moments of its exports, again and again; after the
// next export, every folder there holds its guide.md and all its pictures,
// and nothing else is left.
TEST_F(PageWritersTest, MarkdownExportsKilledMidwayLeaveNoFolderWithoutItsGuide)
{
    RecordingFolder folder(2, QSize(640, 400));
    folder.guide.title = "Killed";
    for (int i = 0; i < 8; ++i)
        folder.guide.steps.push_back(test::frameStep(i % 2, i, "Step " + std::to_string(i + 1)));
    folder.save();
    test::TempDir out;
    std::mt19937 random(20260517);
    std::uniform_int_distribution<int> delay(50, 1500);
    int completed = 0, cutOff = 0, cutOffWithPictures = 0;
    const int kills = 24;
    for (int round = 0; round < kills; ++round) {
        QProcess child;
        child.start(QUORVA_MARKDOWN_EXPORT_LOOP,
                    {QString::fromStdString(folder.dir.path().string()),
                     QString::fromStdString(folder.manifest.id.toString()), QString::fromStdString(out.path().string())});
        ASSERT_TRUE(child.waitForStarted(10000));
        QThread::msleep(static_cast<unsigned long>(delay(random)));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        completed += static_cast<int>(child.readAllStandardOutput().count('\n'));
        // What this kill left (the next export sweeps it): the work folder of
        // an export cut off, and how far it got.
        for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
            if (entry.path().filename().string().front() != '.')
                continue;
            ++cutOff;
            std::error_code error;
            for (const auto& inside : std::filesystem::directory_iterator(entry.path(), error))
                if (inside.path().extension() == ".png") {
                    ++cutOffWithPictures;
                    break;
                }
        }
    }

    const auto document = folder.open();
    const ExportResult last = exportMarkdownFolder(*document, out.path(), UserDefaults::inMemory());
    int folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.front(), '.') << "left behind: " << name;
        EXPECT_TRUE(entry.is_directory()) << name;
        EXPECT_TRUE(std::filesystem::exists(entry.path() / "guide.md")) << "a folder without its guide.md: " << name;
        for (int n = 1; n <= 8; ++n) {
            char picture[32];
            std::snprintf(picture, sizeof picture, "step-%02d.png", n);
            EXPECT_TRUE(std::filesystem::exists(entry.path() / picture)) << name << " lacks " << picture;
        }
        ++folders;
    }
    // Those that said they were written and the last, and at most one more a
    // kill: an export renamed into place just before its kill said nothing.
    EXPECT_GE(folders, completed + 1);
    EXPECT_LE(folders, completed + 1 + kills);
    EXPECT_TRUE(std::filesystem::exists(last.path / "guide.md"));
    EXPECT_GT(cutOff, 0) << "no kill came in the middle of an export";
    std::printf("%d kills, %d exports completed in between, %d cut off (%d with pictures written), %d folders "
                "after the next export, none without guide.md\n",
                kills, completed, cutOff, cutOffWithPictures, folders);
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

// One word of pdftotext's -bbox-layout output, in points from the page's
// top-left corner.
struct PdfWord {
    int page = 0;
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double height() const { return yMax - yMin; }
};

std::vector<PdfWord> pdfWords(const std::filesystem::path& file)
{
    const std::string html = run("pdftotext", {"-bbox-layout", QString::fromStdString(file.string()), "-"});
    std::vector<PdfWord> words;
    int page = 0;
    const std::regex token(R"re(<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), token); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m.str(0).rfind("<page", 0) == 0) {
            ++page;
            continue;
        }
        words.push_back({page, m.str(5), std::stod(m.str(1)), std::stod(m.str(2)), std::stod(m.str(3)),
                         std::stod(m.str(4))});
    }
    return words;
}

const PdfWord* findWord(const std::vector<PdfWord>& words, const std::string& text)
{
    for (const PdfWord& w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

// The bounding box of the non-white pixels of a page rendered at 72 dots
// per inch (one pixel a point) inside the band `top` .. `bottom`.
QRect inkBox(const std::filesystem::path& pdf, int page, int top, int bottom)
{
    const std::filesystem::path prefix = pdf.parent_path() / ("page-" + std::to_string(page));
    run("pdftoppm", {"-r", "72", "-f", QString::number(page), "-l", QString::number(page), "-png", "-singlefile",
                     QString::fromStdString(pdf.string()), QString::fromStdString(prefix.string())});
    const QImage image(QString::fromStdString(prefix.string() + ".png"));
    QRect box;
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test::channelDistance(image.pixel(x, y), qRgb(255, 255, 255)) > 40)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Texts come out at their sizes in points (laid out on the PDF writer's own
// 72 dots per inch, never the screen's), a tall picture is capped at 330
// points and centred, and a step moves to the next page exactly when it
// would pass 738 points.
TEST_F(PageWritersTest, PdfTextSizesPicturesAndPageBreaks)
{
    RecordingFolder folder(2, QSize(1000, 300), false);
    test::writePicture(folder.dir / folder.manifest.frames[0].file, test::uniformPicture(1000, 300, qRgb(20, 90, 160)));
    test::writePicture(folder.dir / folder.manifest.frames[1].file, test::uniformPicture(500, 1000, qRgb(20, 90, 160)));
    folder.guide.title = "Heading";
    Step first = test::frameStep(1, 0, "Tall");
    first.detail = "Detailed";
    folder.guide.steps = {first};
    for (int i = 2; i <= 7; ++i)
        folder.guide.steps.push_back(test::frameStep(0, i, "Wide" + std::to_string(i)));
    const auto document = folder.open();
    UserDefaults defaults = UserDefaults::inMemory();
    defaults.setBool("editor.background", false);
    test::TempDir out;
    const auto file = out / "layout.pdf";
    writeGuidePDF(*document, file, defaults);
    const std::vector<PdfWord> words = pdfWords(file);
    std::string dump;
    for (const PdfWord& w : words)
        dump += std::to_string(w.page) + " " + w.text + " " + std::to_string(w.yMin) + ".." + std::to_string(w.yMax) + "\n";

    // Sizes: every text's box is the same multiple of its point size.
    const std::pair<const char*, double> sized[] = {{"Heading", 24}, {"Tall", 14}, {"Detailed", 11}, {"steps", 11}};
    const PdfWord* heading = findWord(words, "Heading");
    ASSERT_TRUE(heading) << dump;
    const double perPoint = heading->height() / 24;
    EXPECT_GT(perPoint, 1.0) << dump;
    EXPECT_LT(perPoint, 1.35) << dump;
    for (const auto& [text, size] : sized) {
        const PdfWord* w = findWord(words, text);
        ASSERT_TRUE(w) << text << "\n" << dump;
        EXPECT_NEAR(w->height() / size, perPoint, 0.03 * perPoint) << text;
    }
    EXPECT_NEAR(heading->xMin, 54, 2);
    EXPECT_NEAR(heading->yMin, 54, 3);
    const PdfWord* tall = findWord(words, "Tall");
    EXPECT_NEAR(tall->xMin, 86, 2);

    // The first picture (1 : 2) is 165 by 330 points, centred in the column.
    const PdfWord* detail = findWord(words, "Detailed");
    const int pictureTop = static_cast<int>(detail->yMax) + 8;
    const QRect picture = inkBox(file, 1, pictureTop, pictureTop + 340);
    EXPECT_NEAR(picture.width(), 165, 2) << picture.x() << "," << picture.y();
    EXPECT_NEAR(picture.height(), 330, 2);
    EXPECT_NEAR(picture.center().x() + 0.5, 306, 1.5);

    // Page breaks: wide pictures are 504 by 151.2 points, so a step without
    // detail takes 22 + 10 + 151.2 and the next starts 15 points lower.
    std::vector<const PdfWord*> titles;
    for (int i = 2; i <= 7; ++i) {
        titles.push_back(findWord(words, "Wide" + std::to_string(i)));
        ASSERT_TRUE(titles.back()) << i << "\n" << dump;
    }
    // The title's box starts at a fixed distance below its step's top.
    const PdfWord* firstOnNextPage = nullptr;
    for (const PdfWord* t : titles)
        if (t->page > 1 && !firstOnNextPage)
            firstOnNextPage = t;
    ASSERT_TRUE(firstOnNextPage) << dump;
    const double offset = firstOnNextPage->yMin - 54;
    EXPECT_GT(offset, 0);
    EXPECT_LT(offset, 6);
    const double block = 22 + 10 + 151.2;
    int breaks = 0;
    for (std::size_t i = 1; i < titles.size(); ++i) {
        const double top = titles[i]->yMin - offset;
        const double previousTop = titles[i - 1]->yMin - offset;
        if (titles[i]->page == titles[i - 1]->page) {
            EXPECT_NEAR(top, previousTop + block + 15, 1.5) << i;
            EXPECT_LE(top + block, 738 + 0.5) << i;
        } else {
            ++breaks;
            EXPECT_EQ(titles[i]->page, titles[i - 1]->page + 1) << i;
            EXPECT_NEAR(top, 54, 0.5) << i;
            // It moved only because it would have passed the limit.
            EXPECT_GT(previousTop + block + 15 + block, 738) << i;
        }
    }
    EXPECT_GE(breaks, 1) << dump;
    EXPECT_EQ(titles.back()->page, std::atoi(pdfInfo(file)["Pages"].c_str()));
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
