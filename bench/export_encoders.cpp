// Side by side, on the same recording and the same rendered frames: our MP4
// export against the ffmpeg command-line encoder at the same settings (x264
// High, same preset, bit rate and key-frame interval), and our GIF export of
// the recording against ffmpeg's palettegen/paletteuse. A timed tool run,
// not a test: it prints the times, the speed ratio and the file sizes.
//
// Usage: export_encoders [seconds-of-recording]   (default 12)

#include "export/GifExporter.h"
#include "export/VideoFrameRenderer.h"
#include "export/VideoPlan.h"
#include "export/VideoWriterJob.h"
#include "generation/RecordingData.h"
#include "model/SharedJsonCoders.h"
#include "export/ExportOutput.h"

#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;
using namespace quorva;

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A recording of a busy screen: one picture a second, each with moving
// panels and text-like stripes, and the pointer moving all the time.
RecordingData makeRecording(const fs::path& dir, int count)
{
    RecordingManifest manifest;
    manifest.id = Uuid::random();
    manifest.duration = count + 0.3;
    manifest.display.pixelWidth = 2880;
    manifest.display.pixelHeight = 1800;
    manifest.fingerprintWidth = 2;
    manifest.fingerprintHeight = 2;
    fs::create_directories(dir / "frames");
    for (int i = 0; i < count; ++i) {
        QImage image(2880, 1800, QImage::Format_RGB32);
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(235, 238, 242));
        p.fillRect(QRect(0, 0, 2880, 90), QColor(40, 44, 52));
        for (int row = 0; row < 40; ++row)
            p.fillRect(QRect(300 + (row * 37 + i * 53) % 400, 160 + row * 40, 900 + (row * 91) % 700, 14),
                       QColor(90 + row * 3, 100, 120));
        p.setBrush(QColor(30 + i * 11 % 200, 120, 200));
        p.drawRoundedRect(QRect(1700 + (i * 97) % 600, 300 + (i * 61) % 900, 700, 420), 30, 30);
        p.end();
        FrameRecord record;
        record.index = i;
        record.time = i;
        record.file = FrameRecord::fileName(i);
        QImageWriter writer(QString::fromStdString((dir / record.file).string()), "jpeg");
        writer.setQuality(90);
        writer.write(image);
        manifest.frames.push_back(record);
    }
    std::vector<TimelineEvent> events;
    for (int k = 0; k < count * 30; ++k) {
        TimelineEvent e;
        e.kind = TimelineEvent::Kind::move;
        e.time = k / 30.0;
        e.location = {0.5 + 0.4 * std::sin(k / 40.0), 0.5 + 0.4 * std::cos(k / 55.0)};
        events.push_back(e);
    }
    sharedJSONEncoder().write(manifest, dir / "manifest.json");
    sharedJSONEncoder().write(events, dir / "events.json");
    std::ofstream(dir / "fingerprints.bin", std::ios::binary) << std::string(4 * std::size_t(count), '\x10');
    return loadRecordingData(dir);
}

// Renders every frame of the plan once into a raw BGRA file for ffmpeg.
void writeRawFrames(const VideoPlan& plan, const fs::path& file)
{
    VideoFrameRenderer renderer(plan);
    std::ofstream out(file, std::ios::binary);
    QImage canvas(plan.width, plan.height, QImage::Format_RGB32);
    for (std::int64_t n = 0; n < plan.frameCount; ++n) {
        {
            QPainter painter(&canvas);
            renderer.draw(painter, double(n) / plan.fps + plan.start);
        }
        for (int y = 0; y < canvas.height(); ++y)
            out.write(reinterpret_cast<const char*>(canvas.constScanLine(y)), plan.width * 4);
    }
}

bool runFfmpeg(const QStringList& args)
{
    QProcess process;
    process.start("ffmpeg", args);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

QStringList rawInput(const VideoPlan& plan, const fs::path& raw)
{
    return {"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
            QString("%1x%2").arg(plan.width).arg(plan.height), "-r", QString::number(plan.fps), "-i",
            QString::fromStdString(raw.string())};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(2, std::atoi(argv[1])) : 12;
    PrivateWorkFolder work("quorva-bench-");
    const fs::path dir = work.path();
    std::printf("Recording: %d s of a 2880x1800 display\n", count);
    const RecordingData recording = makeRecording(dir / "rec", count);
    Guide guide;

    // --- MP4 -----------------------------------------------------------------
    VideoExportOptions options; // 900p, 15 fps
    const VideoPlan plan = VideoExporter::makePlan(guide, recording, options);
    writeRawFrames(plan, dir / "video.raw");
    auto start = std::chrono::steady_clock::now();
    VideoWriterJob job(plan, dir / "ours.mp4", options.size, std::nullopt, 0, nullptr);
    job.run();
    const double ours = seconds(start);
    start = std::chrono::steady_clock::now();
    QStringList args = rawInput(plan, dir / "video.raw");
    args << "-c:v" << "libx264" << "-preset" << VideoWriterJob::kPreset << "-profile:v" << "high" << "-b:v"
         << QString::number(VideoExportOptions::bitRate(options.size)) << "-g" << QString::number(plan.fps * 4)
         << "-pix_fmt" << "yuv420p" << "-movflags" << "+faststart"
         << QString::fromStdString((dir / "ffmpeg.mp4").string());
    if (!runFfmpeg(args))
        return 1;
    const double theirs = seconds(start);
    // Ours again on exactly the frames ffmpeg reads.
    const std::size_t frameBytes = std::size_t(plan.width) * std::size_t(plan.height) * 4;
    std::ifstream rawFile(dir / "video.raw", std::ios::binary);
    std::mutex rawMutex;
    start = std::chrono::steady_clock::now();
    VideoWriterJob same(plan, dir / "ours-raw.mp4", options.size, std::nullopt, 0, nullptr);
    same.setFrameSource([&](std::int64_t n, QImage& canvas) {
        std::lock_guard lock(rawMutex);
        rawFile.seekg(std::streamoff(std::size_t(n) * frameBytes));
        for (int y = 0; y < canvas.height(); ++y)
            rawFile.read(reinterpret_cast<char*>(canvas.scanLine(y)), plan.width * 4);
    });
    same.run();
    const double oursSame = seconds(start);
    std::printf("\nMP4 %dx%d, %lld frames\n", plan.width, plan.height, static_cast<long long>(plan.frameCount));
    std::printf("  ours (render + encode): %7.2f s  %8lld bytes\n", ours,
                static_cast<long long>(fs::file_size(dir / "ours.mp4")));
    std::printf("  ffmpeg (encode only):   %7.2f s  %8lld bytes\n", theirs,
                static_cast<long long>(fs::file_size(dir / "ffmpeg.mp4")));
    std::printf("  ours (same raw frames): %7.2f s  %8lld bytes\n", oursSame,
                static_cast<long long>(fs::file_size(dir / "ours-raw.mp4")));
    std::printf("  speed ours/ffmpeg on the same frames: %.2fx (goal >= 0.90x); end to end: %.2fx\n",
                theirs / oursSame, theirs / ours);

    // --- GIF -----------------------------------------------------------------
    GIFExportOptions gif;
    gif.style = GIFExportOptions::Style::recording;
    VideoExportOptions gifVideo;
    gifVideo.framesPerSecond = gif.framesPerSecond;
    gifVideo.maxWidth = gif.recordingWidth;
    const VideoPlan gifPlan = VideoExporter::makePlan(guide, recording, gifVideo);
    writeRawFrames(gifPlan, dir / "gif.raw");
    start = std::chrono::steady_clock::now();
    GIFExporter::exportRecording(guide, recording, dir / "ours.gif", gif, nullptr);
    const double oursGif = seconds(start);
    start = std::chrono::steady_clock::now();
    args = rawInput(gifPlan, dir / "gif.raw");
    args << "-filter_complex" << "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse" << "-loop" << "0"
         << QString::fromStdString((dir / "ffmpeg.gif").string());
    if (!runFfmpeg(args))
        return 1;
    const double theirsGif = seconds(start);
    const auto oursSize = fs::file_size(dir / "ours.gif");
    const auto theirSize = fs::file_size(dir / "ffmpeg.gif");
    std::printf("\nGIF %dx%d, %lld frames at %d fps\n", gifPlan.width, gifPlan.height,
                static_cast<long long>(gifPlan.frameCount), gifPlan.fps);
    std::printf("  ours (render x2 + per-frame palettes): %7.2f s  %9lld bytes\n", oursGif,
                static_cast<long long>(oursSize));
    std::printf("  ffmpeg palettegen/paletteuse:          %7.2f s  %9lld bytes\n", theirsGif,
                static_cast<long long>(theirSize));
    std::printf("  speed ours/ffmpeg: %.2fx (goal > 1), size ours/ffmpeg: %.2f (goal <= 1)\n", theirsGif / oursGif,
                double(oursSize) / double(theirSize));
    return 0;
}
