#include "AppFakes.h"

#include "document/GuideDocument.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorva::test {
namespace {

class NewShot : public ::testing::Test {
protected:
    // A target recording of 120 frames lasting 30 seconds with a guide of
    // one step and a trailing result step, open in the editor.
    void SetUp() override
    {
        writeRecording(h.store, target, false, 120, 30.0);
        Step result = draftStep("Result", 119);
        result.kind = StepKind::result;
        sharedJSONEncoder().write(makeGuide(target, {draftStep("First", 0), result}),
                                  h.store.folderFor(target) / RecordingFiles::guide);
        app = h.make();
        app->openGuide(target);
    }
    void recordShot()
    {
        app->captureNewShot(target);
        ASSERT_EQ(app->captureTarget(), target);
        ASSERT_TRUE(h.picker.showing);
        EXPECT_TRUE(h.picker.lastAttach);
        h.picker.pick(RecordTarget::display(1));
        h.runtime.drain();
        app->toggleRecording(false);
        h.runtime.drain();
    }
    Guide stored() { return sharedJSONDecoder().read<Guide>(h.store.folderFor(target) / RecordingFiles::guide); }

    TempDir dir;
    AppHarness h{dir.path()};
    Uuid target = Uuid::random();
    std::unique_ptr<AppState> app;
};

TEST_F(NewShot, StepsAreShiftedAppendedBeforeResultsAndPolished)
{
    recordShot();
    const Uuid shot = h.recording.script.stopped.at(0);
    EXPECT_FALSE(app->alert()) << app->alert()->title << ": " << app->alert()->message;
    EXPECT_FALSE(std::filesystem::exists(h.store.folderFor(shot)));
    EXPECT_FALSE(app->captureStatus());
    EXPECT_FALSE(app->captureTarget());
    ASSERT_NE(app->document(), nullptr);
    const auto& steps = app->document()->guide().steps;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].title, "First");
    EXPECT_EQ(steps[3].kind, StepKind::result);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(steps[i].frameIndex, 120 + (i - 1));
        EXPECT_DOUBLE_EQ(steps[i].time, 30.5 + 0.5 * (i - 1));
        EXPECT_EQ(steps[i].source, StepSource::capture());
    }
    EXPECT_FALSE(steps[1].beforeFrameIndex);
    EXPECT_EQ(steps[2].beforeFrameIndex, 120);
    EXPECT_EQ(stored().steps.size(), 4u);
    ASSERT_EQ(h.polish.runs.size(), 1u);
    EXPECT_EQ(app->sessions().size(), 1u);
}

// The user keeps editing while the shot is merged; the merged guide replaces
// the open one without losing those last edits, before any autosave ran.
TEST_F(NewShot, EditsMadeWhileMergingAreKept)
{
    h.merging.during = [&] {
        ASSERT_NE(app->document(), nullptr);
        Guide guide = app->document()->guide();
        guide.title = "Renamed while merging";
        guide.steps[0].title = "First, reworded";
        app->document()->setGuide(guide);
        app->document()->markDirty();
    };
    recordShot();
    EXPECT_FALSE(app->alert());
    ASSERT_NE(app->document(), nullptr);
    const Guide& open = app->document()->guide();
    ASSERT_EQ(open.steps.size(), 4u);
    EXPECT_EQ(open.title, "Renamed while merging");
    EXPECT_EQ(open.steps[0].title, "First, reworded");
    const Guide saved = stored();
    ASSERT_EQ(saved.steps.size(), 4u);
    EXPECT_EQ(saved.title, "Renamed while merging");
    EXPECT_EQ(saved.steps[0].title, "First, reworded");
}

TEST_F(NewShot, ADifferentDisplayKeepsTheShotAsItsOwnGuide)
{
    h.recording.script.width = 1280;
    recordShot();
    const Uuid shot = h.recording.script.stopped.at(0);
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Saved as a separate guide");
    EXPECT_EQ(app->alert()->message,
              "The new shot was recorded on a display of a different size, so it was kept as its own guide.");
    EXPECT_TRUE(std::filesystem::exists(h.store.folderFor(shot) / RecordingFiles::guide));
    EXPECT_EQ(stored().steps.size(), 2u);
}

TEST_F(NewShot, FailedGenerationOrMergeKeepsTheRecording)
{
    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            h.generation.failure = "The shot couldn't be read.";
        else {
            h.generation.failure.reset();
            h.merging.failure = "Disk full.";
        }
        recordShot();
        const Uuid shot = h.recording.script.stopped.back();
        EXPECT_TRUE(std::filesystem::exists(h.store.folderFor(shot))) << round;
        ASSERT_TRUE(app->alert());
        EXPECT_EQ(app->alert()->title, round == 0 ? "Couldn't generate the guide" : "Couldn't add the new shot");
        EXPECT_EQ(stored().steps.size(), 2u);
        EXPECT_FALSE(app->captureStatus());
        app->setAlert(std::nullopt);
    }
}

TEST_F(NewShot, TheOpenDocumentStaysWhenTheUserMovedOn)
{
    const Uuid other = Uuid::random();
    writeRecording(h.store, other);
    sharedJSONEncoder().write(makeGuide(other, {draftStep("Other")}), h.store.folderFor(other) / RecordingFiles::guide);
    app->captureNewShot(target);
    h.picker.pick(RecordTarget::display(1));
    h.runtime.drain();
    h.runtime.runBackground = false;
    app->toggleRecording(false);
    h.runtime.drain(); // the stop and the shot's generation wait
    app->setSelection(LibrarySelection{other}); // the library's selection moved on
    app->openSelectedGuide();
    h.runtime.runBackground = true;
    h.runtime.drain();
    ASSERT_NE(app->document(), nullptr);
    EXPECT_EQ(app->document()->sessionID(), other);
    EXPECT_EQ(stored().steps.size(), 4u);
}

TEST_F(NewShot, CancelAndRefusals)
{
    app->captureNewShot(target);
    app->toggleRecording(false); // closes the picker as a cancel
    EXPECT_FALSE(app->captureTarget());

    h.permissions.states[PermissionKind::screenRecording] = PermissionStatus::notGranted;
    app->captureNewShot(target);
    EXPECT_FALSE(app->captureTarget());
    EXPECT_EQ(app->alert()->title, "Screen Recording is needed");
}

} // namespace
} // namespace quorva::test
