#include "export/VideoFrameRenderer.h"
#include "export/VideoPlan.h"
#include "export/VideoWriterJob.h"

#include "ExportTestSupport.h"

#include <QPainter>

namespace fs = std::filesystem;

namespace quorva {
namespace {

using test::GuiTest;

RecordingData recordingWith(std::vector<FrameRecord> frames, double duration, DisplayInfo display,
                            std::vector<TimelineEvent> events = {})
{
    RecordingData data;
    data.directory = "/rec";
    data.manifest.frames = std::move(frames);
    data.manifest.duration = duration;
    data.manifest.display = display;
    data.events = std::move(events);
    return data;
}

DisplayInfo display(int w, int h)
{
    DisplayInfo d;
    d.pixelWidth = w;
    d.pixelHeight = h;
    return d;
}

TEST(VideoPlanTest, FramesSortedByTimeStartEndAndCount)
{
    const auto data = recordingWith({{0, 2.0, "frames/0.jpg"}, {1, -0.2, "frames/1.jpg"}, {2, 1.0, "frames/2.jpg"}},
                                    10.0, display(2880, 1800));
    const VideoPlan plan = VideoExporter::makePlan(Guide{}, data, VideoExportOptions{});
    ASSERT_EQ(plan.frames.size(), 3u);
    EXPECT_EQ(plan.frames[0].recordIndex, 1);
    EXPECT_EQ(plan.frames[2].recordIndex, 0);
    EXPECT_EQ(plan.start, 0.0);
    EXPECT_DOUBLE_EQ(plan.end, 9.7);
    EXPECT_EQ(plan.frameCount, 145);
    EXPECT_EQ(plan.width, 1440);
    EXPECT_EQ(plan.height, 900);
    EXPECT_EQ(plan.position(0), 2u) << "step frame indices go through the records";
    EXPECT_EQ(plan.position(2), 1u);
}

struct SizeCase {
    const char* name;
    int w, h;
    VideoExportOptions::Size size;
    std::optional<int> maxWidth;
    int ew, eh;
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class VideoPlanSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(VideoPlanSizeTest, OutputSizeIsEvenAndNeverEnlarged)
{
    const SizeCase& c = GetParam();
    VideoExportOptions options;
    options.size = c.size;
    options.maxWidth = c.maxWidth;
    const auto data = recordingWith({{0, 0, "f.jpg"}}, 3, display(c.w, c.h));
    const VideoPlan plan = VideoExporter::makePlan(Guide{}, data, options);
    EXPECT_EQ(plan.width, c.ew);
    EXPECT_EQ(plan.height, c.eh);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, VideoPlanSizeTest,
    ::testing::Values(SizeCase{"Retina900", 2880, 1800, VideoExportOptions::Size::standard, {}, 1440, 900},
                      SizeCase{"Large1080", 3024, 1964, VideoExportOptions::Size::large, {}, 1662, 1080},
                      SizeCase{"Small720", 1366, 768, VideoExportOptions::Size::small, {}, 1280, 720},
                      SizeCase{"Small720Wide", 3456, 2234, VideoExportOptions::Size::small, {}, 1114, 720},
                      SizeCase{"NotEnlarged", 1280, 800, VideoExportOptions::Size::large, {}, 1280, 800},
                      SizeCase{"GifWidth", 2880, 1800, VideoExportOptions::Size::standard, 640, 640, 400},
                      SizeCase{"Tiny", 1, 1, VideoExportOptions::Size::standard, {}, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoPlanTest, PointerSamplesAndStepsKept)
{
    auto event = [](TimelineEvent::Kind kind, double t, double x, double y) {
        TimelineEvent e;
        e.kind = kind;
        e.time = t;
        e.location = {x, y};
        return e;
    };
    using K = TimelineEvent::Kind;
    const auto data = recordingWith({{0, 0, "f.jpg"}}, 0.5, display(100, 100),
                                    {event(K::down, 2, 1.0, 1.0), event(K::move, 1, 0.5, 0.5),
                                     event(K::key, 1.5, 0.1, 0.1), event(K::hover, 1.6, 0.1, 0.1),
                                     event(K::up, 3, 1.01, 0.5)});
    Guide guide;
    guide.steps.resize(4);
    guide.steps[1].imageFile = "uploads/x.png";
    guide.steps[3].kind = StepKind::result;
    const VideoPlan plan = VideoExporter::makePlan(guide, data, VideoExportOptions{});
    EXPECT_EQ(plan.frameCount, 15) << "at least one second";
    ASSERT_EQ(plan.pointer.size(), 2u);
    EXPECT_EQ(plan.pointer[0].time, 1);
    EXPECT_EQ(plan.pointer[1].point.x, 1.0);
    ASSERT_EQ(plan.steps.size(), 2u);
    EXPECT_EQ(plan.steps[0].number, 1);
    EXPECT_EQ(plan.steps[1].number, 3);
    EXPECT_THROW(VideoExporter::makePlan(guide, recordingWith({}, 3, display(10, 10)), VideoExportOptions{}),
                 VideoExportError);
}

class VideoRendererTest : public GuiTest {};

VideoPlan smallPlan(const fs::path& dir, int frames, QSize source)
{
    VideoPlan plan;
    plan.fps = 10;
    plan.frameCount = frames * 10;
    plan.width = 200;
    plan.height = 100;
    plan.source = QSizeF(source);
    for (int i = 0; i < frames; ++i)
        plan.frames.push_back({double(i), dir / ("f" + std::to_string(i) + ".png"), std::int64_t(i)});
    return plan;
}

TEST_F(VideoRendererTest, PicturesAreLetterboxedNotStretched)
{
    test::TempDir dir;
    test::writePicture(dir / "f0.png", test::uniformPicture(100, 100, qRgb(250, 250, 250)));
    VideoFrameRenderer renderer(smallPlan(dir.path(), 1, QSize(100, 100)));
    const QImage out = renderer.render(0);
    EXPECT_EQ(out.pixel(10, 50), qRgb(0, 0, 0)) << "black bars at the sides";
    EXPECT_EQ(out.pixel(190, 50), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(100, 50), qRgb(250, 250, 250));
    EXPECT_EQ(renderer.fittedRect(QSizeF(100, 100)), QRectF(50, 0, 100, 100));
}

TEST_F(VideoRendererTest, PointerGlidesOnlyOverShortGaps)
{
    test::TempDir dir;
    VideoPlan plan = smallPlan(dir.path(), 1, QSize(200, 100));
    plan.pointer = {{1.0, {0.2, 0.2}}, {1.2, {0.4, 0.4}}, {2.0, {0.9, 0.9}}};
    VideoFrameRenderer renderer(plan);
    EXPECT_FALSE(renderer.pointerPosition(0.5));
    EXPECT_NEAR(renderer.pointerPosition(1.1)->x, 0.3, 1e-9);
    EXPECT_NEAR(renderer.pointerPosition(1.9)->x, 0.4, 1e-9) << "a 0.8 s gap jumps";
    EXPECT_NEAR(renderer.pointerPosition(5)->x, 0.9, 1e-9);
    EXPECT_EQ(renderer.frameIndex(-1), 0u);
}

// Steps name frames by their record index; with a merged shot the records
// are not in time order, so the index must be mapped, and every frame
// between two steps stays covered where either step hid something.
TEST_F(VideoRendererTest, HiddenAreasCoverInBetweenFramesThroughTheFrameRecords)
{
    test::TempDir dir;
    VideoPlan plan = smallPlan(dir.path(), 5, QSize(200, 100));
    // Record indices out of time order: positions 0..4 hold records 0,1,2,4,3.
    plan.frames[3].recordIndex = 4;
    plan.frames[4].recordIndex = 3;
    for (int i = 0; i < 5; ++i)
        test::writePicture(dir / ("f" + std::to_string(i) + ".png"),
                           test::uniformPicture(200, 100, qRgb(250, 250, 250)));
    Step first;
    first.frameIndex = 0;
    first.time = 0;
    UserAnnotation hide;
    hide.kind = UserAnnotation::Kind::redact;
    hide.fill = UserAnnotation::Fill::solid;
    hide.points = {{0.0, 0.0}, {0.5, 1.0}};
    first.userAnnotations = {hide};
    Step second;
    second.frameIndex = 4; // record 4 sits at position 3
    second.time = 3;
    UserAnnotation hideRight = hide;
    hideRight.points = {{0.5, 0.0}, {1.0, 1.0}};
    second.userAnnotations = {hideRight};
    plan.steps = {{1, first}, {2, second}};
    VideoFrameRenderer renderer(plan);
    for (double t : {0.0, 1.0, 2.0}) {
        const QImage out = renderer.render(t);
        EXPECT_NE(out.pixel(50, 50), qRgb(250, 250, 250)) << "left hidden at " << t;
        EXPECT_NE(out.pixel(150, 50), qRgb(250, 250, 250)) << "right hidden before its step at " << t;
    }
    const QImage after = renderer.render(3.0);
    EXPECT_NE(after.pixel(150, 50), qRgb(250, 250, 250));
    EXPECT_EQ(plan.position(second.frameIndex), 3u);
}

int markedPixels(const QImage& image, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != qRgb(250, 250, 250))
                ++n;
    return n;
}

TEST_F(VideoRendererTest, ClickMarksShowOnlyInTheirWindowAndOnlyWithHighlights)
{
    test::TempDir dir;
    VideoPlan plan = smallPlan(dir.path(), 1, QSize(200, 100));
    plan.width = 400;
    plan.height = 200;
    test::writePicture(dir / "f0.png", test::uniformPicture(200, 100, qRgb(250, 250, 250)));
    Step click;
    click.time = 5.0;
    click.showCallout = false;
    Annotation ring;
    ring.kind = Annotation::Kind::click;
    ring.point = NormalizedPoint{0.5, 0.5};
    click.annotations = {ring};
    Step next = click;
    next.time = 5.8;
    next.annotations.clear();
    plan.steps = {{1, click}, {2, next}};
    plan.includeHighlights = true;
    VideoFrameRenderer renderer(plan);
    const QRect around(160, 60, 80, 80);
    EXPECT_EQ(markedPixels(renderer.render(4.9), around), 0);
    EXPECT_GT(markedPixels(renderer.render(5.3), around), 50);
    EXPECT_EQ(markedPixels(renderer.render(5.9), around), 0) << "gone when the next step starts";
    plan.includeHighlights = false;
    VideoFrameRenderer plain(plan);
    EXPECT_EQ(markedPixels(plain.render(5.3), around), 0);
}

class VideoWriterTest : public GuiTest {};

TEST_F(VideoWriterTest, WritesHighProfileH264WithAacNarrationAndFastStart)
{
    test::TempDir dir;
    test::RecordingFolder folder(3, QSize(320, 200));
    test::writeToneWav(folder.dir / "audio.wav", 4.0);
    folder.manifest.duration = 3.3;
    folder.manifest.audioFile = "audio.wav";
    test::completeRecording(folder);
    const RecordingData recording = loadRecordingData(folder.dir.path());
    VideoExportOptions options;
    const VideoPlan plan = VideoExporter::makePlan(folder.guide, recording, options);
    ASSERT_EQ(plan.frameCount, 45);
    std::vector<double> progress;
    VideoWriterJob job(plan, dir / "out.mp4", options.size, folder.dir / "audio.wav", 0.0,
                       [&](double f) { progress.push_back(f); });
    job.run();
    const auto info = test::probe(dir / "out.mp4", {"-count_frames"});
    ASSERT_TRUE(info.contains("streams")) << "ffprobe could not read the file";
    bool video = false, audio = false;
    for (const auto& stream : info["streams"]) {
        if (stream["codec_type"] == "video") {
            video = true;
            EXPECT_EQ(stream["codec_name"], "h264");
            EXPECT_EQ(stream["profile"], "High");
            EXPECT_EQ(stream["width"], 320);
            EXPECT_EQ(stream["height"], 200);
            EXPECT_EQ(stream["nb_read_frames"], "45");
        } else if (stream["codec_type"] == "audio") {
            audio = true;
            EXPECT_EQ(stream["codec_name"], "aac");
            EXPECT_EQ(stream["sample_rate"], "44100");
            EXPECT_EQ(stream["channels"], 1);
        }
    }
    EXPECT_TRUE(video);
    EXPECT_TRUE(audio);
    EXPECT_TRUE(job.hasNarration());
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 3.0, 0.1);
    // The index (moov) comes before the media data (mdat).
    const std::string bytes = readFile(dir / "out.mp4");
    ASSERT_NE(bytes.find("moov"), std::string::npos);
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    // A decoded frame matches the renderer's picture for its time.
    VideoFrameRenderer renderer(plan);
    const QImage expected = renderer.render(20.0 / plan.fps + plan.start);
    const QImage decoded = test::decodeFrame(dir / "out.mp4", 20, dir.path());
    ASSERT_FALSE(decoded.isNull());
    EXPECT_LT(test::meanDifference(decoded.convertToFormat(QImage::Format_RGB32), expected), 6.0);
    EXPECT_EQ(progress.size(), 4u);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

struct OffsetCase {
    const char* name;
    double offset;
    double expectedAudio; // seconds of sound in a 3-second video from a 4-second tone
};

void PrintTo(const OffsetCase& c, std::ostream* out)
{
    *out << c.name;
}

class NarrationOffsetTest : public VideoWriterTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(NarrationOffsetTest, NarrationIsPlacedOnTheVideoTimeLineAndCutAtItsEnd)
{
    test::TempDir dir;
    test::RecordingFolder folder(3, QSize(64, 48));
    folder.manifest.duration = 3.3;
    test::completeRecording(folder);
    test::writeToneWav(dir / "tone.wav", 4.0);
    const RecordingData recording = loadRecordingData(folder.dir.path());
    const VideoPlan plan = VideoExporter::makePlan(folder.guide, recording, VideoExportOptions{});
    VideoWriterJob job(plan, dir / "o.mp4", VideoExportOptions::Size::standard, dir / "tone.wav", GetParam().offset,
                       nullptr);
    job.run();
    const auto info = test::probe(dir / "o.mp4", {"-select_streams", "a"});
    ASSERT_TRUE(info.contains("streams"));
    ASSERT_EQ(info["streams"].size(), 1u);
    const double duration = std::stod(info["streams"][0]["duration"].get<std::string>());
    EXPECT_NEAR(duration, GetParam().expectedAudio, 0.06);
}

INSTANTIATE_TEST_SUITE_P(Offsets, NarrationOffsetTest,
                         ::testing::Values(OffsetCase{"StartsWithTheVideo", 0.0, 3.0},
                                           OffsetCase{"FirstSecondsDropped", -1.5, 2.5},
                                           OffsetCase{"SilentLeadIn", 2.0, 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A narration that can't be used is no failure the user could mend: the
// video is written whole, without a sound track, and says it has none.
struct UnusableNarration {
    const char* name;
    std::function<void(const fs::path& file, const VideoPlan& plan)> write; // leaves nothing for a missing file
};

void PrintTo(const UnusableNarration& c, std::ostream* out)
{
    *out << c.name;
}

class UnusableNarrationTest : public VideoWriterTest, public ::testing::WithParamInterface<UnusableNarration> {};

TEST_P(UnusableNarrationTest, VideoIsWrittenWithoutSound)
{
    test::TempDir dir;
    test::RecordingFolder folder(2, QSize(64, 48));
    folder.manifest.duration = 2;
    test::completeRecording(folder);
    const RecordingData recording = loadRecordingData(folder.dir.path());
    const VideoPlan plan = VideoExporter::makePlan(folder.guide, recording, VideoExportOptions{});
    const fs::path narration = dir / "narration.wav";
    GetParam().write(narration, plan);
    VideoWriterJob job(plan, dir / "out.mp4", VideoExportOptions::Size::standard, narration, 0, nullptr);
    ASSERT_NO_THROW(job.run());
    EXPECT_FALSE(job.hasNarration());
    EXPECT_EQ(job.framesWritten(), plan.frameCount);
    const auto info = test::probe(dir / "out.mp4");
    ASSERT_TRUE(info.contains("streams"));
    ASSERT_EQ(info["streams"].size(), 1u) << "no sound track at all";
    EXPECT_EQ(info["streams"][0]["codec_type"], "video");
}

INSTANTIATE_TEST_SUITE_P(
    Narration, UnusableNarrationTest,
    ::testing::Values(
        UnusableNarration{"Missing", [](const fs::path&, const VideoPlan&) {}},
        UnusableNarration{"NotASoundFile",
                          [](const fs::path& file, const VideoPlan&) {
                              test::writeText(file, "RIFF not really a sound file");
                          }},
        UnusableNarration{"Empty", [](const fs::path& file, const VideoPlan&) { test::writeText(file, ""); }},
        UnusableNarration{"VideoWithoutSoundTrack",
                          [](const fs::path& file, const VideoPlan& plan) {
                              // A silent MP4 named as the narration: it opens, but holds no sound.
                              VideoWriterJob silent(plan, file, VideoExportOptions::Size::standard, std::nullopt, 0,
                                                    nullptr);
                              silent.run();
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoWriterTest, FailuresAreReportedNotShortened)
{
    test::TempDir dir;
    test::RecordingFolder folder(2, QSize(64, 48));
    folder.manifest.duration = 2;
    test::completeRecording(folder);
    const RecordingData recording = loadRecordingData(folder.dir.path());
    const VideoPlan plan = VideoExporter::makePlan(folder.guide, recording, VideoExportOptions{});
    // An output folder that does not exist.
    VideoWriterJob nowhere(plan, dir / "gone" / "b.mp4", VideoExportOptions::Size::standard, std::nullopt, 0,
                           nullptr);
    EXPECT_THROW(nowhere.run(), VideoExportError);
    // A disk that fills up: the writer's failure is reported, not a short file.
    if (fs::exists("/dev/full")) {
        VideoWriterJob full(plan, "/dev/full", VideoExportOptions::Size::standard, std::nullopt, 0, nullptr);
        EXPECT_THROW(full.run(), VideoExportError);
    }
    // A frame that cannot be drawn ends the video with a failure, never a
    // shorter file that claims success.
    VideoWriterJob broken(plan, dir / "d.mp4", VideoExportOptions::Size::standard, std::nullopt, 0, nullptr);
    broken.setFrameSource([](std::int64_t n, QImage& canvas) {
        if (n == 10)
            throw std::runtime_error("picture gone");
        canvas.fill(Qt::gray);
    });
    try {
        broken.run();
        FAIL();
    } catch (const VideoExportError& e) {
        EXPECT_NE(std::string(e.what()).find("a frame couldn't be drawn"), std::string::npos) << e.what();
    }
    // Cancel stops the encoding.
    std::atomic<bool> cancel{true};
    VideoWriterJob cancelled(plan, dir / "c.mp4", VideoExportOptions::Size::standard, std::nullopt, 0, nullptr,
                             &cancel);
    try {
        cancelled.run();
        FAIL();
    } catch (const VideoExportError& e) {
        EXPECT_EQ(e.kind(), VideoExportError::Kind::cancelled);
    }
}

} // namespace
} // namespace quorva
