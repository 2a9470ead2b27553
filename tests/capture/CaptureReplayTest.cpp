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

// What the passes give, the pass named left out (none: every pass): the
// events kept, and the keys offered for the screen check.
struct Replayed {
    std::vector<TimelineEvent> events;
    std::vector<std::vector<std::size_t>> runs;

    friend bool operator==(const Replayed&, const Replayed&) = default;
};

Replayed replayWithout(const CaptureEvidence& evidence, const std::string& leftOut)
{
    SettledKeys keys;
    keys.events = evidence.events;
    for (const Pass& pass : passes())
        if (pass.name != leftOut)
            keys = pass.run(evidence, std::move(keys));
    Replayed replayed;
    const auto kept = keptOwnAndForeignEvents(keys.events, evidence.ownBundleID, evidence.onlyBundleID);
    for (const std::size_t index : kept)
        replayed.events.push_back(keys.events[index]);
    for (const auto& run : runsToConfirm(keys.events, keys.unconfirmed, kept))
        replayed.runs.push_back(run.events);
    return replayed;
}

// The evidence with a stand-in letter for each key its recording hid: the
// passes that hide keys decide on it again (as the tracker's own probe for
// the screen check does), so what each hides shows.
CaptureEvidence withStandIns(CaptureEvidence evidence)
{
    for (auto& event : evidence.events)
        if (event.key && event.key->kind == KeyInfo::Kind::text && event.key->text.starts_with("•"))
            event.key->text = "x";
    return evidence;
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


// No stored recording holds what the desktop tests type as secrets: not the
// whole of one, nor any three characters of those made of unlikely ones.
TEST_P(CaptureReplay, HoldsNoTypedSecret)
{
    const std::vector<std::string> whole{"hunter2secret", "zebrapassphrase"};
    const std::vector<std::string> pieces{"Kp4%vR2m", "Kv#8!pQ&3", "Wq&5#zT!", "Zq7wX9vK", "Zq7#wX9v", "Zq%7"};
    for (const char* file : {kCaptureEvidenceFile, "events.json"}) {
        const std::string text = readFile(fixtureRoot() / GetParam() / file);
        for (const auto& secret : whole)
            EXPECT_EQ(text.find(secret), std::string::npos) << file << " holds " << secret;
        for (const auto& secret : pieces)
            for (std::size_t at = 0; at + 3 <= secret.size(); ++at)
                EXPECT_EQ(text.find(secret.substr(at, 3)), std::string::npos) << file << " holds a piece of " << secret;
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, CaptureReplay, ::testing::ValuesIn(fixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CaptureReplay);

// Every pass decides something in at least one stored recording: left out,
// that recording's events (or the keys it offers for the screen check)
// differ.
TEST(CaptureReplayFixtures, EveryPassDecidesSomethingInARecording)
{
    const auto names = fixtureNames();
    ASSERT_FALSE(names.empty()) << "no recordings under " << fixtureRoot();
    std::vector<CaptureEvidence> recordings;
    for (const auto& name : names) {
        const CaptureEvidence evidence = evidenceOf(name);
        // (The passes as run here are the stop's.)
        ASSERT_EQ(replayWithout(evidence, "").events, resolveCapture(evidence).keptEvents()) << name;
        recordings.push_back(withStandIns(evidence));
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
