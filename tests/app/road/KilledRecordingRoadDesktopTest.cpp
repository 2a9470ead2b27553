// A recording cut off: the real application records the entire screen
// (started with the recording shortcut, as a person does) while text is
// typed, and is killed (SIGKILL, as a crash or a power loss ends it) before
// anyone stops the recording. Nothing typed is on disk in clear. Started
// again, the application finds the recording, finishes it and lists it in
// its library as "Recovered recording", and says so.

#include "RoadSession.h"

#include "model/RecordingManifest.h"
#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"
#include "model/TimelineEvent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorva::test {
namespace {

constexpr const char* kTyped = "zebrapassphrase";

class KilledRecordingRoad : public RoadSession {
protected:
    std::string caseName() const override { return "killed-recording"; }
    Stop stopWay() const override { return Stop::shortcut; }
    int typingDelayMs() const override { return 60; }
    std::vector<const char*> programs() const override { return {}; }

    std::string everythingStoredIn(const fs::path& folder) const
    {
        std::string all;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(folder, error))
            if (entry.is_regular_file())
                all += readText(entry.path());
        return all;
    }

    std::optional<std::size_t> savedFrames(const fs::path& folder) const
    {
        try {
            return sharedJSONDecoder().read<RecordingManifest>(folder / RecordingFiles::progressManifest).frames.size();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
};

TEST_F(KilledRecordingRoad, ARecordingKilledMidwayIsInTheLibraryAfterTheNextStart)
{
    startQuorvaWithItsTray();
    startRecording(Pick::entireScreen, "");
    ASSERT_EQ(recordings().size(), 1u);
    const fs::path folder = recordings().front();
    type(kTyped);
    // What was recorded so far is saved within seconds, the typing among it.
    ASSERT_TRUE(waitFor([&] { auto n = savedFrames(folder); return n && *n >= 1; }, 60000))
        << "nothing of the recording was saved while recording";
    ASSERT_TRUE(waitFor(
        [&] {
            try {
                const auto events =
                    sharedJSONDecoder().read<std::vector<TimelineEvent>>(folder / RecordingFiles::events);
                return std::count_if(events.begin(), events.end(), [](const TimelineEvent& e) { return e.key.has_value(); })
                       >= 5;
            } catch (const std::exception&) {
                return false;
            }
        },
        60000))
        << "the typing was not saved while recording";
    screenshot("1-recording");

    quorva_->kill(); // SIGKILL: no handler runs
    ASSERT_TRUE(quorva_->waitForFinished(60000));
    EXPECT_FALSE(fs::exists(folder / RecordingFiles::manifest));
    EXPECT_EQ(everythingStoredIn(folder).find(kTyped), std::string::npos) << "typed text is on disk in clear";

    const fs::path status = fs::path(home_.path().toStdString()) / "status.json";
    QProcessEnvironment extra;
    extra.insert("QUORVA_STATUS_FILE", QString::fromStdString(status.string()));
    startQuorva(extra);
    ASSERT_TRUE(waitFor([&] { return fs::exists(status); }, 60000)) << "the restarted application wrote no status";
    const auto state = nlohmann::json::parse(readText(status));
    screenshot("2-after-restart");
    EXPECT_EQ(state["sessions"], 1) << state.dump();
    EXPECT_EQ(state["sessionTitles"], nlohmann::json::array({"Recovered recording"})) << state.dump();
    ASSERT_TRUE(state["alert"].is_object()) << state.dump();
    EXPECT_EQ(state["alert"]["title"], "Recovered recording");
    // The notice is on screen, in front of the library, as a person sees it.
    EXPECT_TRUE(waitForShowing(quorva("label", "Quorva ended while recording"), 60000)) << "no notice on screen";
    screenshot("3-notice");
    // Behind it, the library lists the recording as a person finds it.
    EXPECT_TRUE(waitForShowing(quorva("list item", "Recovered recording"), 60000))
        << "the library window doesn't list the recovered recording";
    EXPECT_TRUE(fs::exists(folder / RecordingFiles::manifest));
    EXPECT_TRUE(fs::exists(folder / RecordingFiles::recoveredMarker));
    const auto manifest = sharedJSONDecoder().read<RecordingManifest>(folder / RecordingFiles::manifest);
    EXPECT_GE(manifest.frames.size(), 1u);
    EXPECT_EQ(everythingStoredIn(folder).find(kTyped), std::string::npos) << "typed text is on disk in clear";
}

} // namespace
} // namespace quorva::test
