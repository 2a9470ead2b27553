// Encoding and decoding a long guide, and listing a large library.
//   build/bench/model_bench

#include "model/Guide.h"
#include "model/RecordingManifest.h"
#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

using namespace quorva;
namespace fs = std::filesystem;

namespace {

Guide longGuide(int steps)
{
    Guide g;
    g.recordingID = Uuid::random();
    g.title = "A long guide";
    g.createdAt = g.updatedAt = now();
    for (int i = 0; i < steps; ++i) {
        Step s;
        s.kind = StepKind::click;
        s.title = "Click “Button " + std::to_string(i) + "”";
        s.detail = "Opens the next page of the form so you can fill in the details.";
        s.callout = "Button " + std::to_string(i);
        s.time = i * 1.5;
        s.frameIndex = i;
        Annotation a;
        a.kind = Annotation::Kind::click;
        a.point = NormalizedPoint{0.25, 0.5};
        a.targetRect = NormalizedRect{0.2, 0.45, 0.1, 0.1};
        for (int p = 0; p < 10; ++p)
            a.path.push_back({0.01 * p, 0.02 * p});
        s.annotations = {a};
        UserAnnotation u;
        u.kind = UserAnnotation::Kind::arrow;
        u.points = {{0.1, 0.1}, {0.2, 0.2}};
        u.lineWidth = 3;
        s.userAnnotations = {u};
        s.facts = StepFacts{"click", "Button", "button", {}, false, {}, {}, "App", "Page", "Page", {}, {}, {}, {}};
        g.steps.push_back(std::move(s));
    }
    return g;
}

void encodeGuide(benchmark::State& state)
{
    const Guide g = longGuide(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = sharedJSONEncoder().encode(g);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(encodeGuide)->Arg(300)->Unit(benchmark::kMillisecond);

void decodeGuide(benchmark::State& state)
{
    const std::string text = sharedJSONEncoder().encode(longGuide(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto g = sharedJSONDecoder().decode<Guide>(text);
        benchmark::DoNotOptimize(g);
    }
}
BENCHMARK(decodeGuide)->Arg(300)->Unit(benchmark::kMillisecond);

class Library {
public:
    explicit Library(int recordings)
    {
        std::string pattern = (fs::temp_directory_path() / "quorva-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        SessionStore store(root_);
        const Guide guide = longGuide(12);
        for (int i = 0; i < recordings; ++i) {
            RecordingManifest m;
            m.id = Uuid::random();
            m.createdAt = now() - std::chrono::seconds(i);
            m.duration = 60;
            m.display = {1, 1920, 1080, 1920, 1080};
            m.fingerprintHeight = 90;
            for (int f = 0; f < 40; ++f)
                m.frames.push_back({f, f * 0.5, FrameRecord::fileName(f)});
            const auto folder = store.makeFramesFolder(m.id);
            sharedJSONEncoder().write(m, folder / "manifest.json");
            Guide g = guide;
            g.recordingID = m.id;
            sharedJSONEncoder().write(g, folder / "guide.json");
        }
    }
    ~Library() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

void listSessions(benchmark::State& state)
{
    const Library library(static_cast<int>(state.range(0)));
    const SessionStore store(library.root());
    for (auto _ : state) {
        auto sessions = store.listSessions();
        if (sessions.size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(sessions);
    }
}
BENCHMARK(listSessions)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
