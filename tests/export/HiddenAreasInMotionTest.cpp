// A hidden area drawn on the first step over a word that stays on screen
// for the whole recording: the recording-style GIF and the MP4 are written,
// every frame is read back and read by the text recogniser. The word is
// readable in none of them, and in every one of them once the hidden area
// is taken away (so that the reading can tell).

#include "export/GifExporter.h"
#include "export/VideoPlan.h"
#include "export/VideoWriterJob.h"
#include "generation/TextRecognizer.h"

#include "DecodedFrames.h"
#include "ExportTestSupport.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QProcess>


namespace fs = std::filesystem;

namespace quorva {
namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 600;
const QString kWord = "Marmalade";

// The box of the word on every frame, in pixels of the recording.
const QRect kWordBox(120, 140, 330, 70);

// Six frames a second apart: the word in the same place on each, and a
// line that changes from frame to frame below it, as the rest of a screen does.
void writeFrames(test::RecordingFolder& folder)
{
    for (std::size_t i = 0; i < folder.manifest.frames.size(); ++i) {
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        picture.fill(QColor(250, 250, 250));
        QPainter p(&picture);
        QFont font("DejaVu Sans");
        font.setPixelSize(48);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(kWordBox, Qt::AlignLeft | Qt::AlignVCenter, kWord);
        font.setPixelSize(28);
        p.setFont(font);
        p.drawText(QRect(120, 360, 600, 50), Qt::AlignLeft | Qt::AlignVCenter,
                   QString("Step %1 of the order").arg(i + 1));
        p.fillRect(QRect(600 + 40 * int(i), 480, 60, 60), QColor(60, 120, 200));
        p.end();
        test::writePicture(folder.dir / folder.manifest.frames[i].file, picture);
    }
}

// Three steps, on frames 0, 2 and 4; the first hides the word.
Guide guideWithHiddenWord(const test::RecordingFolder& folder, bool hidden)
{
    Guide guide = folder.guide;
    for (int k = 0; k < 3; ++k) {
        Step step;
        step.kind = StepKind::typing;
        step.title = "Type in the “Name” field";
        step.callout = step.title;
        step.time = 2.0 * k;
        step.frameIndex = 2 * k;
        guide.steps.push_back(step);
    }
    if (hidden) {
        UserAnnotation hide;
        hide.kind = UserAnnotation::Kind::redact;
        hide.points = {{(kWordBox.left() - 10.0) / kWidth, (kWordBox.top() - 6.0) / kHeight},
                       {(kWordBox.right() + 10.0) / kWidth, (kWordBox.bottom() + 6.0) / kHeight}};
        guide.steps[0].userAnnotations = {hide};
    }
    return guide;
}

// Whether the recogniser reads the word on a frame, whole or a good part of it.
bool readsTheWord(const QImage& frame)
{
    TextRecognizer* recognizer = TextRecognizer::forThisThread();
    if (!recognizer)
        return false;
    const auto lines = recognizer->recognize(frame);
    if (!lines)
        return false;
    const std::string word = kWord.toLower().toStdString();
    for (const auto& line : *lines) {
        const std::string text = QString::fromStdString(line.text).toLower().toStdString();
        for (std::size_t n = 0; n + 5 <= word.size(); ++n)
            if (text.find(word.substr(n, 5)) != std::string::npos)
                return true;
    }
    return false;
}

class HiddenAreasInMotion : public test::GuiTest {
protected:
    void SetUp() override
    {
        if (!TextRecognizer::forThisThread())
            GTEST_SKIP() << "the text recogniser cannot load its language data";
        folder.manifest.duration = 6.3;
        writeFrames(folder);
        test::completeRecording(folder);
    }

    // For each frame of the export, whether the word can be read on it.
    std::vector<bool> readable(const std::vector<QImage>& frames)
    {
        std::vector<bool> out;
        for (const QImage& frame : frames)
            out.push_back(readsTheWord(frame));
        return out;
    }

    std::vector<QImage> recordingGif(bool hidden, const std::string& name)
    {
        const RecordingData recording = loadRecordingData(folder.dir.path());
        GIFExportOptions options;
        options.style = GIFExportOptions::Style::recording;
        GIFExporter::exportRecording(guideWithHiddenWord(folder, hidden), recording, out / name, options, nullptr);
        return test::gifFrames(out / name);
    }

    std::vector<QImage> video(bool hidden, const std::string& name)
    {
        const RecordingData recording = loadRecordingData(folder.dir.path());
        VideoExportOptions options;
        options.framesPerSecond = 2;
        options.includeNarration = false;
        const VideoPlan plan = VideoExporter::makePlan(guideWithHiddenWord(folder, hidden), recording, options);
        VideoWriterJob job(plan, out / name, options.size, std::nullopt, 0.0, nullptr);
        job.run();
        return test::videoFrames(out / name, out / (name + "-frames"));
    }

    test::RecordingFolder folder{6, QSize(kWidth, kHeight), false};
    test::TempDir out;
};

TEST_F(HiddenAreasInMotion, TheRecordingGifShowsTheHiddenWordInNoFrame)
{
    const auto plain = recordingGif(false, "plain.gif");
    const auto hidden = recordingGif(true, "hidden.gif");
    ASSERT_GE(plain.size(), 5u) << "the frames that change should each be a GIF frame";
    ASSERT_EQ(hidden.size(), plain.size());
    EXPECT_EQ(readable(plain), std::vector<bool>(plain.size(), true)) << "the word is not read where it shows";
    EXPECT_EQ(readable(hidden), std::vector<bool>(hidden.size(), false));
}

TEST_F(HiddenAreasInMotion, TheVideoShowsTheHiddenWordInNoFrame)
{
    if (QProcess::execute("ffmpeg", {"-v", "quiet", "-version"}) != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto plain = video(false, "plain.mp4");
    const auto hidden = video(true, "hidden.mp4");
    ASSERT_GE(plain.size(), 10u);
    ASSERT_EQ(hidden.size(), plain.size());
    EXPECT_EQ(readable(plain), std::vector<bool>(plain.size(), true)) << "the word is not read where it shows";
    EXPECT_EQ(readable(hidden), std::vector<bool>(hidden.size(), false));
}

} // namespace
} // namespace quorva
