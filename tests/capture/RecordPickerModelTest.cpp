#include "ControlsFakes.h"
#include "ControlsTestApp.h"

#include "capture/RecordPickerModel.h"
#include "support/GlobalPoolProbe.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace quorva {
namespace {

using test::FakePickerSource;
using test::makeWindow;

class RecordPickerModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureApplication(); }

    std::shared_ptr<FakePickerSource> source = std::make_shared<FakePickerSource>();

    // Work runs inline; results still come back through the event loop.
    std::unique_ptr<RecordPickerModel> loaded()
    {
        auto model = std::make_unique<RecordPickerModel>(source, [](std::function<void()> work) { work(); });
        model->load();
        EXPECT_TRUE(test::processEventsUntil([&] { return model->isFinished(); }));
        return model;
    }

    void twoDisplays()
    {
        source->content.displays = {{1, {0, 0, 1920, 1080}}, {2, {1920, 0, 1280, 1024}}};
        source->screenList = {{1, "Built-in", {0, 0, 1920, 1080}}, {2, "DELL U2720Q", {1920, 0, 1280, 1024}}};
    }
};

TEST_F(RecordPickerModelTest, StartsLoadingWithEmptyLists)
{
    RecordPickerModel model(source);
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.loadError());
    EXPECT_TRUE(model.screens().empty());
    EXPECT_TRUE(model.windows().empty());
}

TEST_F(RecordPickerModelTest, PointerDisplayComesFirst)
{
    twoDisplays();
    source->pointer = {{2000, 500}};
    auto model = loaded();
    ASSERT_EQ(model->screens().size(), 2u);
    EXPECT_EQ(model->screens()[0].id, 2u);
    EXPECT_EQ(model->screens()[0].name, "DELL U2720Q");
    EXPECT_EQ(model->screens()[1].id, 1u);
    EXPECT_FALSE(model->isLoading());
}

TEST_F(RecordPickerModelTest, WithoutPointerTheMainScreenLeads)
{
    twoDisplays();
    source->pointer = {{-5000, -5000}};
    auto model = loaded();
    EXPECT_EQ(model->screens()[0].id, 1u);
}

TEST_F(RecordPickerModelTest, FirstNameOfARepeatedNumberAndFallbackName)
{
    source->content.displays = {{1, {0, 0, 800, 600}}, {9, {800, 0, 800, 600}}};
    source->screenList = {{1, "First", {0, 0, 800, 600}}, {1, "Second", {0, 0, 800, 600}}};
    auto model = loaded();
    EXPECT_EQ(model->screens()[0].name, "First");
    EXPECT_EQ(model->screens()[1].name, "Display");
}

TEST_F(RecordPickerModelTest, WhichWindowsAreOffered)
{
    struct Case {
        const char* what;
        PickerWindow window;
        bool offered;
    };
    auto hidden = makeWindow(1, 400, 300, "Doc", "Editor");
    hidden.isOnScreen = false;
    auto floating = makeWindow(1, 400, 300, "Doc", "Editor");
    floating.layer = 3;
    auto ownerless = makeWindow(1, 400, 300, "Doc", "Editor");
    ownerless.owner.reset();
    auto untitled = makeWindow(1, 400, 300, "", "Editor");
    auto nameless = makeWindow(1, 400, 300, "", "");
    const Case cases[] = {
        {"exactly 120 x 80", makeWindow(1, 120, 80, "Doc", "Editor"), true},
        {"119.9 wide", makeWindow(1, 119.9, 80, "Doc", "Editor"), false},
        {"79.9 high", makeWindow(1, 120, 79.9, "Doc", "Editor"), false},
        {"hidden", hidden, false},
        {"above the normal layer", floating, false},
        {"no owner", ownerless, false},
        {"own bundle", makeWindow(1, 400, 300, "Picker", "Quorva", "app.quorva"), false},
        {"own process", makeWindow(1, 400, 300, "Library", "Q", "other", 4242), false},
        {"system furniture", makeWindow(1, 400, 300, "Dock", "Dock", "com.apple.dock"), false},
        {"desktop panel", makeWindow(1, 400, 300, "Panel", "Panel", "xfce4-panel"), false},
        {"untitled, named app", untitled, true},
        {"untitled, nameless app", nameless, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordPickerModel::shouldList(c.window, std::string("app.quorva"), 4242), c.offered) << c.what;
    // Without an own identity the bundle rule does not apply.
    EXPECT_TRUE(RecordPickerModel::shouldList(makeWindow(1, 400, 300, "Picker", "Quorva", "app.quorva"), std::nullopt));
}

TEST_F(RecordPickerModelTest, WindowsKeepTheSystemOrderAndTitles)
{
    source->content.displays = {{1, {0, 0, 1920, 1080}}};
    source->content.windows = {makeWindow(30, 800, 600, "Inbox", "Mail"), makeWindow(31, 50, 50, "Tiny", "Mail"),
                               makeWindow(32, 500, 400, "", "Terminal"), makeWindow(33, 640, 480, "Notes", "Editor")};
    auto model = loaded();
    ASSERT_EQ(model->windows().size(), 3u);
    EXPECT_EQ(model->windows()[0].id, 30u);
    EXPECT_EQ(model->windows()[1].title, "Terminal");
    EXPECT_EQ(model->windows()[1].app, "Terminal");
    EXPECT_EQ(model->windows()[2].title, "Notes");
}

TEST_F(RecordPickerModelTest, PicturesAreTakenInOrderAtDoubleDensity)
{
    source->content.displays = {{1, {0, 0, 1920, 1080}}};
    source->content.windows = {makeWindow(30, 1000, 500, "Wide", "App"), makeWindow(31, 300, 200, "Small", "App")};
    auto model = loaded();
    ASSERT_EQ(source->captures.size(), 3u);
    EXPECT_EQ(source->captures[0], std::make_pair(1u, QSize(640, 360)));
    EXPECT_EQ(source->captures[1], std::make_pair(30u, QSize(800, 400)));
    EXPECT_EQ(source->captures[2], std::make_pair(31u, QSize(600, 400)));
    EXPECT_TRUE(model->screens()[0].thumbnail.has_value());
    EXPECT_TRUE(model->windows()[1].thumbnail.has_value());
}

TEST_F(RecordPickerModelTest, ThumbnailSizes)
{
    EXPECT_EQ(RecordPickerModel::thumbnailPixelSize(1000, 500, 400), QSize(800, 400));
    EXPECT_EQ(RecordPickerModel::thumbnailPixelSize(300, 200, 400), QSize(600, 400));
    EXPECT_EQ(RecordPickerModel::thumbnailPixelSize(10000, 1, 320), QSize(640, 2));
    EXPECT_FALSE(RecordPickerModel::thumbnailPixelSize(0, 100, 400));
    EXPECT_FALSE(RecordPickerModel::thumbnailPixelSize(100, -1, 400));
}

TEST_F(RecordPickerModelTest, AFailedPictureDoesNotStopTheOthers)
{
    source->content.displays = {{1, {0, 0, 1920, 1080}}};
    source->content.windows = {makeWindow(30, 400, 300, "A", "App"), makeWindow(31, 400, 300, "B", "App")};
    source->failingCaptures = {1, 30};
    auto model = loaded();
    EXPECT_FALSE(model->screens()[0].thumbnail);
    EXPECT_FALSE(model->windows()[0].thumbnail);
    EXPECT_TRUE(model->windows()[1].thumbnail);
    // What can't be pictured is said so, for the card to show what stands in.
    EXPECT_TRUE(model->screens()[0].pictureUnavailable);
    EXPECT_TRUE(model->windows()[0].pictureUnavailable);
    EXPECT_FALSE(model->windows()[1].pictureUnavailable);
}

TEST_F(RecordPickerModelTest, RefusedListing)
{
    source->refuse = true;
    auto model = loaded();
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->loadError(), RecordPickerModel::listingError);
    EXPECT_TRUE(model->screens().empty());
    EXPECT_TRUE(model->windows().empty());
    EXPECT_TRUE(source->captures.empty());
}

TEST_F(RecordPickerModelTest, OwnApplicationsAreLeftOutOfDisplayPictures)
{
    source->content.displays = {{1, {0, 0, 1920, 1080}}};
    source->content.applications = {{"app.quorva", "Quorva", 77}, {"org.example.app", "Other", 5}};
    source->ownBundle = "app.quorva";
    std::vector<PickerApplication> excluded;
    struct Spy : FakePickerSource {
        std::vector<PickerApplication>* out;
        std::optional<QImage> captureDisplay(const PickerDisplay& d, const std::vector<PickerApplication>& ex, int w,
                                             int h) override
        {
            *out = ex;
            return FakePickerSource::captureDisplay(d, ex, w, h);
        }
    };
    auto spy = std::make_shared<Spy>();
    spy->content = source->content;
    spy->ownBundle = source->ownBundle;
    spy->out = &excluded;
    source = spy;
    loaded();
    ASSERT_EQ(excluded.size(), 1u);
    EXPECT_EQ(excluded[0].bundleID, "app.quorva");
}

TEST_F(RecordPickerModelTest, LoadRunsOnce)
{
    source->content.displays = {{1, {0, 0, 1920, 1080}}};
    auto model = loaded();
    const auto asked = source->captures.size();
    model->load();
    QCoreApplication::processEvents();
    EXPECT_EQ(source->captures.size(), asked);
}

// The pictures are taken with the picker's own work off Qt's global pool:
// each capture waits for its grabber's thread, which scales the picture as
// Qt does, handing pieces to that pool and waiting for them. On one
// processor the pool has one thread, and a capture held there left the
// scaling, and the picker with it, waiting for ever.
TEST_F(RecordPickerModelTest, PicturesAreTakenOffQtsPoolSoItsScalingRunsOnOneProcessor)
{
    test::OneThreadGlobalPool onOneProcessor;
    source->content.displays = {{1, {0, 0, 1920, 1080}}};
    source->content.windows = {makeWindow(30, 800, 600, "Inbox", "Mail")};
    std::atomic<int> starved{0};
    source->duringCapture = [&] {
        std::thread grabber([&] {
            if (!test::globalPoolPieceRan())
                ++starved;
        });
        grabber.join();
    };
    RecordPickerModel model(source); // its own executor
    model.load();
    ASSERT_TRUE(test::processEventsUntil([&] { return model.isFinished(); }));
    EXPECT_EQ(starved.load(), 0) << "a capture held Qt's pool while its scaling waited for it";
    ASSERT_EQ(model.screens().size(), 1u);
    EXPECT_TRUE(model.screens()[0].thumbnail.has_value());
    EXPECT_TRUE(model.windows()[0].thumbnail.has_value());
}

} // namespace
} // namespace quorva
