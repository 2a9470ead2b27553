#include "DocumentFixture.h"

#include "document/StepImage.h"

#include <QSignalSpy>

#include <functional>

namespace quorva {
namespace {

using test::RecordingFolder;

class FrameCachesTest : public test::GuiTest {};

TEST_F(FrameCachesTest, KeepsTheTwoFramesLoadedLast)
{
    RecordingFolder folder(4);
    const auto document = folder.open();
    for (const std::int64_t index : {1, 2, 1, 3})
        ASSERT_TRUE(document->frameImage(index));
    EXPECT_EQ(document->frameLoads(), 3); // 1, 2, hit 1, 3
    ASSERT_TRUE(document->frameImage(2));
    EXPECT_EQ(document->frameLoads(), 3); // 2 is still held
    ASSERT_TRUE(document->frameImage(1));
    EXPECT_EQ(document->frameLoads(), 4); // 1 was evicted first in, first out
    EXPECT_EQ(document->frameImage(0)->pixel(0, 0), qRgb(50, 100, 150));

    const int loads = document->frameLoads();
    EXPECT_FALSE(document->frameImage(-1));
    EXPECT_FALSE(document->frameImage(4));
    EXPECT_EQ(document->frameLoads(), loads);
}

TEST_F(FrameCachesTest, UnreadableFramesAreTriedAgain)
{
    RecordingFolder folder(2);
    test::writeText(folder.dir / folder.manifest.frames[1].file, "broken");
    const auto document = folder.open();
    EXPECT_FALSE(document->frameImage(1));
    EXPECT_FALSE(document->frameImage(1));
    EXPECT_EQ(document->frameLoads(), 2);
    test::writePicture(folder.dir / folder.manifest.frames[1].file, test::uniformPicture(40, 30, qRgb(9, 9, 9)));
    EXPECT_TRUE(document->frameImage(1));
}

TEST_F(FrameCachesTest, FramePathsStayInsideTheRecordingFolder)
{
    RecordingFolder folder(2);
    test::TempDir outside;
    test::writePicture(outside / "secret.png", test::uniformPicture(4, 4, qRgb(1, 1, 1)));
    folder.manifest.frames[0].file = (outside / "secret.png").string();
    folder.manifest.frames[1].file = "../" + outside.path().filename().string() + "/secret.png";
    Step upload = test::frameStep(0, 0);
    upload.imageFile = "../../etc/passwd";
    folder.guide.steps = {upload};
    const auto document = folder.open();
    EXPECT_FALSE(document->frameImage(0));
    EXPECT_FALSE(document->frameImage(1));
    EXPECT_FALSE(document->frameThumbnail(0));
    EXPECT_FALSE(document->imageURL(upload));
    EXPECT_EQ(document->imagePixelSize(upload), QSizeF(40, 30));
}

TEST_F(FrameCachesTest, ThumbnailsAreSmallAndKept)
{
    RecordingFolder folder(1, QSize(720, 360));
    const auto document = folder.open();
    const auto thumb = document->frameThumbnail(0);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(360, 180));
    std::filesystem::remove(folder.dir / folder.manifest.frames[0].file);
    EXPECT_TRUE(document->frameThumbnail(0));
    document->resetImageCaches();
    EXPECT_FALSE(document->frameThumbnail(0));
}

TEST_F(FrameCachesTest, PictureLocationAndSize)
{
    RecordingFolder folder(2, QSize(40, 30), false);
    Step frame = test::frameStep(1, 0);
    Step upload = test::frameStep(0, 0);
    upload.imageFile = "uploads/a.png";
    Step broken = test::frameStep(0, 0);
    broken.imageFile = "uploads/b.png";
    Step nowhere = test::frameStep(7, 0);
    const auto document = folder.open();

    EXPECT_EQ(document->imageURL(frame), folder.dir / folder.manifest.frames[1].file);
    EXPECT_EQ(document->imageURL(upload), folder.dir / "uploads/a.png");
    EXPECT_FALSE(document->imageURL(nowhere));
    // Recorded frames report the display size even without their file.
    EXPECT_EQ(document->imagePixelSize(frame), QSizeF(40, 30));

    test::writePicture(folder.dir / "uploads/a.png", test::uniformPicture(12, 34, qRgb(0, 0, 0)));
    EXPECT_EQ(document->imagePixelSize(upload), QSizeF(12, 34));
    // An unreadable upload falls back to the display size, and keeps it.
    EXPECT_EQ(document->imagePixelSize(broken), QSizeF(40, 30));
    test::writePicture(folder.dir / "uploads/b.png", test::uniformPicture(5, 5, qRgb(0, 0, 0)));
    EXPECT_EQ(document->imagePixelSize(broken), QSizeF(40, 30));
    // Sizes survive a cache reset without reading the file again.
    std::filesystem::remove(folder.dir / "uploads/a.png");
    document->resetImageCaches();
    EXPECT_EQ(document->imagePixelSize(upload), QSizeF(12, 34));
}

TEST_F(FrameCachesTest, PictureCacheLimits)
{
    const QImage picture = test::uniformPicture(10, 10, qRgb(1, 2, 3)); // 400 bytes
    PictureCache byCount(1'000'000, 3);
    for (int i = 0; i < 4; ++i)
        byCount.insert(std::to_string(i), picture);
    EXPECT_EQ(byCount.count(), 3u);
    EXPECT_FALSE(byCount.object("0"));

    PictureCache byCost(1000);
    byCost.insert("a", picture);
    byCost.insert("b", picture);
    ASSERT_TRUE(byCost.object("a")); // a is now the most recent
    byCost.insert("c", picture);
    EXPECT_TRUE(byCost.object("a"));
    EXPECT_FALSE(byCost.object("b"));
    EXPECT_EQ(byCost.totalCost(), 800);
    byCost.removeAllObjects();
    EXPECT_EQ(byCost.count(), 0u);
}

TEST_F(FrameCachesTest, RenderKeys)
{
    Step step = test::frameStep(0, 0);
    const std::string key = StepRenderCache::renderKey(step, 3, 640);
    EXPECT_EQ(key, step.id.toString() + "-" + std::to_string(step.renderHash()) + "-3-640");
    EXPECT_NE(StepRenderCache::renderKey(step, 3, 320), key);
    EXPECT_NE(StepRenderCache::renderKey(step, 4, 640), key);
    // Every change to what is drawn gives a new key; texts drawn beside the
    // picture (title, detail) keep it.
    struct Change {
        const char* name;
        std::function<void(Step&)> apply;
        bool drawn;
    };
    const std::vector<Change> changes = {
        {"user drawing", [](Step& s) { s.userAnnotations.push_back(UserAnnotation{}); }, true},
        {"frame", [](Step& s) { s.frameIndex += 1; }, true},
        {"callout", [](Step& s) { s.callout = "Click here"; }, true},
        {"callout hidden", [](Step& s) { s.showCallout = !s.showCallout; }, true},
        {"keys", [](Step& s) { s.keys.push_back("\u2318C"); }, true},
        {"zoom", [](Step& s) { s.zoom = 2.0; }, true},
        {"hidden areas shown", [](Step& s) { s.showRedactions = !s.showRedactions; }, true},
        {"drawings shown", [](Step& s) { s.showAnnotations = !s.showAnnotations; }, true},
        {"own picture", [](Step& s) { s.imageFile = "uploads/a.png"; }, true},
        {"title", [](Step& s) { s.title = "Titles are not drawn"; }, false},
        {"detail", [](Step& s) { s.detail = "Nor are details"; }, false},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        Step changed = step;
        change.apply(changed);
        EXPECT_EQ(StepRenderCache::renderKey(changed, 3, 640) != key, change.drawn);
    }
}

// Runs render jobs at once on the calling thread.
const StepImage::Executor kInline = [](std::function<void()> job) { job(); };

TEST_F(FrameCachesTest, StepImageRendersOnceAndServesFromTheCache)
{
    RecordingFolder folder(1, QSize(200, 100));
    Step step = test::frameStep(0, 0);
    folder.guide.steps = {step};
    const auto document = folder.open();
    StepRenderCache cache;

    StepImage first(document.get(), step, 1, 100, cache, kInline);
    QSignalSpy changed(&first, &StepImage::imageChanged);
    EXPECT_DOUBLE_EQ(first.placeholderAspectRatio(), 2.0);
    EXPECT_EQ(first.accessibilityLabel(), "Step 1 screenshot");
    first.load();
    EXPECT_FALSE(first.image()); // the result arrives on the main thread
    QCoreApplication::processEvents();
    ASSERT_TRUE(first.image());
    EXPECT_EQ(first.image()->size(), QSize(100, 50));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(cache.renders.count(), 1u);
    EXPECT_EQ(cache.sources.count(), 1u);

    // Same key: served at once without rendering.
    bool ran = false;
    StepImage second(document.get(), step, 1, 100, cache, [&](std::function<void()>) { ran = true; });
    second.load();
    EXPECT_FALSE(ran);
    ASSERT_TRUE(second.image());

    // A different width or number is a different picture.
    StepImage wider(document.get(), step, 1, 150, cache, [&](std::function<void()>) { ran = true; });
    wider.load();
    EXPECT_TRUE(ran);

    // An edit renders again; a new number too.
    ran = false;
    Step edited = step;
    edited.showAnnotations = false;
    second.update(edited, 1);
    EXPECT_TRUE(ran);
    ran = false;
    second.update(edited, 1);
    EXPECT_FALSE(ran);
    second.update(edited, 2);
    EXPECT_TRUE(ran);
}

TEST_F(FrameCachesTest, StepImageWithoutAPictureKeepsThePlaceholder)
{
    RecordingFolder folder(1, QSize(40, 30));
    Step step = test::frameStep(0, 0);
    step.imageFile = "uploads/gone.png";
    folder.guide.steps = {step};
    const auto document = folder.open();
    StepRenderCache cache;
    StepImage image(document.get(), step, 1, 100, cache, kInline);
    image.load();
    QCoreApplication::processEvents();
    EXPECT_FALSE(image.image());
    EXPECT_EQ(cache.renders.count(), 0u);
    // Once the picture is there, the next load finds it.
    test::writePicture(folder.dir / "uploads/gone.png", test::uniformPicture(40, 30, qRgb(0, 0, 0)));
    image.load();
    QCoreApplication::processEvents();
    EXPECT_TRUE(image.image());
}

TEST_F(FrameCachesTest, StepImageOnTheThreadPool)
{
    RecordingFolder folder(1, QSize(80, 60));
    Step step = test::frameStep(0, 0);
    folder.guide.steps = {step};
    const auto document = folder.open();
    StepRenderCache cache;
    StepImage image(document.get(), step, 1, 100, cache);
    QSignalSpy changed(&image, &StepImage::imageChanged);
    image.load();
    ASSERT_TRUE(changed.wait(10000));
    ASSERT_TRUE(image.image());
    EXPECT_EQ(image.image()->size(), QSize(80, 60));
}

} // namespace
} // namespace quorva
