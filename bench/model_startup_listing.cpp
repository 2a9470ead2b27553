// What start-up reads of the recordings before the first window: one quick
// listing of the sessions folder (SessionStore::list with the quick-read
// cap), over a store holding the slow recordings of the fault-injection run
// (a guide of 100,000 steps, a manifest of 150 MB, a manifest of a million
// frames) beside 50 ordinary ones. Goal: well under a second (the whole
// first window within one). The reading of the large files that follows
// off the main thread is measured too, for the record.

#include "model/AtomicFile.h"
#include "model/Guide.h"
#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>

namespace {

using namespace quorva;
namespace fs = std::filesystem;

std::string manifestText(const Uuid& id, std::size_t frames, std::size_t padding)
{
    std::string text = fmt::format(
        "{{\"audioStartOffset\":0,\"capabilities\":{{\"accessibility\":true,\"keyboard\":true,\"microphone\":false}},"
        "\"createdAt\":\"2026-01-05T10:00:00Z\",\"display\":{{\"displayID\":1,\"pixelHeight\":1080,\"pixelWidth\":1920,"
        "\"pointHeight\":1080,\"pointWidth\":1920}},\"duration\":{},\"fingerprintHeight\":90,\"fingerprintWidth\":160,"
        "\"formatVersion\":1,\"frames\":[",
        frames);
    const std::string pad(padding, 'x');
    for (std::size_t i = 0; i < frames; ++i)
        text += fmt::format("{}{{\"file\":\"frames\\/{:06d}.jpg\",\"index\":{},\"time\":{}{}}}", i ? "," : "", i, i,
                            i * 0.125, padding ? ",\"note\":\"" + pad + "\"" : "");
    text += fmt::format("],\"id\":\"{}\"}}", id.toString());
    return text;
}

Guide longGuide(const Uuid& recording, std::size_t steps)
{
    Guide guide;
    guide.recordingID = recording;
    guide.title = "Long";
    guide.createdAt = wholeSeconds(now());
    guide.updatedAt = guide.createdAt;
    for (std::size_t i = 0; i < steps; ++i) {
        Step step;
        step.title = "Click step " + std::to_string(i);
        step.detail = "Step detail number " + std::to_string(i);
        step.appName = "Files";
        step.time = double(i);
        guide.steps.push_back(std::move(step));
    }
    return guide;
}

struct SlowStore {
    SlowStore()
    {
        root = fs::temp_directory_path() / "quorva-startup-bench" / "Sessions";
        if (fs::exists(root / ".complete"))
            return;
        fs::remove_all(root.parent_path());
        SessionStore store(root);
        auto add = [&](std::size_t frames, std::size_t padding, std::optional<std::size_t> steps) {
            const Uuid id = Uuid::random();
            const fs::path folder = store.makeFramesFolder(id);
            writeFileAtomically(folder / RecordingFiles::manifest, manifestText(id, frames, padding));
            if (steps)
                sharedJSONEncoder().write(longGuide(id, *steps), folder / RecordingFiles::guide);
        };
        for (int i = 0; i < 50; ++i)
            add(200, 0, 12);
        add(3, 0, 100000);        // a guide of 100,000 steps
        add(400000, 300, 4);      // a manifest of about 150 MB
        add(1000000, 0, 4);       // a manifest of a million frames
        writeFileAtomically(root / ".complete", "");
    }
    fs::path root;
};

SlowStore& slowStore()
{
    static SlowStore store;
    return store;
}

void BM_StartUpListing(benchmark::State& state)
{
    const fs::path root = slowStore().root;
    std::size_t listed = 0, deferred = 0;
    for (auto _ : state) {
        const SessionStore store(root); // a new start: nothing remembered
        const auto listing = store.list(SessionStore::kQuickReadBytes);
        listed = listing.sessions.size();
        deferred = listing.deferred.size();
        benchmark::DoNotOptimize(listing);
    }
    state.counters["listed"] = double(listed);
    state.counters["deferred"] = double(deferred);
}
BENCHMARK(BM_StartUpListing)->Unit(benchmark::kMillisecond);

void BM_LargeFilesReadAfterwards(benchmark::State& state)
{
    const fs::path root = slowStore().root;
    for (auto _ : state) {
        const SessionStore store(root);
        const auto listing = store.list(SessionStore::kQuickReadBytes);
        store.summarize(listing.deferred);
        benchmark::DoNotOptimize(store.list(SessionStore::kQuickReadBytes));
    }
}
BENCHMARK(BM_LargeFilesReadAfterwards)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
