// The guide editor: the time from opening a 30-step guide to its first step
// picture on screen, and one frame of dragging a drawing on a 2880x1800 step
// (the drag moves the draft and the stage redraws picture and canvas; the
// goal is under 16 ms a frame).
#include "annotations/AnnotationTools.h"
#include "document/GuideDocument.h"
#include "document/StepRenderCache.h"
#include "editor/AnnotationCanvasView.h"
#include "editor/GuideEditorBody.h"
#include "editor/StepPictureView.h"
#include "model/SharedJsonCoders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace quorva;

QImage gradientPicture(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x * 255 / width + seed * 40) % 256, y * 255 / height, ((x / 40 + y / 40) % 2) * 200);
    }
    return image;
}

// A recording folder of three 2880x1800 frames and a guide of `steps` steps.
struct Fixture {
    QTemporaryDir temp;
    std::filesystem::path dir;
    RecordingManifest manifest;

    explicit Fixture(int steps) : dir(temp.path().toStdString())
    {
        manifest.id = Uuid::random();
        manifest.duration = steps;
        manifest.display.pixelWidth = 2880;
        manifest.display.pixelHeight = 1800;
        for (int i = 0; i < 3; ++i) {
            FrameRecord frame;
            frame.index = i;
            frame.time = i;
            frame.file = "frames/" + std::to_string(i) + ".png";
            std::filesystem::create_directories(dir / "frames");
            QImageWriter(QString::fromStdString((dir / frame.file).string())).write(gradientPicture(2880, 1800, i));
            manifest.frames.push_back(frame);
        }
        Guide guide;
        guide.recordingID = manifest.id;
        guide.title = "Benchmark guide";
        for (int i = 0; i < steps; ++i) {
            Step step;
            step.title = "Step " + std::to_string(i + 1);
            step.callout = "Click Save";
            step.frameIndex = i % 3;
            step.time = i;
            Annotation click;
            click.kind = Annotation::Kind::click;
            click.point = NormalizedPoint{0.4, 0.3};
            click.targetRect = NormalizedRect{0.35, 0.27, 0.1, 0.06};
            step.annotations = {click};
            guide.steps.push_back(step);
        }
        sharedJSONEncoder().write(manifest, dir / "manifest.json");
        sharedJSONEncoder().write(guide, dir / "guide.json");
    }
};

void BM_OpenGuideToFirstPicture(benchmark::State& state)
{
    Fixture fixture(30);
    for (auto _ : state) {
        StepRenderCache::shared().removeAllObjects();
        QElapsedTimer timer;
        timer.start();
        GuideDocument document(fixture.manifest.id, fixture.dir);
        QMainWindow window;
        window.resize(1440, 900);
        auto* body = new GuideEditorBody(EditorHost{}, SessionSummary{}, &document, &window);
        window.setCentralWidget(body);
        window.show();
        auto* picture = body->findChild<StepPictureView*>("stepPicture");
        while (!picture->hasPicture())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        picture->grab(); // drawn once
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        window.hide();
    }
}
BENCHMARK(BM_OpenGuideToFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CanvasDragFrame(benchmark::State& state)
{
    Fixture fixture(1);
    GuideDocument document(fixture.manifest.id, fixture.dir);
    QMainWindow window;
    window.resize(1440, 900);
    auto* body = new GuideEditorBody(EditorHost{}, SessionSummary{}, &document, &window);
    window.setCentralWidget(body);
    window.show();
    auto* picture = body->findChild<StepPictureView*>("stepPicture");
    auto* canvas = body->findChild<AnnotationCanvasView*>("annotationCanvas");
    while (!picture->hasPicture())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    // A box on the step, pressed and dragged around with the Select tool.
    body->tools()->setTool(AnnotationTool::shapeTool(UserAnnotation::Kind::box));
    auto& controller = canvas->controller();
    const QPointF a(canvas->width() * 0.3, canvas->height() * 0.3);
    controller.dragChanged(a, a, false);
    controller.dragChanged(a, a + QPointF(120, 80), false);
    controller.dragEnded(a, a + QPointF(120, 80), false);
    const QPointF grab = a + QPointF(30, 1);
    int frame = 0;
    controller.dragChanged(grab, grab, false);
    for (auto _ : state) {
        ++frame;
        controller.dragChanged(grab, grab + QPointF(frame % 200, (frame * 3) % 120), false);
        benchmark::DoNotOptimize(picture->grab()); // picture and canvas drawn again
    }
    controller.dragEnded(grab, grab + QPointF(frame % 200, (frame * 3) % 120), false);
    state.counters["viewWidth"] = canvas->width();
}
BENCHMARK(BM_CanvasDragFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
