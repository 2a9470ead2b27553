#include "X11TestWindow.h"

#include "platform/X11ScreenSource.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace quorva {
namespace {

using test::X11TestWindow;

constexpr std::uint32_t kRed = 0xE01010;
constexpr std::uint32_t kGreen = 0x10C010;

// Each test draws in a region of its own (y 300 to 500, left to right), so
// that tests running side by side on one display do not cover each other;
// the recording tests draw above y 250.
class X11Screen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "No X display: the test script runs these tests under Xvfb with DISPLAY set.";
    }

    // The pixel (blue, green, red) at x, y of a frame.
    static std::array<int, 3> pixel(const BgraImage& image, int x, int y)
    {
        const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
        return {p[0], p[1], p[2]};
    }
    static bool isRed(const std::array<int, 3>& p) { return p[2] > 200 && p[1] < 40 && p[0] < 40; }
    static bool isGreen(const std::array<int, 3>& p) { return p[1] > 170 && p[2] < 40 && p[0] < 40; }
    static bool isBlack(const std::array<int, 3>& p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

    BgraImage grabOnce(const ContentFilter& filter)
    {
        const auto& d = filter.display.frame;
        X11ScreenSource source(std::nullopt, filter, static_cast<int>(d.width), static_cast<int>(d.height));
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<BgraImage> first;
        source.start(
            [&](CapturedFrame&& frame) {
                std::lock_guard lock(mutex);
                if (!first)
                    first = frame.takeImage();
                cv.notify_all();
            },
            [](const std::string&) {});
        {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return first.has_value(); });
        }
        source.stop();
        return std::move(*first);
    }

    X11ScreenPlatform platform;
};

TEST_F(X11Screen, ListsTheDisplayAndTheWindowsWithTheirApplications)
{
    X11TestWindow window(20, 300, 100, 80, kRed, 31001, "QuorvaTestPaint");
    const ShareableContent content = platform.shareableContent();
    ASSERT_FALSE(content.displays.empty());
    EXPECT_GT(content.displays[0].frame.width, 0);
    EXPECT_EQ(content.displays[0].scale, 1);
    const auto found = std::find_if(content.windows.begin(), content.windows.end(),
                                    [&](const ShareableWindow& w) { return w.windowID == window.id(); });
    ASSERT_NE(found, content.windows.end());
    EXPECT_EQ(found->frame, (ScreenRect{20, 300, 100, 80}));
    ASSERT_TRUE(found->owner);
    EXPECT_EQ(found->owner->processID, 31001);
    EXPECT_EQ(found->owner->bundleID, "QuorvaTestPaint");
    EXPECT_NE(std::find(content.applications.begin(), content.applications.end(), *found->owner),
              content.applications.end());
    EXPECT_TRUE(platform.displayUnderPointer().has_value());
}

TEST_F(X11Screen, GrabsTheWholeDisplay)
{
    X11TestWindow window(150, 300, 200, 150, kRed, 31002, "QuorvaTestPaint");
    const ShareableDisplay display = platform.shareableContent().displays.front();
    const BgraImage frame = grabOnce({display, ContentFilter::Mode::excludingApplications, {}});
    ASSERT_EQ(frame.width, static_cast<int>(display.frame.width));
    EXPECT_TRUE(isRed(pixel(frame, 250, 375)));
    EXPECT_FALSE(isRed(pixel(frame, 5, 5)));
    EXPECT_EQ(frame.pixels[3], 255);
}

TEST_F(X11Screen, RecordsOnlyTheChosenApplicationsWindows)
{
    X11TestWindow mine(400, 300, 200, 150, kRed, 31003, "QuorvaTestPaint");
    X11TestWindow other(650, 300, 100, 100, kGreen, 31004, "QuorvaTestOther");
    const ShareableDisplay display = platform.shareableContent().displays.front();
    const BgraImage frame = grabOnce(
        {display, ContentFilter::Mode::includingApplications, {ShareableApplication{"QuorvaTestPaint", 31003}}});
    EXPECT_TRUE(isRed(pixel(frame, 500, 375)));
    EXPECT_TRUE(isBlack(pixel(frame, 700, 350))); // another application's window is left out
    EXPECT_TRUE(isBlack(pixel(frame, 20, 20)));
}

TEST_F(X11Screen, LeavesOutExcludedApplicationsFromADisplay)
{
    X11TestWindow below(800, 300, 200, 150, kGreen, 31005, "QuorvaTestOther");
    X11TestWindow own(820, 320, 100, 80, kRed, 31006, "QuorvaTestSelf");
    own.raise();
    const ShareableDisplay display = platform.shareableContent().displays.front();
    const BgraImage frame = grabOnce(
        {display, ContentFilter::Mode::excludingApplications, {ShareableApplication{"QuorvaTestSelf", 31006}}});
    EXPECT_TRUE(isGreen(pixel(frame, 850, 350))); // what lies under the excluded window shows
}

TEST_F(X11Screen, DeliversFramesUntilStoppedAndScalesToTheCaptureSize)
{
    X11TestWindow window(1050, 300, 200, 200, kRed, 31007, "QuorvaTestPaint");
    const ShareableDisplay display = platform.shareableContent().displays.front();
    const int width = static_cast<int>(display.frame.width) / 2 & ~1;
    const int height = static_cast<int>(display.frame.height) / 2 & ~1;
    X11ScreenSource source(std::nullopt, {display, ContentFilter::Mode::excludingApplications, {}}, width, height);
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<double> times;
    bool sizesMatch = true;
    bool redCorner = true;
    source.start(
        [&](CapturedFrame&& frame) {
            std::lock_guard lock(mutex);
            times.push_back(frame.hostTime);
            sizesMatch = sizesMatch && frame.image.width == width && frame.image.height == height;
            redCorner = redCorner && isRed(pixel(frame.image, 575, 200)); // (1150, 400) at half size
            cv.notify_all();
        },
        [](const std::string&) {});
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return times.size() >= 3; });
    }
    source.stop();
    std::lock_guard lock(mutex);
    const std::size_t count = times.size();
    EXPECT_TRUE(sizesMatch);
    EXPECT_TRUE(redCorner);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_GE(times[2] - times[0], 0.2); // at most eight a second
    source.stop();
    EXPECT_EQ(times.size(), count); // nothing after stop
}

// While nothing is drawn on the display no grab is made (the frame would be
// the last one again); a drawing is grabbed at the next tick. The refresh
// grab is put an hour away, so only the drawing report can bring the change.
// Both with the plain whole-display grab and with windows redirected for
// excluding an application (whose windows are not on screen).
TEST_F(X11Screen, GrabsOnlyAfterSomethingWasDrawn)
{
    struct Case {
        const char* name;
        std::vector<ShareableApplication> excluded;
    };
    for (const Case& c : {Case{"plain", {}}, Case{"redirected", {{"QuorvaNotRunning", 424242}}}}) {
        SCOPED_TRACE(c.name);
        X11TestWindow window(1300, 300, 120, 120, kRed, 31009, "QuorvaTestPaint");
        const ShareableDisplay display = platform.shareableContent().displays.front();
        const int width = static_cast<int>(display.frame.width);
        const int height = static_cast<int>(display.frame.height);
        X11ScreenSource source(std::nullopt, {display, ContentFilter::Mode::excludingApplications, c.excluded}, width,
                               height, 3600);
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<std::array<int, 3>> centres; // the window's centre in each frame
        source.start(
            [&](CapturedFrame&& frame) {
                const FramePixels p = frame.pixels();
                const std::uint8_t* at = p.data + static_cast<std::size_t>(360) * p.bytesPerRow + 1360 * 4;
                std::lock_guard lock(mutex);
                centres.push_back({at[0], at[1], at[2]});
                cv.notify_all();
            },
            [](const std::string&) {});
        if (!source.watchesDrawing()) {
            source.stop();
            GTEST_SKIP() << "The display has no DAMAGE extension.";
        }
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return !centres.empty(); }));
        }
        // A few ticks of a still screen (waited for: ticks come late on a busy machine).
        for (int i = 0; i < 3000 && source.skips() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(centres.size(), 1u);
            EXPECT_TRUE(isRed(centres.front()));
        }
        EXPECT_GE(source.skips(), 3);

        window.setColour(kGreen);
        {
            std::unique_lock lock(mutex);
            EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return isGreen(centres.back()); }));
        }
        source.stop();
    }
}

TEST_F(X11Screen, ADisplayThatIsNoLongerThereCannotBeStarted)
{
    ShareableDisplay gone{77, {30000, 30000, 640, 480}, 1};
    X11ScreenSource source(std::nullopt, {gone, ContentFilter::Mode::excludingApplications, {}}, 640, 480);
    try {
        source.start([](CapturedFrame&&) {}, [](const std::string&) {});
        ADD_FAILURE() << "started on a display outside the screen";
    } catch (const CaptureError& error) {
        EXPECT_STREQ(error.what(), "The display could not be read.");
    }
}

TEST(X11ScreenWithoutDisplay, ReportsThatItCannotConnect)
{
    X11ScreenPlatform platform(":197");
    EXPECT_THROW(platform.shareableContent(), CaptureError);
    EXPECT_FALSE(platform.displayUnderPointer());
    X11ScreenSource source(std::string(":197"), {}, 64, 64);
    EXPECT_THROW(source.start([](CapturedFrame&&) {}, [](const std::string&) {}), CaptureError);
}

} // namespace
} // namespace quorva
