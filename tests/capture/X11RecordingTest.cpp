#include "RecordingFixtures.h"
#include "platform/X11TestWindow.h"

#include "capture/RecordingController.h"
#include "model/FrameFingerprint.h"
#include "platform/ImageLoader.h"
#include "platform/X11ScreenSource.h"
#include "support/TempDir.h"

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace quorva {
namespace {

namespace fs = std::filesystem;

// Records the test display for about two seconds while a window changes
// colour, through the real X11 capture, and checks the folder a loader reads.
class X11Recording : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "No X display: the test script runs these tests under Xvfb with DISPLAY set.";
    }

    Uuid record(std::optional<RecordTarget> target, test::X11TestWindow& window)
    {
        RecordingServices services;
        services.screen = std::make_shared<X11ScreenPlatform>();
        services.accessibilityTrusted = [] { return false; };
        controller = std::make_unique<RecordingController>(store, services);
        controller->start(false, target);
        for (int step = 0; step < 10; ++step) {
            window.setColour(step % 2 ? 0xD02020 : 0x2040D0);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return controller->stop();
    }

    test::TempDir dir;
    SessionStore store{dir / "Sessions"};
    std::unique_ptr<RecordingController> controller;
};

TEST_F(X11Recording, ADisplayRecordingIsCompleteAndLoadable)
{
    test::X11TestWindow window(40, 40, 300, 200, 0x2040D0, 32001, "QuorvaTestPaint");
    const Uuid id = record(std::nullopt, window);
    const fs::path folder = store.folderFor(id);
    ASSERT_TRUE(test::isLoadable(folder));

    const RecordingManifest m = test::readManifestOf(folder);
    const auto displays = X11ScreenPlatform().shareableContent().displays;
    EXPECT_EQ(m.display.displayID, displays.front().displayID);
    EXPECT_EQ(m.display.pixelWidth, static_cast<std::int64_t>(displays.front().frame.width) & ~1);
    EXPECT_EQ(m.fingerprintHeight, fingerprint::heightFor(m.display.pixelWidth, m.display.pixelHeight));
    EXPECT_GE(m.frames.size(), 2u); // the window changed colour ten times
    EXPECT_GT(m.duration, 1.5);
    EXPECT_EQ(m.capabilities, (CaptureCapabilities{false, false, false}));
    EXPECT_FALSE(m.audioFile);

    const std::string prints = readFile(folder / "fingerprints.bin");
    const std::size_t printSize = static_cast<std::size_t>(m.fingerprintWidth * m.fingerprintHeight);
    ASSERT_EQ(prints.size(), m.frames.size() * printSize);
    double previous = -1;
    for (std::size_t i = 0; i < m.frames.size(); ++i) {
        const FrameRecord& frame = m.frames[i];
        EXPECT_EQ(frame.file, FrameRecord::fileName(static_cast<std::int64_t>(i)));
        EXPECT_GE(frame.time, previous);
        previous = frame.time;
        // Each stored fingerprint belongs to its frame: the decoded JPEG gives
        // the same grey picture up to compression noise.
        const auto image = loadImage(folder / frame.file);
        ASSERT_TRUE(image) << frame.file;
        ASSERT_EQ(image->width(), m.display.pixelWidth);
        const QImage bgra = image->convertToFormat(QImage::Format_RGB32);
        const auto expected = fingerprint::make(bgra.constBits(), bgra.width(), bgra.height(),
                                                static_cast<int>(bgra.bytesPerLine()), 160,
                                                static_cast<int>(m.fingerprintHeight));
        ASSERT_TRUE(expected);
        int worst = 0;
        for (std::size_t k = 0; k < printSize; ++k)
            worst = std::max(worst, std::abs(int((*expected)[k]) - int(std::uint8_t(prints[i * printSize + k]))));
        EXPECT_LE(worst, 8) << frame.file;
    }
    ASSERT_EQ(store.listSessions().size(), 1u);
}

TEST_F(X11Recording, AWindowRecordingShowsOnlyThatApplication)
{
    test::X11TestWindow other(600, 40, 200, 200, 0x20C020, 32002, "QuorvaTestOther");
    test::X11TestWindow window(40, 40, 300, 200, 0x2040D0, 32003, "QuorvaTestPaint");
    const Uuid id = record(RecordTarget::window(window.id()), window);
    EXPECT_EQ(controller->onlyBundleID(), "QuorvaTestPaint");
    const fs::path folder = store.folderFor(id);
    ASSERT_TRUE(test::isLoadable(folder));
    const RecordingManifest m = test::readManifestOf(folder);
    ASSERT_FALSE(m.frames.empty());
    const auto image = loadImage(folder / m.frames.back().file);
    ASSERT_TRUE(image);
    const QColor inside = image->pixelColor(100, 100);
    const QColor otherApp = image->pixelColor(700, 100);
    EXPECT_GT(std::max(inside.red(), inside.blue()), 150);
    EXPECT_LT(otherApp.green(), 30); // the other application's window is not recorded
}

TEST(X11RecordingWithoutDisplay, FailsToStartWithAClearErrorAndLeavesNoFolder)
{
    test::TempDir dir;
    SessionStore store(dir / "Sessions");
    RecordingServices services;
    services.screen = std::make_shared<X11ScreenPlatform>(":196");
    RecordingController controller(store, services);
    try {
        controller.start(false, std::nullopt);
        ADD_FAILURE() << "started without a display";
    } catch (const CaptureError& error) {
        EXPECT_STREQ(error.what(), "Quorva couldn't connect to the display.");
    }
    EXPECT_FALSE(fs::exists(store.folderFor(controller.sessionID())));
}

} // namespace
} // namespace quorva
