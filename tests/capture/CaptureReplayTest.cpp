// Recordings of real applications (GTK 3 and 4, Qt 5 and 6, Firefox and
// Chromium pages, terminals), kept once by the desktop tests as the
// evidence their tracker's stop read and the events it gave
// (QUORVA_KEEP_CAPTURE_EVIDENCE), replayed through the stop-time passes:
// each must give the very same events.json. No desktop needed.
//
// QUORVA_REPLAY_FIXTURES names another folder of such recordings to replay.

#include "capture/KeyPasses.h"
#include "model/AtomicFile.h"
#include "model/JsonCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace quorva::replaytest {
namespace {

namespace fs = std::filesystem;

fs::path fixtureRoot()
{
    if (const char* other = std::getenv("QUORVA_REPLAY_FIXTURES"); other && *other)
        return other;
    return QUORVA_CAPTURE_FIXTURES;
}

std::vector<std::string> fixtureNames()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fixtureRoot(), ec))
        if (entry.is_directory() && fs::exists(entry.path() / kCaptureEvidenceFile))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

CaptureEvidence evidenceOf(const std::string& name)
{
    return JsonCoder<CaptureEvidence>::decode(parseJsonText(readFile(fixtureRoot() / name / kCaptureEvidenceFile)), "");
}

std::string eventsText(const std::vector<TimelineEvent>& events)
{
    return writeJsonText(JsonCoder<std::vector<TimelineEvent>>::encode(events), true);
}

// The stop's passes in order, each to be left out in turn.
struct Pass {
    const char* name;
    std::function<SettledKeys(const CaptureEvidence&, SettledKeys)> run;
};

template <std::vector<TimelineEvent> (*pass)(const CaptureEvidence&, std::vector<TimelineEvent>)>
SettledKeys onEvents(const CaptureEvidence& evidence, SettledKeys keys)
{
    keys.events = pass(evidence, std::move(keys.events));
    return keys;
}

const std::vector<Pass>& passes()
{
    static const std::vector<Pass> all{
        {"preferReadsAtRest", onEvents<preferReadsAtRest>},
        {"preferControlsFocusedByPress", onEvents<preferControlsFocusedByPress>},
        {"resolveMenuClicks", onEvents<resolveMenuClicks>},
        {"nameButtonsAsPressed", onEvents<nameButtonsAsPressed>},
        {"markChangedControls", onEvents<markChangedControls>},
        {"resolveKeys", [](const CaptureEvidence& e, SettledKeys keys) { return resolveKeys(e, std::move(keys.events)); }},
        {"hideUnechoedTerminalTyping", hideUnechoedTerminalTyping},
        {"maskPrivateTyping", [](const CaptureEvidence&, SettledKeys keys) {
             maskPrivateTyping(keys.events);
             return keys;
         }},
    };
    return all;
}

// The events kept, the pass named left out (none: every pass).
std::vector<TimelineEvent> replayWithout(const CaptureEvidence& evidence, const std::string& leftOut)
{
    SettledKeys keys;
    keys.events = evidence.events;
    for (const Pass& pass : passes())
        if (pass.name != leftOut)
            keys = pass.run(evidence, std::move(keys));
    std::vector<TimelineEvent> kept;
    for (const std::size_t index : keptOwnAndForeignEvents(keys.events, evidence.ownBundleID, evidence.onlyBundleID))
        kept.push_back(keys.events[index]);
    return kept;
}

class CaptureReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(CaptureReplay, GivesTheEventsItsRecordingGave)
{
    const CaptureEvidence evidence = evidenceOf(GetParam());
    const std::string stored = readFile(fixtureRoot() / GetParam() / "events.json");
    const std::vector<TimelineEvent> replayed = resolveCapture(evidence).keptEvents();
    const std::string text = eventsText(replayed);
    if (text == stored)
        return;
    // Which event differs first, for the failure's message.
    const auto expected = JsonCoder<std::vector<TimelineEvent>>::decode(parseJsonText(stored), "");
    std::size_t first = 0;
    while (first < expected.size() && first < replayed.size() && expected[first] == replayed[first])
        ++first;
    ADD_FAILURE() << GetParam() << ": event " << first << " of " << expected.size() << " differs ("
                  << replayed.size() << " replayed)\nstored:   "
                  << (first < expected.size() ? eventsText({expected[first]}) : "none") << "\nreplayed: "
                  << (first < replayed.size() ? eventsText({replayed[first]}) : "none");
}

// The evidence reads back as it was written.
TEST_P(CaptureReplay, EvidenceReadsBackAsWritten)
{
    const std::string stored = readFile(fixtureRoot() / GetParam() / kCaptureEvidenceFile);
    EXPECT_EQ(writeJsonText(JsonCoder<CaptureEvidence>::encode(evidenceOf(GetParam())), true), stored);
}

INSTANTIATE_TEST_SUITE_P(Recordings, CaptureReplay, ::testing::ValuesIn(fixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CaptureReplay);

// Every pass decides something in at least one stored recording: left out,
// that recording's events differ.
TEST(CaptureReplayFixtures, EveryPassDecidesSomethingInARecording)
{
    const auto names = fixtureNames();
    ASSERT_FALSE(names.empty()) << "no recordings under " << fixtureRoot();
    std::vector<CaptureEvidence> recordings;
    for (const auto& name : names) {
        recordings.push_back(evidenceOf(name));
        // (The passes as run here are the stop's.)
        ASSERT_EQ(replayWithout(recordings.back(), ""), resolveCapture(recordings.back()).keptEvents()) << name;
    }
    for (const Pass& pass : passes()) {
        std::string where;
        for (std::size_t i = 0; i < recordings.size() && where.empty(); ++i)
            if (replayWithout(recordings[i], pass.name) != replayWithout(recordings[i], ""))
                where = names[i];
        EXPECT_FALSE(where.empty()) << pass.name << " decides nothing in any stored recording";
        if (!where.empty())
            std::cout << pass.name << ": " << where << "\n";
    }
}

} // namespace
} // namespace quorva::replaytest
