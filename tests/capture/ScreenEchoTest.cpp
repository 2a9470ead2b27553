#include "capture/ScreenEcho.h"

#include <gtest/gtest.h>

#include <map>

namespace quorva {
namespace {

TimelineEvent echoTestKey(double time, const std::string& text)
{
    TimelineEvent key;
    key.kind = TimelineEvent::Kind::key;
    key.time = time;
    key.key = KeyInfo{};
    key.key->text = text;
    return key;
}

// One run typed at 1.0–1.2 s, Enter at 1.4 s; what each frame shows.
struct EchoCase {
    std::string name;
    std::vector<std::string> typed; // the run's keys as typed
    std::vector<std::pair<double, std::optional<std::vector<std::string>>>> frames; // none: unreadable
    bool kept;
    bool pastTheDeadline = false;
};

void PrintTo(const EchoCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScreenEcho : public ::testing::TestWithParam<EchoCase> {};

TEST_P(ScreenEcho, KeysAreKeptOnlyWhereTheScreenShowsThem)
{
    const EchoCase& c = GetParam();
    std::vector<TimelineEvent> events;
    TypingToConfirm run;
    run.firstKeyTime = 1.0;
    run.lastKeyTime = 1.2;
    run.nextInputTime = 1.4;
    for (std::size_t k = 0; k < c.typed.size(); ++k) {
        run.events.push_back(events.size());
        run.texts.push_back(c.typed[k]);
        events.push_back(echoTestKey(1.0 + 0.2 * double(k) / double(c.typed.size()), "••"));
    }
    std::vector<FrameRecord> frames;
    std::map<std::string, std::optional<std::vector<std::string>>> shown;
    for (const auto& [time, lines] : c.frames) {
        frames.push_back(FrameRecord{std::int64_t(frames.size()), time, FrameRecord::fileName(std::int64_t(frames.size()))});
        shown[frames.back().file] = lines;
    }
    std::map<std::string, int> reads; // by the frame read and the one compared
    const auto deadline = c.pastTheDeadline ? std::chrono::steady_clock::now() - std::chrono::seconds(1)
                                            : std::chrono::steady_clock::time_point::max();
    const auto result = keepTypingEchoedOnScreen(
        events, {run}, frames,
        [&](const FrameRecord& frame, const FrameRecord* compared) {
            ++reads[frame.file + " against " + (compared ? compared->file : "nothing")];
            return shown.at(frame.file);
        },
        deadline);

    EXPECT_EQ(result.kept, c.kept ? 1 : 0);
    EXPECT_EQ(result.hidden, c.kept ? 0 : 1);
    for (std::size_t k = 0; k < c.typed.size(); ++k)
        EXPECT_EQ(events[k].key->text, c.kept ? c.typed[k] : "••") << "key " << k;
    for (const auto& [file, count] : reads)
        EXPECT_EQ(count, 1) << file << " was read more than once";
    // The frame after the run is read where it differs from the one before.
    if (!reads.empty()) {
        EXPECT_TRUE(reads.count(FrameRecord::fileName(1) + " against " + FrameRecord::fileName(0))
                    || reads.count(FrameRecord::fileName(2) + " against " + FrameRecord::fileName(0)));
    }
    if (c.pastTheDeadline) {
        EXPECT_TRUE(reads.empty());
    }
}

using EchoLines = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenEcho,
    ::testing::Values(
        EchoCase{"commandEchoedAtThePrompt", {"echo ", "before"}, {{0.5, EchoLines{"$"}}, {1.5, EchoLines{"$ echo before", "before", "$"}}}, true},
        EchoCase{"echoReadWithOtherSpaces", {"echo ", "before"}, {{0.5, EchoLines{"$"}}, {1.3, EchoLines{"$ echobefore"}}}, true},
        // A command that clears the screen shows only until the next input.
        EchoCase{"echoShownOnlyBeforeTheNextInput", {"clear"}, {{0.5, EchoLines{"$"}}, {1.3, EchoLines{"$ clear"}}, {1.6, EchoLines{"$"}}}, true},
        // The prompt that does not echo shows nothing new.
        EchoCase{"passwordAtASilentPrompt", {"hunter2"}, {{0.5, EchoLines{"$ read -rs pw"}}, {1.5, EchoLines{"$ read -rs pw", ""}}}, false},
        EchoCase{"textShownBeforeTheRunAlready", {"hunter2"}, {{0.5, EchoLines{"$ echo hunter2", "hunter2"}}, {1.5, EchoLines{"$ echo hunter2", "hunter2", "$"}}}, false},
        EchoCase{"runTooShortToTell", {"ls"}, {{0.5, EchoLines{"$"}}, {1.5, EchoLines{"$ ls", "notes.txt"}}}, false},
        EchoCase{"frameAfterCannotBeRead", {"echo ", "before"}, {{0.5, EchoLines{"$"}}, {1.5, std::nullopt}}, false},
        EchoCase{"frameBeforeCannotBeRead", {"echo ", "before"}, {{0.5, std::nullopt}, {1.5, EchoLines{"$ echo before"}}}, false},
        EchoCase{"noFrameAfterTheRun", {"echo ", "before"}, {{0.5, EchoLines{"$"}}}, false},
        // With nothing sooner, the first frame that came after the run tells.
        EchoCase{"onlyALateFrame", {"echo ", "before"}, {{0.5, EchoLines{"$"}}, {6.0, EchoLines{"$ echo before"}}}, true},
        EchoCase{"noTimeLeftToRead", {"echo ", "before"}, {{0.5, EchoLines{"$"}}, {1.5, EchoLines{"$ echo before"}}}, false, true}),
    [](const ::testing::TestParamInfo<EchoCase>& info) { return info.param.name; });

// Runs are checked one by one: one shown, the next not; each frame read once.
TEST(ScreenEchoRuns, EachRunIsDecidedOnItsOwn)
{
    std::vector<TimelineEvent> events{echoTestKey(1.0, "•••••••••••"), echoTestKey(2.0, "•••••••")};
    const std::vector<TypingToConfirm> runs{TypingToConfirm{{0}, {"echo before"}, 1.0, 1.0, 1.5},
                                            TypingToConfirm{{1}, {"hunter2"}, 2.0, 2.0, 2.5}};
    const std::vector<FrameRecord> frames{{0, 0.5, "frames/000000.jpg"}, {1, 1.7, "frames/000001.jpg"},
                                          {2, 2.7, "frames/000002.jpg"}};
    const std::map<std::string, EchoLines> shown{{"frames/000000.jpg", {"$"}},
                                             {"frames/000001.jpg", {"$ echo before", "before", "$ read -s pw"}},
                                             {"frames/000002.jpg", {"$ echo before", "before", "$ read -s pw", "$"}}};
    std::vector<std::string> reads;
    const auto result =
        keepTypingEchoedOnScreen(events, runs, frames, [&](const FrameRecord& frame, const FrameRecord* compared) {
            reads.push_back(frame.file.substr(7, 6) + "/" + (compared ? compared->file.substr(7, 6) : "-"));
            return std::optional<EchoLines>(shown.at(frame.file));
        });
    EXPECT_EQ(result.kept, 1);
    EXPECT_EQ(result.hidden, 1);
    EXPECT_EQ(events[0].key->text, "echo before");
    EXPECT_EQ(events[1].key->text, "•••••••");
    // The second run's frame after shows no "hunter2": the frame before it is not read.
    EXPECT_EQ(reads, (std::vector<std::string>{"000001/000000", "000000/000001", "000002/000001"}));
}

} // namespace
} // namespace quorva
