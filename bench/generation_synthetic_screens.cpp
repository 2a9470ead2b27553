// The whole generation run (speech excluded) on a synthetic 5-minute
// recording at 8 frames a second with about 60 actions, and each of its
// stages, in milliseconds. Frame files are hard links to one rendered
// 1920x1080 picture per screen state (a new one half a second before each
// action), so text recognition reads a real and different screen for each
// state, as it would in a recording. Its screens hold little text (a few
// lines each): it measures the stages of the pipeline, not the wait of a user
// whose screens are full of text (bench/app_real_screens measures that).

#include "generation/ActionCleanup.h"
#include "generation/ActionCleanupPasses.h"
#include "generation/GuideGenerator.h"
#include "generation/GuideTitle.h"
#include "generation/HoverActions.h"
#include "generation/RecordingData.h"
#include "generation/SensitiveMasking.h"
#include "generation/StepBuilding.h"
#include "generation/StepDetection.h"
#include "model/AtomicFile.h"
#include "model/FrameFingerprint.h"
#include "model/SharedJsonCoders.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/resource.h>

namespace quorva {
namespace {

constexpr double kDuration = 300;
constexpr int kFramesPerSecond = 8;
constexpr int kFrames = static_cast<int>(kDuration) * kFramesPerSecond;
constexpr int kActions = 60;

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

struct Synthetic {
    std::filesystem::path folder;
    ~Synthetic() { std::filesystem::remove_all(folder); }
};

const std::filesystem::path& recordingFolder()
{
    static Synthetic data = [] {
        Synthetic s;
        s.folder = std::filesystem::temp_directory_path()
                   / ("quorva-synthetic-screens-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(s.folder / "frames");
        std::mt19937 random(7);

        static int argc = 1;
        static char name[] = "quorva_generation_bench";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            new QGuiApplication(argc, argv);
        }
        // One picture per screen state (a new state begins with the change
        // just after each action), so that steps show different screens as
        // in a real recording; frames within a state are hard links to its picture.
        const auto statePicture = [&](int state) {
            const auto file = s.folder / ("state-" + std::to_string(state) + ".jpg");
            QImage picture(1920, 1080, QImage::Format_ARGB32);
            picture.fill(Qt::white);
            QPainter painter(&picture);
            QFont font("DejaVu Sans");
            font.setPixelSize(15);
            painter.setFont(font);
            painter.setPen(Qt::black);
            const char* labels[] = {"File", "Edit", "View", "Insert", "Format", "Tools", "Window", "Help"};
            for (int i = 0; i < 8; ++i)
                painter.drawText(40 + 110 * i, 30, labels[i]);
            painter.fillRect(0, 60, 260, 1020, QColor(242, 244, 247));
            for (int i = 0; i < 12; ++i)
                painter.drawText(24, 100 + 36 * i, QString("Folder %1").arg((state + i) % 17 + 1));
            painter.drawText(860, 540 + state % 5 * 8, "Export as PDF");
            painter.drawText(860, 600, QString("Signed in as ann.lee@example.com (page %1)").arg(state + 1));
            painter.drawText(860, 660, "••••••••••");
            painter.drawText(320, 200 + state * 11 % 300, QString("Quarterly report, draft %1").arg(state + 1));
            painter.end();
            picture.save(QString::fromStdString(file.string()), "JPG", 90);
            return file;
        };
        std::vector<std::filesystem::path> states;
        for (int state = 0; state <= kActions; ++state)
            states.push_back(statePicture(state));

        const int width = fingerprint::kWidth;
        const int height = fingerprint::heightFor(1920, 1080);
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(width * height));
        for (auto& pixel : frame)
            pixel = static_cast<std::uint8_t>(random() % 256);
        std::vector<std::uint8_t> bytes;
        bytes.reserve(frame.size() * kFrames);

        RecordingManifest manifest;
        manifest.id = Uuid::random();
        manifest.createdAt = now();
        manifest.duration = kDuration;
        manifest.display = DisplayInfo{1, 1920, 1080, 1920, 1080};
        manifest.fingerprintWidth = width;
        manifest.fingerprintHeight = height;
        manifest.capabilities = CaptureCapabilities{true, true, false};

        std::vector<TimelineEvent> events;
        const double actionGap = kDuration / kActions;
        int state = 0;
        for (int f = 0; f < kFrames; ++f) {
            const double time = static_cast<double>(f) / kFramesPerSecond;
            frame[static_cast<std::size_t>(width + 3)] ^= 0xFF;
            if (f % static_cast<int>(actionGap * kFramesPerSecond) == 4) {
                ++state; // the screen changes just after each action
                const int x0 = static_cast<int>(random() % (width - 40));
                const int y0 = static_cast<int>(random() % (height - 20));
                for (int y = y0; y < y0 + 20; ++y)
                    for (int x = x0; x < x0 + 40; ++x)
                        frame[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(random() % 256);
            }
            bytes.insert(bytes.end(), frame.begin(), frame.end());
            manifest.frames.push_back(FrameRecord{f, time, FrameRecord::fileName(f)});
            std::filesystem::create_hard_link(states[static_cast<std::size_t>(state)],
                                              s.folder / FrameRecord::fileName(f));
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
        return s;
    }();
    return data.folder;
}

GenerationOptions options()
{
    GenerationOptions o;
    o.hideSignInDetails = true;
    return o;
}

struct Stages {
    RecordingData recording;
    std::vector<UserAction> actions;
    StepDetectionResult detection;
    std::vector<Step> steps;
};

const Stages& stages()
{
    static Stages s = [] {
        Stages st;
        st.recording = loadRecordingData(recordingFolder());
        st.actions = cleanUpActions(st.recording.events, ActionCleanupSettings::standard(), nullptr, kDuration);
        for (auto& hover : addHoverActions(st.recording.events, st.actions, {}, HoverSettings::standard()))
            st.actions.push_back(std::move(hover));
        sortActions(st.actions);
        st.actions = mergeScrolls(st.actions, 8.0, nullptr);
        st.detection = detectSteps(st.actions, st.recording.events, st.recording.fingerprints, st.recording.timeline,
                                   StepDetectionSettings::standard());
        st.steps = buildSteps(st.detection.steps, st.recording, {}, nullptr, true);
        return st;
    }();
    return s;
}

// CPU seconds of the whole process (every thread) so far.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// Also reports the run's time as a share of the synthetic recording's length. QUORVA_BENCH_GUIDE_COPY=<folder> keeps the guide and debug
// log written, to compare the guides of two builds.
void BM_WholeRun(benchmark::State& state)
{
    const auto& folder = recordingFolder();
    std::size_t steps = 0;
    double seconds = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        steps = buildGuideFromRecording(folder, nullptr, nullptr, options()).steps.size();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += processCpuSeconds() - cpuStart;
    }
    state.counters["process_cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["threads"] = QThread::idealThreadCount();
    state.counters["percent_of_length"] = 100 * seconds / static_cast<double>(state.iterations()) / kDuration;
    if (const char* copy = std::getenv("QUORVA_BENCH_GUIDE_COPY")) {
        std::filesystem::create_directories(copy);
        for (const char* name : {"guide.json", "pipeline-debug.json"})
            std::filesystem::copy_file(folder / name, std::filesystem::path(copy) / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
}

void BM_Load(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(loadRecordingData(recordingFolder()));
}

void BM_ActionsAndHovers(benchmark::State& state)
{
    const auto& s = stages();
    for (auto _ : state) {
        PipelineDebugLog log;
        auto actions = cleanUpActions(s.recording.events, ActionCleanupSettings::standard(), &log, kDuration);
        for (auto& hover : addHoverActions(s.recording.events, actions, {}, HoverSettings::standard()))
            actions.push_back(std::move(hover));
        sortActions(actions);
        benchmark::DoNotOptimize(mergeScrolls(actions, 8.0, &log));
    }
}

void BM_StepDetection(benchmark::State& state)
{
    const auto& s = stages();
    for (auto _ : state)
        benchmark::DoNotOptimize(detectSteps(s.actions, s.recording.events, s.recording.fingerprints,
                                             s.recording.timeline, StepDetectionSettings::standard()));
}

void BM_StepBuilding(benchmark::State& state)
{
    const auto& s = stages();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildSteps(s.detection.steps, s.recording, {}, nullptr, true));
    state.counters["steps"] = static_cast<double>(s.steps.size());
}

void BM_Masking(benchmark::State& state)
{
    const auto& s = stages();
    for (auto _ : state) {
        auto steps = s.steps;
        maskSensitiveFields(steps, s.detection.steps, s.recording, true, true);
        benchmark::DoNotOptimize(steps);
    }
    state.counters["threads"] = QThread::idealThreadCount();
}

void BM_TitleAndGoal(benchmark::State& state)
{
    const auto& s = stages();
    for (auto _ : state) {
        benchmark::DoNotOptimize(guideTitle(s.steps, now()));
        benchmark::DoNotOptimize(goalHint({}, 0.0, {"abcdef"}));
    }
}

BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActionsAndHovers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepDetection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepBuilding)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Masking)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TitleAndGoal)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorva

BENCHMARK_MAIN();
