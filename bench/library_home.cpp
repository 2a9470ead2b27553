// The library window with 1,000 recordings, each with its own thumbnail:
// the time from making the home view to its first painted frame, and the
// time of one scrolled frame of the guide table once the thumbnails are in.
// Goals: first paint under 300 ms, every scroll frame under 16 ms.

#include "library/FakeLibraryHost.h"

#include "library/GuideTableView.h"
#include "library/GuideThumbnail.h"
#include "library/HomeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace quorva;
using namespace quorva::test;

namespace fs = std::filesystem;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "library_home";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// 1,000 recordings, each with a 640×400 first frame of its own on disk.
struct Library {
    Library()
    {
        root = fs::temp_directory_path() / "quorva-library-bench";
        fs::create_directories(root);
        for (int i = 0; i < 1000; ++i) {
            SessionSummary s = session(i + 1, 100000 - i * 60, "Guide number " + std::to_string(i + 1),
                                       std::vector<std::string>{"Files", "Mail", "Settings", "Calendar"}[i % 4], 3 + i % 9);
            s.directory = root / s.id.toString();
            s.thumbnailFile = "frame.jpg";
            const fs::path file = s.directory / *s.thumbnailFile;
            if (!fs::exists(file)) {
                fs::create_directories(s.directory);
                QImage picture(640, 400, QImage::Format_RGB32);
                picture.fill(QColor::fromHsv(i * 7 % 360, 160, 200));
                picture.save(QString::fromStdString(file.string()), "JPEG", 80);
            }
            host.list.push_back(std::move(s));
        }
    }
    fs::path root;
    FakeLibraryHost host;
};

Library& library()
{
    application();
    static Library* made = new Library;
    return *made;
}

void BM_FirstPaint(benchmark::State& state)
{
    Library& lib = library();
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        HomeView view(lib.host);
        view.resize(1280, 800);
        // What the first shown frame does: lay the rows out, then paint.
        view.table()->doItemsLayout();
        view.render(&frame);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        view.thumbnails().waitForDone();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_ScrollFrame(benchmark::State& state)
{
    Library& lib = library();
    HomeView view(lib.host);
    view.resize(1280, 800);
    view.table()->doItemsLayout();
    QWidget* viewport = view.table()->viewport();
    QImage frame(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    // Let every thumbnail decode first: scroll through once.
    QScrollBar* bar = view.table()->verticalScrollBar();
    for (int y = 0; y <= bar->maximum(); y += viewport->height()) {
        bar->setValue(y);
        viewport->render(&frame);
        view.thumbnails().waitForDone();
        QCoreApplication::processEvents();
    }
    int position = 0;
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        position = (position + 40) % std::max(1, bar->maximum());
        bar->setValue(position);
        viewport->render(&frame);
        const double seconds = timer.nsecsElapsed() / 1e9;
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["rows"] = double(view.table()->sessions().size());
    state.counters["scroll_range_px"] = bar->maximum();
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(500);

} // namespace

BENCHMARK_MAIN();
