#include "capture/ScreenEcho.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    run.previousInputTime = 0.8; // no frame came since: nothing shown anew to ask for a secret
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
    // The log tells a run hidden for want of time from one the screen did not show.
    EXPECT_EQ(result.unread, c.pastTheDeadline ? 1 : 0);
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
    const std::vector<TypingToConfirm> runs{TypingToConfirm{{0}, {"echo before"}, 1.0, 1.0, 1.5, 0.8},
                                            TypingToConfirm{{1}, {"hunter2"}, 2.0, 2.0, 2.5, 1.5}};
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
    // The second run's frame after shows no "hunter2": the frame before it
    // is not read. What showed anew before it began (frame 1 against frame
    // 0, no prompt for a secret) was read for the first run already.
    EXPECT_EQ(reads, (std::vector<std::string>{"000001/000000", "000000/000001", "000002/000001"}));
}

// Lines typed after a prompt for a secret that the screen showed anew stay
// bullets up to their Enter, whatever the screen echoed; the lines around
// them are kept where echoed, also when the recogniser misread a few
// characters of them.
struct ScreenPromptCase {
    std::string name;
    std::vector<TypingToConfirm> runs;
    std::vector<std::pair<double, std::vector<std::string>>> frames;
    std::vector<std::string> stored; // each run's first key as stored
};

void PrintTo(const ScreenPromptCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScreenEchoPrompts : public ::testing::TestWithParam<ScreenPromptCase> {};

TEST_P(ScreenEchoPrompts, ALineThatAnswersAPromptForASecretStaysHidden)
{
    const ScreenPromptCase& c = GetParam();
    std::vector<TimelineEvent> events;
    std::vector<TypingToConfirm> runs = c.runs;
    for (auto& run : runs)
        for (std::size_t k = 0; k < run.texts.size(); ++k) {
            run.events.push_back(events.size());
            events.push_back(echoTestKey(run.firstKeyTime, "•"));
        }
    std::vector<FrameRecord> frames;
    std::map<std::string, std::vector<std::string>> shown;
    for (const auto& [time, lines] : c.frames) {
        frames.push_back(FrameRecord{std::int64_t(frames.size()), time, FrameRecord::fileName(std::int64_t(frames.size()))});
        shown[frames.back().file] = lines;
    }
    keepTypingEchoedOnScreen(events, runs, frames, [&](const FrameRecord& frame, const FrameRecord* compared) {
        // What changed between the two frames: the lines the later one has anew.
        std::vector<std::string> lines = shown.at(frame.file);
        if (compared) {
            const auto& other = shown.at(compared->file);
            std::erase_if(lines, [&](const std::string& line) { return std::find(other.begin(), other.end(), line) != other.end(); });
        }
        return std::optional<std::vector<std::string>>(lines);
    });
    std::vector<std::string> stored;
    for (const auto& run : runs)
        stored.push_back(events[run.events.front()].key->text);
    EXPECT_EQ(stored, c.stored);
}

TypingToConfirm line(double first, std::vector<std::string> texts, double previous, bool startsLine = true)
{
    TypingToConfirm run;
    run.texts = std::move(texts);
    run.firstKeyTime = first;
    run.lastKeyTime = first + 0.2;
    run.nextInputTime = first + 0.4;
    run.previousInputTime = previous;
    run.startsLine = startsLine;
    return run;
}

using Shown = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenEchoPrompts,
    ::testing::Values(
        // sudo asks; what was typed shows on the screen only as part of what ls listed.
        ScreenPromptCase{"sudoPromptShownAnew",
                   {line(1.0, {"sudo ls"}, -INFINITY), line(2.0, {"hunter2"}, 1.4), line(3.0, {"echo after"}, 2.4)},
                   {{0.5, Shown{"$"}},
                    {1.3, Shown{"$ sudo ls"}},
                    {1.7, Shown{"$ sudo ls", "[sudo] password for ann:"}},
                    {2.7, Shown{"$ sudo ls", "[sudo] password for ann:", "hunter2.txt", "$"}},
                    {3.3, Shown{"$ sudo ls", "[sudo] password for ann:", "hunter2.txt", "$ echo after"}}},
                   {"sudo ls", "•", "echo after"}},
        // An ssh-like prompt that echoes what is typed after it.
        ScreenPromptCase{"echoedAfterAPasswordPrompt",
                   {line(2.0, {"hunter2"}, -INFINITY)},
                   {{1.0, Shown{"Password:"}}, {2.5, Shown{"Password: hunter2"}}},
                   {"•"}},
        ScreenPromptCase{"ofAnSshLogin",
                   {line(2.0, {"hunter22"}, 1.4)},
                   {{1.0, Shown{"$ ssh ann@host"}}, {1.7, Shown{"$ ssh ann@host", "ann@host's password:"}},
                    {2.5, Shown{"$ ssh ann@host", "ann@host's password: hunter22"}}},
                   {"•"}},
        // The line goes on after Backspace: hidden up to its Enter; the next line is not.
        ScreenPromptCase{"theWholeLineUpToEnter",
                   {line(2.0, {"hunt"}, 1.4), line(2.6, {"er2"}, 2.5, false), line(4.0, {"echo after"}, 3.4)},
                   {{1.0, Shown{"$ su"}}, {1.7, Shown{"$ su", "Password:"}},
                    {2.9, Shown{"$ su", "Password:", "er2 hunter2"}},
                    {4.3, Shown{"$ su", "Password:", "er2 hunter2", "# echo after"}}},
                   {"•", "•", "echo after"}},
        // The cursor left sudo's prompt line as the password's Enter was
        // pressed: that line shows anew, above the shell's prompt.
        ScreenPromptCase{"thePromptTheCursorLeft",
                   {line(2.0, {"hunter2"}, 1.4), line(3.0, {"echo after"}, 2.4)},
                   {{1.0, Shown{"$ sudo ls"}},
                    {1.7, Shown{"$ sudo ls", "[sudo] password for ann: █"}},
                    {2.7, Shown{"$ sudo ls", "[sudo] password for ann:", "$"}},
                    {3.3, Shown{"$ sudo ls", "[sudo] password for ann:", "$ echo after"}}},
                   {"•", "echo after"}},
        // A prompt that was on the screen before the line's previous input tells nothing of this line.
        ScreenPromptCase{"anOldPromptStillShowing",
                   {line(3.0, {"echo after"}, 2.4)},
                   {{1.0, Shown{"[sudo] password for ann:"}}, {2.5, Shown{"[sudo] password for ann:", "$"}},
                    {3.3, Shown{"[sudo] password for ann:", "$ echo after"}}},
                   {"echo after"}},
        // The recogniser misread characters of a long command: still the command.
        ScreenPromptCase{"aCommandReadWithLettersAmiss",
                   {line(1.0, {"sudo -k; sudo ls /root"}, 0.8)},
                   {{0.5, Shown{"$"}}, {1.3, Shown{"$ sudo -k: sudo 1s /r0ot"}}},
                   {"sudo -k; sudo ls /root"}}),
    [](const ::testing::TestParamInfo<ScreenPromptCase>& info) { return info.param.name; });

} // namespace
} // namespace quorva
