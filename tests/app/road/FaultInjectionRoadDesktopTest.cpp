// Fault injection through the real application: it is killed (SIGKILL, as a
// crash or a power loss ends it) at a random moment while recording, while
// stopping and while generating a guide, round after round, and started
// again each time. After each start, the recording is in the library with
// every frame its folder holds; a recording that was being stopped gets its
// guide, a guide cut off is generated again; nothing with frames is thrown
// away. The rounds per phase come from
// QUORVA_FAULT_ROUNDS (1 by default; the full run takes 20 or more), the
// random moments from QUORVA_FAULT_SEED; a line of figures per phase is
// printed for the record.

#include "RoadSession.h"

#include "model/Guide.h"
#include "model/RecordingManifest.h"
#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <random>

namespace quorva::test {
namespace {

enum class Phase { recording, stopping, generating };

const char* phaseName(Phase phase)
{
    switch (phase) {
    case Phase::recording: return "recording";
    case Phase::stopping: return "stopping";
    case Phase::generating: return "generating";
    }
    return "?";
}

class FaultInjectionRoad : public RoadSession, public ::testing::WithParamInterface<Phase> {
protected:
    std::string caseName() const override { return std::string("fault-") + phaseName(GetParam()); }
    Stop stopWay() const override { return Stop::shortcut; }
    int typingDelayMs() const override { return 40; }
    std::vector<const char*> programs() const override { return {"xterm"}; }

    // A terminal to type into, so the screen changes while recording (the
    // recorder keeps a frame only when the screen changed).
    void startTerminal()
    {
        start("xterm", {"-geometry", "120x30+40+60", "-T", "Typing here"}, baseEnvironment(), "xterm.log");
        terminal_ = waitForTitle("^Typing here$", 60000);
        ASSERT_FALSE(terminal_.isEmpty()) << "no terminal";
    }
    void typeIntoTerminal(const QString& text)
    {
        xdotool({"windowactivate", "--sync", terminal_});
        type(text);
    }
    QString terminal_;

    static int rounds()
    {
        const char* text = std::getenv("QUORVA_FAULT_ROUNDS");
        return text ? std::max(1, std::atoi(text)) : 1;
    }

    // The frame pictures in a recording folder.
    static std::size_t framesOnDisk(const fs::path& folder)
    {
        std::size_t count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder / "frames", error)) {
            const std::string name = entry.path().filename().string();
            if (name.size() == 10 && name.ends_with(".jpg") && name.front() != '.')
                ++count;
        }
        return count;
    }

    // Kills the application and waits until it is gone.
    void killQuorva()
    {
        ::kill(static_cast<pid_t>(quorva_->processId()), SIGKILL);
        ASSERT_TRUE(quorva_->waitForFinished(30000));
    }

    // Starts the application again and waits until it has told what start-up found.
    nlohmann::json restart(int round)
    {
        const fs::path status = fs::path(home_.path().toStdString()) / ("status-" + std::to_string(round) + ".json");
        QProcessEnvironment extra;
        extra.insert("QUORVA_STATUS_FILE", QString::fromStdString(status.string()));
        extra.insert("QUORVA_STATUS_DELAY_MS", "1500");
        startQuorvaWithItsTray(extra);
        if (!waitFor([&] { return fs::exists(status); }, 90000))
            return {};
        return nlohmann::json::parse(readText(status));
    }
};

TEST_P(FaultInjectionRoad, KilledAtRandomMomentsNothingIsLost)
{
    const Phase phase = GetParam();
    const char* seedText = std::getenv("QUORVA_FAULT_SEED");
    std::mt19937 random(seedText ? static_cast<unsigned>(std::atoi(seedText)) : 55u + static_cast<unsigned>(phase));
    int kills = 0, listed = 0, recovered = 0, withGuide = 0, generatedAgain = 0, framesKept = 0, framesOnDiskAll = 0;
    int trashed = 0, finishedBeforeTheKill = 0, guidesWithSteps = 0;
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    startQuorvaWithItsTray();
    for (int round = 0; round < rounds(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        const auto before = recordings();
        startRecording(Pick::entireScreen, "");
        fs::path folder;
        for (const auto& candidate : recordings())
            if (std::find(before.begin(), before.end(), candidate) == before.end())
                folder = candidate;
        ASSERT_FALSE(folder.empty());
        typeIntoTerminal("echo round " + QString::number(round + 1) + " keys");
        switch (phase) {
        case Phase::recording:
            typeIntoTerminal(QString(" more keys").repeated(std::uniform_int_distribution<int>(0, 6)(random)));
            pause(std::uniform_int_distribution<int>(0, 2000)(random));
            break;
        case Phase::stopping:
            typeIntoTerminal(" and more");
            stopRecording("");
            pause(std::uniform_int_distribution<int>(0, 400)(random));
            break;
        case Phase::generating: {
            typeIntoTerminal(" and more");
            pause(500);
            stopRecording("");
            // From the moment the stop has written the recording, while its guide is made.
            waitFor([&] { return fs::exists(folder / RecordingFiles::manifest); }, 60000);
            pause(std::uniform_int_distribution<int>(0, 1500)(random));
            if (fs::exists(folder / RecordingFiles::guide) && !fs::exists(folder / RecordingFiles::generatingMarker))
                ++finishedBeforeTheKill;
            break;
        }
        }
        ASSERT_NO_FATAL_FAILURE(killQuorva());
        ++kills;
        const bool cutOffWhileGenerating = fs::exists(folder / RecordingFiles::generatingMarker);

        const nlohmann::json state = restart(round);
        ASSERT_FALSE(state.is_null()) << "the application told nothing after its start";
        if (!fs::exists(folder)) {
            ++trashed;
            ADD_FAILURE() << "the recording's folder is gone: " << folder;
            continue;
        }
        // Listed, once the recovery off the main thread is done.
        const bool found = waitFor([&] { return fs::exists(folder / RecordingFiles::manifest); }, 60000);
        EXPECT_TRUE(found) << "the recording was not finished: " << folder;
        if (!found)
            continue;
        ++listed;
        recovered += fs::exists(folder / RecordingFiles::recoveredMarker);
        const auto manifest = sharedJSONDecoder().read<RecordingManifest>(folder / RecordingFiles::manifest);
        const std::size_t onDisk = framesOnDisk(folder);
        framesOnDiskAll += static_cast<int>(onDisk);
        framesKept += static_cast<int>(manifest.frames.size());
        EXPECT_EQ(manifest.frames.size(), onDisk) << "frames on disk that the recording doesn't hold";
        if (phase != Phase::recording) {
            // The person had stopped the recording: its guide is made at this
            // start, whether the kill came before its files were written (a
            // recovered recording) or during its generation.
            const bool guide = waitFor([&] { return fs::exists(folder / RecordingFiles::guide)
                                                    && !fs::exists(folder / RecordingFiles::generatingMarker); },
                                       180000);
            EXPECT_TRUE(guide) << "the guide of a stopped recording was not made at the next start";
            generatedAgain += guide && cutOffWhileGenerating;
        }
        if (fs::exists(folder / RecordingFiles::guide)) {
            ++withGuide;
            // The keys typed in the terminal give a step, unless they were lost.
            guidesWithSteps += !sharedJSONDecoder().read<Guide>(folder / RecordingFiles::guide).steps.empty();
        }
        screenshot("round-" + std::to_string(round + 1));
    }
    std::printf("fault injection while %s: %d kills; %d recordings listed after the restart (%d recovered, %d with "
                "a guide, %d of them with steps, %d generated again, %d guides finished before the kill); %d of %d "
                "frames on disk kept; %d folders lost\n",
                phaseName(phase), kills, listed, recovered, withGuide, guidesWithSteps, generatedAgain,
                finishedBeforeTheKill, framesKept, framesOnDiskAll, trashed);
}

INSTANTIATE_TEST_SUITE_P(Phases, FaultInjectionRoad,
                         ::testing::Values(Phase::recording, Phase::stopping, Phase::generating),
                         [](const ::testing::TestParamInfo<Phase>& info) { return std::string(phaseName(info.param)); });

} // namespace
} // namespace quorva::test
