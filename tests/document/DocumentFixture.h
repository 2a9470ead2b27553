#pragma once

// Shared helpers of the document tests: a GUI application for fonts and
// painting, tiny recording folders and pixel checks.

#include "document/GuideDocument.h"
#include "model/SharedJsonCoders.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <memory>

namespace quorva::test {

inline void ensureGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorva_document_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: tearing a GUI application down from the exit handlers,
    // after Qt's thread storage is gone, crashes.
    new QGuiApplication(argc, argv);
}

class GuiTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { ensureGuiApplication(); }
};

// A save timer the test fires by hand.
class ManualSaveTimer : public SaveTimer {
public:
    struct State {
        std::function<void()> pending;
        std::chrono::milliseconds delay{0};
        int starts = 0;
        int cancels = 0;
    };
    explicit ManualSaveTimer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        state_->pending = std::move(fire);
        state_->delay = delay;
        ++state_->starts;
    }
    void cancel() override
    {
        if (state_->pending)
            ++state_->cancels;
        state_->pending = nullptr;
    }

private:
    std::shared_ptr<State> state_;
};

inline bool fire(ManualSaveTimer::State& state)
{
    auto pending = std::move(state.pending);
    state.pending = nullptr;
    if (!pending)
        return false;
    pending();
    return true;
}

// A picture with a distinct colour per quadrant, so crops and scaling show.
inline QImage quadrantPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            image.setPixel(x, y, !right && !bottom ? qRgb(200, 40, 40)
                                 : right && !bottom ? qRgb(40, 200, 40)
                                 : !right && bottom ? qRgb(40, 40, 200)
                                                    : qRgb(220, 220, 220));
        }
    return image;
}

inline QImage uniformPicture(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

inline void writePicture(const std::filesystem::path& file, const QImage& image)
{
    std::filesystem::create_directories(file.parent_path());
    QImageWriter writer(QString::fromStdString(file.string()));
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

inline Step frameStep(std::int64_t frame, double time, std::string title = "A step")
{
    Step step;
    step.kind = StepKind::click;
    step.title = std::move(title);
    step.frameIndex = frame;
    step.time = time;
    return step;
}

// A recording folder: `frameCount` frames (PNG pictures, one a second) of
// the display size, a manifest and a guide with the given steps.
struct RecordingFolder {
    TempDir dir;
    RecordingManifest manifest;
    Guide guide;

    explicit RecordingFolder(int frameCount = 3, QSize display = QSize(40, 30), bool writeFrames = true)
    {
        manifest.id = Uuid::random();
        manifest.duration = frameCount;
        manifest.display.pixelWidth = display.width();
        manifest.display.pixelHeight = display.height();
        for (int i = 0; i < frameCount; ++i) {
            FrameRecord record;
            record.index = i;
            record.time = i;
            record.file = "frames/" + std::to_string(100000 + i).substr(0) + ".png";
            manifest.frames.push_back(record);
            if (writeFrames)
                writePicture(dir / record.file, uniformPicture(display.width(), display.height(),
                                                               qRgb(10 * i + 50, 100, 150)));
        }
        guide.recordingID = manifest.id;
        guide.title = "Test guide";
    }

    void save() const
    {
        sharedJSONEncoder().write(manifest, dir / "manifest.json");
        sharedJSONEncoder().write(guide, dir / "guide.json");
    }

    std::unique_ptr<GuideDocument> open(std::shared_ptr<ManualSaveTimer::State> timer = nullptr) const
    {
        save();
        if (!timer)
            timer = std::make_shared<ManualSaveTimer::State>();
        return std::make_unique<GuideDocument>(manifest.id, dir.path(), std::make_unique<ManualSaveTimer>(timer));
    }
};

inline int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace quorva::test
