// Rendering one large step picture and writing the PDF of a 30-step guide,
// the two rendering figures of the performance table (goals: one 2880x1800
// step with highlights in at most 20 ms; the PDF of 30 steps in at most
// 0.5 s on 8 cores). Both are wall-clock times: the drawing runs on Qt's
// thread pool, so the CPU time of the calling thread says little.
#include "document/GuideDocument.h"
#include "document/PageWriters.h"
#include "document/RenderFonts.h"
#include "document/ScreenshotRenderer.h"
#include "model/SharedJsonCoders.h"
#include "model/UserDefaults.h"

#include <QGuiApplication>
#include <QImageWriter>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace quorva;

QImage gradientPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb(x * 255 / width, y * 255 / height, ((x / 40 + y / 40) % 2) * 200);
    }
    return image;
}

Step richStep()
{
    Step step;
    step.callout = "Click Save";
    step.keys = {"⌘", "S"};
    Annotation click;
    click.kind = Annotation::Kind::click;
    click.point = NormalizedPoint{0.4, 0.3};
    click.targetRect = NormalizedRect{0.35, 0.27, 0.1, 0.06};
    Annotation drag;
    drag.kind = Annotation::Kind::drag;
    drag.point = NormalizedPoint{0.6, 0.6};
    drag.endPoint = NormalizedPoint{0.8, 0.7};
    step.annotations = {click, drag};
    UserAnnotation arrow;
    arrow.kind = UserAnnotation::Kind::arrow;
    arrow.points = {{0.1, 0.1}, {0.3, 0.25}};
    arrow.lineWidth = 3;
    UserAnnotation box;
    box.kind = UserAnnotation::Kind::box;
    box.points = {{0.5, 0.5}, {0.7, 0.65}};
    box.lineWidth = 3;
    step.userAnnotations = {arrow, box};
    return step;
}

void BM_RenderLargeStep(benchmark::State& state)
{
    const QImage source = gradientPicture(2880, 1800);
    const Step step = richStep();
    for (auto _ : state) {
        auto picture = ScreenshotRenderer::render(step, 3, source, RenderStyle::standard(), 2880, true);
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_RenderLargeStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePdfOf30Steps(benchmark::State& state)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorva-pdf-bench";
    std::filesystem::create_directories(folder / "frames");
    RecordingManifest manifest;
    manifest.display.pixelWidth = 1440;
    manifest.display.pixelHeight = 900;
    manifest.duration = 30;
    Guide guide;
    guide.title = "Thirty steps";
    for (int i = 0; i < 30; ++i) {
        FrameRecord frame{i, static_cast<double>(i), FrameRecord::fileName(i)};
        QImageWriter(QString::fromStdString((folder / frame.file).string())).write(gradientPicture(1440, 900));
        manifest.frames.push_back(frame);
        Step step = richStep();
        step.frameIndex = i;
        step.title = "Step number " + std::to_string(i + 1);
        step.detail = "What happens when you do this.";
        guide.steps.push_back(step);
    }
    sharedJSONEncoder().write(manifest, folder / "manifest.json");
    sharedJSONEncoder().write(guide, folder / "guide.json");
    GuideDocument document(manifest.id, folder);
    UserDefaults defaults = UserDefaults::inMemory();
    for (auto _ : state)
        writeGuidePDF(document, folder / "guide.pdf", defaults);
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WritePdfOf30Steps)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    quorva::renderfonts::ensureLoaded();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
