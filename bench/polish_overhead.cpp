// The polisher's own cost per step (prompt building, reply scanning, checks)
// with an engine that answers instantly, so that later the model's time is
// what dominates a run.

#include "polish/ScriptedEngine.h"
#include "model/Logger.h"
#include "polish/PolishCheck.h"
#include "polish/ReplyCollector.h"
#include "polish/StepPolisher.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace quorva;

const char* const kTargets[] = {"Save", "Export", "Print", "Share", "Copy", "Delete", "Rename", "Archive", "Upload",
                                "Download"};

StepPolisher::Request guide(int count)
{
    StepPolisher::Request r;
    for (int n = 1; n <= count; ++n) {
        StepPolisher::Job j;
        j.id = Uuid::random();
        j.number = n;
        j.facts.action = "click";
        j.facts.target = kTargets[(n - 1) % 10];
        j.facts.app = "Notes";
        j.facts.pageAfter = "Documents - Notes";
        j.draftTitle = "Click \u201C" + *j.facts.target + "\u201D";
        j.narration = "now I click " + *j.facts.target + " in the toolbar to keep my notes";
        r.jobs.push_back(j);
        r.allTitles.push_back(j.draftTitle);
        r.allFacts.push_back(j.facts);
    }
    return r;
}

std::string reply(const std::vector<std::int64_t>& ids)
{
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (auto id : ids) {
        const std::string t = kTargets[(id - 1) % 10];
        steps.push_back({{"id", id}, {"title", "Click " + t}, {"description", "Press the " + t + " control in the toolbar."}});
    }
    return nlohmann::ordered_json{{"steps", steps}}.dump();
}

void WholeRunPerStep(benchmark::State& state)
{
    Logger::setStderrEnabled(false);
    const int count = static_cast<int>(state.range(0));
    const auto request = guide(count);
    test::ScriptedEngine engine;
    engine.pieceSize = 4; // about one token per piece
    engine.responder = [](const GenerationRequest& call) {
        const auto json = nlohmann::json::parse(call.prompt.substr(call.prompt.find('\n') + 1));
        std::vector<std::int64_t> ids;
        for (const auto& s : json["steps"])
            ids.push_back(s["id"].get<std::int64_t>());
        return reply(ids);
    };
    std::size_t events = 0;
    for (auto _ : state) {
        engine.requests.clear();
        engine.streamed.clear();
        StepPolisher::polish(request, "/m", engine, [&](const StepPolisher::Event&) { ++events; });
    }
    benchmark::DoNotOptimize(events);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(WholeRunPerStep)->Arg(10)->Arg(25);

void ChunkPrompt(benchmark::State& state)
{
    const auto request = guide(10);
    for (auto _ : state)
        benchmark::DoNotOptimize(StepPolisher::buildChunkPrompt(request.jobs, request, false));
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(ChunkPrompt);

void ReplyScanning(benchmark::State& state)
{
    std::vector<std::int64_t> ids{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const auto pieces = test::splitIntoPieces(reply(ids), 4);
    for (auto _ : state) {
        ReplyCollector collector({ids.begin(), ids.end()}, false);
        for (const auto& p : pieces)
            benchmark::DoNotOptimize(collector.feed(p));
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(ReplyScanning);

void StepCheck(benchmark::State& state)
{
    PolishCheck::Input input;
    input.facts.action = "click";
    input.facts.target = "Export";
    input.facts.app = "Notes";
    input.draftTitle = "Click \u201CExport\u201D";
    input.narration = "export the notes so I can send them";
    input.otherTargets = {"Save", "Monthly report", "report.pdf"};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            PolishCheck::check("Click Export", "Press Export in the toolbar to send your notes.", input));
}
BENCHMARK(StepCheck);

} // namespace

BENCHMARK_MAIN();
