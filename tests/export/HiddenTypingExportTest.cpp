// A step typed "Shopping list" into the "Name" field; the person draws a
// hidden area over the typed text in the editor. From then on no text of
// the guide quotes it: its saved file, the PDF, the pictures, the HTML
// page, the Markdown folder, the copy for pasting, the GIFs and the video,
// the last ones read back with the text recogniser. A title the person
// wrote stays as written.

#include "document/GuideDocument.h"
#include "document/PageWriters.h"
#include "export/ExportJobs.h"
#include "export/GuideClipSet.h"
#include "generation/TextRecognizer.h"
#include "model/UserDefaults.h"

#include "DecodedFrames.h"
#include "ExportTestSupport.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <archive.h>
#include <archive_entry.h>

namespace fs = std::filesystem;

namespace quorva {
namespace {

constexpr int kPageWidth = 960;
constexpr int kPageHeight = 600;
const QRect kFieldPixels(200, 150, 420, 56);
const QRect kTypedPixels(212, 158, 270, 40); // round "Shopping list" as drawn in the field

NormalizedRect unit(const QRect& r)
{
    return {double(r.x()) / kPageWidth, double(r.y()) / kPageHeight, double(r.width()) / kPageWidth, double(r.height()) / kPageHeight};
}

// The field, filled in on the second frame; on the third the list is saved
// and the field empty again (another step's picture shows what it shows).
void writeFieldFrames(test::RecordingFolder& folder)
{
    for (std::size_t i = 0; i < folder.manifest.frames.size(); ++i) {
        QImage picture(kPageWidth, kPageHeight, QImage::Format_RGB32);
        picture.fill(QColor(250, 250, 250));
        QPainter p(&picture);
        QFont font("DejaVu Sans");
        font.setPixelSize(28);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(60, 150, 130, 56), Qt::AlignLeft | Qt::AlignVCenter, "Name");
        p.setPen(QColor(110, 110, 110));
        p.setBrush(Qt::white);
        p.drawRect(kFieldPixels);
        p.setPen(Qt::black);
        if (i == 1)
            p.drawText(kTypedPixels, Qt::AlignLeft | Qt::AlignVCenter, "Shopping list");
        if (i == 2)
            p.drawText(QRect(200, 260, 420, 56), Qt::AlignLeft | Qt::AlignVCenter, "Saved");
        p.end();
        test::writePicture(folder.dir / folder.manifest.frames[i].file, picture);
    }
}

Step typingStep()
{
    Step step;
    step.kind = StepKind::typing;
    step.time = 1.0;
    step.frameIndex = 1;
    step.title = "Type “Shopping list” in the “Name” field and press Enter";
    step.callout = "Type “Shopping list”";
    step.keys = {"Enter"};
    step.templateTitle = step.title;
    step.polish = PolishState::pending;
    Annotation highlight;
    highlight.kind = Annotation::Kind::highlight;
    highlight.targetRect = unit(kFieldPixels);
    step.annotations = {highlight};
    StepFacts facts;
    facts.action = "type";
    facts.target = "Name";
    facts.role = "field";
    facts.typed = "Shopping list";
    facts.pressedEnter = true;
    facts.typedBoxes = std::vector<NormalizedRect>{unit(kTypedPixels)};
    step.facts = facts;
    return step;
}

std::string programOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput().toStdString();
}

// The pictures of a zip file.
std::vector<QImage> zipPictures(const fs::path& file)
{
    std::vector<QImage> pictures;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, file.c_str(), 1 << 14) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            std::string bytes;
            char buffer[1 << 14];
            for (la_ssize_t n; (n = archive_read_data(a, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, std::size_t(n));
            QImage picture;
            if (picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size())))
                pictures.push_back(picture);
        }
    }
    archive_read_free(a);
    return pictures;
}

// What the recogniser reads on a picture, lower-cased.
std::string readOff(const QImage& picture)
{
    std::string all;
    if (TextRecognizer* recognizer = TextRecognizer::forThisThread())
        if (const auto lines = recognizer->recognize(picture))
            for (const auto& line : *lines)
                all += QString::fromStdString(line.text).toLower().toStdString() + "\n";
    return all;
}

bool quotesTheTypedText(const std::string& text)
{
    const std::string lower = QString::fromStdString(text).toLower().toStdString();
    return lower.find("shopping") != std::string::npos || lower.find("hopping l") != std::string::npos;
}

class HiddenTypingExport : public test::GuiTest {
protected:
    void SetUp() override
    {
        defaults.setBool("editor.background", false);
        defaults.setBool("motionExportHighlights", true); // the callouts are drawn on the motion exports too
        folder.manifest.duration = 3.3;
        writeFieldFrames(folder);
        Step click;
        click.kind = StepKind::click;
        click.time = 2.0;
        click.frameIndex = 2;
        click.title = "Click “Save”";
        click.callout = click.title;
        folder.guide.steps = {typingStep(), click};
        folder.guide.goalHint = "Make a list … Typed: \"Shopping list\"";
        test::completeRecording(folder);
        document = folder.open();
    }

    // The person draws a hidden area over the typed text, as the editor stores it.
    void hideTheTypedText()
    {
        Guide edited = document->guide();
        UserAnnotation hide;
        hide.kind = UserAnnotation::Kind::redact;
        const NormalizedRect r = unit(kTypedPixels.adjusted(-6, -4, 6, 4));
        hide.points = {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
        edited.steps[0].userAnnotations.push_back(hide);
        document->setGuide(edited);
        document->markDirty();
        ASSERT_TRUE(document->save());
    }

    UserDefaults defaults = UserDefaults::inMemory();
    test::RecordingFolder folder{3, QSize(kPageWidth, kPageHeight), false};
    std::unique_ptr<GuideDocument> document;
    test::TempDir out;
};

TEST_F(HiddenTypingExport, NoExportQuotesTheHiddenTypedText)
{
    if (!TextRecognizer::forThisThread())
        GTEST_SKIP() << "the text recogniser cannot load its language data";
    ASSERT_NO_FATAL_FAILURE(hideTheTypedText());
    const Step& step = document->guide().steps[0];
    EXPECT_EQ(step.title, "Type in the “Name” field and press Enter");
    EXPECT_EQ(step.callout, "Type in the “Name” field");
    EXPECT_EQ(document->guide().goalHint, "Make a list");

    std::vector<std::pair<std::string, std::string>> texts; // where, what
    texts.emplace_back("guide.json", readFile(folder.dir / "guide.json"));
    const fs::path pdf = writePDFOrImages({document.get()}, false, "Guide", out.path(), defaults);
    texts.emplace_back("the PDF", programOutput("pdftotext", {QString::fromStdString(pdf.string()), "-"}));
    EXPECT_NE(texts.back().second.find("Name"), std::string::npos) << "the PDF's text could not be read";
    texts.emplace_back("the HTML page", readFile(writeHTML(*document, "Page", out.path(), defaults)));
    const ExportResult markdown = exportMarkdownFolder(*document, out.path(), defaults);
    texts.emplace_back("the Markdown", readFile(markdown.path / "guide.md"));
    texts.emplace_back("the copy for pasting", guideClipSet(*document, false, defaults).plainText());

    // What the pictures show, read back: the step pictures, the GIFs and the video.
    std::vector<std::pair<std::string, QImage>> pictures;
    for (const QImage& picture : zipPictures(writePDFOrImages({document.get()}, true, "Pictures", out.path(), defaults)))
        pictures.emplace_back("a step picture", picture);
    MotionSettings settings = MotionSettings::read(defaults);
    settings.gifStyle = GIFExportOptions::Style::steps;
    for (const QImage& picture : test::gifFrames(writeGIF(prepareGIF(*document, settings, defaults), "Steps", out.path(),
                                                      nullptr, nullptr)))
        pictures.emplace_back("a frame of the steps GIF", picture);
    settings.gifStyle = GIFExportOptions::Style::recording;
    for (const QImage& picture : test::gifFrames(writeGIF(prepareGIF(*document, settings, defaults), "Recording",
                                                      out.path(), nullptr, nullptr)))
        pictures.emplace_back("a frame of the recording GIF", picture);
    if (!QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        settings.videoNarration = false;
        VideoJobInput video = prepareVideo(*document, settings, false);
        video.options.framesPerSecond = 4;
        const fs::path file = writeVideo(video, "Video", out.path(), nullptr, nullptr);
        for (const QImage& picture : test::videoFrames(file, out / "video-frames"))
            pictures.emplace_back("a frame of the video", picture);
    }
    ASSERT_GE(pictures.size(), 8u);
    bool calloutRead = false;
    for (const auto& [where, picture] : pictures) {
        const std::string read = readOff(picture);
        calloutRead = calloutRead || read.find("field") != std::string::npos;
        texts.emplace_back(where, read);
    }
    EXPECT_TRUE(calloutRead) << "no step text was read off any picture: the reading shows nothing";
    for (const auto& [where, text] : texts)
        EXPECT_FALSE(quotesTheTypedText(text)) << where << " quotes the hidden typed text:\n" << text;
}

TEST_F(HiddenTypingExport, ATitleThePersonWroteStaysAsWritten)
{
    Guide edited = document->guide();
    edited.steps[0].title = "Name the list";
    document->setGuide(edited);
    ASSERT_NO_FATAL_FAILURE(hideTheTypedText());
    EXPECT_EQ(document->guide().steps[0].title, "Name the list");
    EXPECT_EQ(document->guide().steps[0].callout, "Type in the “Name” field");
    EXPECT_FALSE(document->guide().steps[0].facts->typed);
}

// A guide saved with a hidden area over the typed text before its texts
// followed: opened, it shows and exports them as they follow now.
TEST_F(HiddenTypingExport, AGuideSavedBeforeOpensWithItsTextsFollowingItsHiddenAreas)
{
    Guide stored = document->guide();
    UserAnnotation hide;
    hide.kind = UserAnnotation::Kind::redact;
    const NormalizedRect r = unit(kFieldPixels);
    hide.points = {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
    stored.steps[0].userAnnotations = {hide};
    folder.guide = stored;
    auto reopened = folder.open();
    EXPECT_EQ(reopened->guide().steps[0].title, "Type in the “Name” field and press Enter");
    const std::string html = readFile(writeHTML(*reopened, "Page", out.path(), defaults));
    EXPECT_FALSE(quotesTheTypedText(html));
}

} // namespace
} // namespace quorva
