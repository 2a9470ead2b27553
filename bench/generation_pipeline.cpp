// Analysis stages of guide generation on a synthetic 5-minute recording at
// 8 frames a second with about 60 actions: loading, screen states, actions,
// step detection and text recognition, each reported in milliseconds.

#include "generation/ActionCleanup.h"
#include "generation/ActionCleanupPasses.h"
#include "generation/RecordingData.h"
#include "generation/ScreenState.h"
#include "generation/StepDetection.h"
#include "generation/TextRecognition.h"
#include "model/AtomicFile.h"
#include "model/FrameFingerprint.h"
#include "model/SharedJsonCoders.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace quorva {
namespace {

constexpr double kDuration = 300;
constexpr int kFramesPerSecond = 8;
constexpr int kFrames = static_cast<int>(kDuration) * kFramesPerSecond;
constexpr int kActions = 60;

struct Synthetic {
    std::filesystem::path folder;
    RecordingData recording;
    std::vector<UserAction> actions;
    QImage frame;

    ~Synthetic() { std::filesystem::remove_all(folder); }
};

TimelineEvent event(TimelineEvent::Kind kind, double time, double x, double y)
{
    TimelineEvent e;
    e.kind = kind;
    e.time = time;
    e.location = {x, y};
    return e;
}

TimelineEvent key(double time, KeyInfo::Kind kind, std::string text)
{
    TimelineEvent e = event(TimelineEvent::Kind::key, time, 0.5, 0.5);
    e.key = KeyInfo{kind, std::move(text), 0, false};
    return e;
}

Synthetic& synthetic()
{
    static Synthetic data = [] {
        Synthetic s;
        s.folder = std::filesystem::temp_directory_path()
                   / ("quorva-generation-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(s.folder);
        std::mt19937 random(7);

        const int width = fingerprint::kWidth;
        const int height = fingerprint::heightFor(1920, 1080);
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(width * height));
        for (auto& pixel : frame)
            pixel = static_cast<std::uint8_t>(random() % 256);
        std::vector<std::uint8_t> bytes;
        bytes.reserve(frame.size() * kFrames);

        RecordingManifest manifest;
        manifest.id = Uuid::random();
        manifest.duration = kDuration;
        manifest.display = DisplayInfo{1, 1920, 1080, 1920, 1080};
        manifest.fingerprintWidth = width;
        manifest.fingerprintHeight = height;
        manifest.capabilities = CaptureCapabilities{true, true, true};

        std::vector<TimelineEvent> events;
        const double actionGap = kDuration / kActions;
        for (int f = 0; f < kFrames; ++f) {
            const double time = static_cast<double>(f) / kFramesPerSecond;
            // A blinking caret on every frame, and a screen change after each action.
            frame[static_cast<std::size_t>(width + 3)] ^= 0xFF;
            if (f % static_cast<int>(actionGap * kFramesPerSecond) == 4) {
                const int x0 = static_cast<int>(random() % (width - 40));
                const int y0 = static_cast<int>(random() % (height - 20));
                for (int y = y0; y < y0 + 20; ++y)
                    for (int x = x0; x < x0 + 40; ++x)
                        frame[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(random() % 256);
            }
            bytes.insert(bytes.end(), frame.begin(), frame.end());
            manifest.frames.push_back(FrameRecord{f, time, FrameRecord::fileName(f)});
            if (f % 2 == 0)
                events.push_back(event(TimelineEvent::Kind::move, time, 0.3 + 0.0001 * f, 0.4));
        }
        for (int a = 0; a < kActions; ++a) {
            const double t = a * actionGap + 0.2;
            const double x = 0.1 + 0.013 * a;
            switch (a % 5) {
            case 0:
                events.push_back(event(TimelineEvent::Kind::down, t, x, 0.5));
                events.push_back(event(TimelineEvent::Kind::up, t + 0.05, x, 0.5));
                break;
            case 1:
                for (int k = 0; k < 6; ++k)
                    events.push_back(key(t + 0.15 * k, KeyInfo::Kind::text, std::string(1, char('a' + k))));
                events.push_back(key(t + 1.0, KeyInfo::Kind::special, "Enter"));
                break;
            case 2:
                for (int k = 0; k < 5; ++k) {
                    TimelineEvent tick = event(TimelineEvent::Kind::scroll, t + 0.1 * k, 0.5, 0.5);
                    tick.scrollDY = -12;
                    events.push_back(tick);
                }
                break;
            case 3: events.push_back(key(t, KeyInfo::Kind::shortcut, "⌘S")); break;
            case 4:
                events.push_back(event(TimelineEvent::Kind::down, t, x, 0.3));
                events.push_back(event(TimelineEvent::Kind::up, t + 0.6, x + 0.2, 0.3));
                break;
            }
        }

        sharedJSONEncoder().write(manifest, s.folder / "manifest.json");
        sharedJSONEncoder().write(events, s.folder / "events.json");
        writeFileAtomically(s.folder / "fingerprints.bin",
                            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

        s.recording = loadRecordingData(s.folder);
        s.actions = cleanUpActions(s.recording.events, ActionCleanupSettings::standard(), nullptr, kDuration);

        static int argc = 1;
        static char name[] = "quorva_generation_bench";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            new QGuiApplication(argc, argv);
        }
        s.frame = QImage(1920, 1080, QImage::Format_ARGB32);
        s.frame.fill(Qt::white);
        QPainter painter(&s.frame);
        QFont font("DejaVu Sans");
        font.setPixelSize(15);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const char* labels[] = {"File", "Edit", "View", "Insert", "Format", "Tools", "Window", "Help"};
        for (int i = 0; i < 8; ++i)
            painter.drawText(40 + 110 * i, 30, labels[i]);
        painter.drawText(860, 540, "Export as PDF");
        painter.drawText(860, 600, "Remember me on this computer for thirty days");
        return s;
    }();
    return data;
}

void BM_Loading(benchmark::State& state)
{
    const auto& s = synthetic();
    for (auto _ : state)
        benchmark::DoNotOptimize(loadRecordingData(s.folder));
}

void BM_ScreenStates(benchmark::State& state)
{
    const auto& s = synthetic();
    for (auto _ : state)
        benchmark::DoNotOptimize(screenStates(s.recording.fingerprints, s.recording.timeline, 0.004));
}

void BM_Actions(benchmark::State& state)
{
    const auto& s = synthetic();
    for (auto _ : state) {
        PipelineDebugLog log;
        auto actions = cleanUpActions(s.recording.events, ActionCleanupSettings::standard(), &log, kDuration);
        benchmark::DoNotOptimize(mergeScrolls(actions, 8.0, &log));
    }
    state.counters["actions"] = static_cast<double>(s.actions.size());
}

void BM_StepDetection(benchmark::State& state)
{
    const auto& s = synthetic();
    std::size_t steps = 0;
    for (auto _ : state) {
        auto result = detectSteps(s.actions, s.recording.events, s.recording.fingerprints, s.recording.timeline,
                                  StepDetectionSettings::standard());
        steps = result.steps.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["steps"] = static_cast<double>(steps);
}

void BM_TextRecognitionLabel(benchmark::State& state)
{
    const auto& s = synthetic();
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizeLabels(s.frame, 0.47, 0.49));
}

void BM_TextRecognitionRect(benchmark::State& state)
{
    const auto& s = synthetic();
    for (auto _ : state)
        benchmark::DoNotOptimize(textInRect(s.frame, NormalizedRect{0.44, 0.48, 0.1, 0.03}));
}

void BM_TextRecognitionWholeFrame(benchmark::State& state)
{
    const auto& s = synthetic();
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRecognizer::forThisThread()->recognize(s.frame));
}

BENCHMARK(BM_Loading)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenStates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Actions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepDetection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRecognitionLabel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRecognitionRect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRecognitionWholeFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorva

BENCHMARK_MAIN();
