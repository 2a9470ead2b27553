#include "DocumentFixture.h"

#include "document/GuideMerge.h"
#include "model/StoreError.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUndoStack>

#include <fcntl.h>
#include <sys/stat.h>

namespace quorva {
namespace {

using test::RecordingFolder;

class GuideDocumentTest : public test::GuiTest {};

StoreError openError(const std::filesystem::path& dir)
{
    try {
        GuideDocument document(Uuid::random(), dir);
    } catch (const StoreError& error) {
        return error;
    }
    ADD_FAILURE() << "opening did not fail";
    return StoreError::missing("");
}

TEST_F(GuideDocumentTest, OpeningReportsMissingAndCorruptFiles)
{
    test::TempDir empty;
    EXPECT_EQ(openError(empty.path()).description(), "Missing manifest.json in the recording folder.");

    RecordingFolder folder(1);
    folder.save();
    test::writeText(folder.dir / "guide.json", "{ not json");
    EXPECT_EQ(openError(folder.dir.path()).description(), "The recording's guide.json could not be read.");

    std::filesystem::remove(folder.dir / "guide.json");
    EXPECT_EQ(openError(folder.dir.path()), StoreError::missing("guide.json"));

    test::writeText(folder.dir / "manifest.json", "[]");
    EXPECT_EQ(openError(folder.dir.path()), StoreError::corrupt("manifest.json"));
}

TEST_F(GuideDocumentTest, OpeningSelectsTheFirstStep)
{
    RecordingFolder none(1);
    EXPECT_FALSE(none.open()->selectedStepID());

    RecordingFolder folder(2);
    folder.guide.steps = {test::frameStep(0, 0), test::frameStep(1, 1)};
    const auto document = folder.open();
    EXPECT_EQ(document->selectedStepID(), folder.guide.steps[0].id);
    EXPECT_EQ(document->guide(), folder.guide);
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(document->stepIndex(folder.guide.steps[1].id), 1u);
    EXPECT_FALSE(document->stepIndex(Uuid::random()));
}

TEST_F(GuideDocumentTest, WritesNotifyOnlyOnChange)
{
    RecordingFolder folder(2);
    folder.guide.steps = {test::frameStep(0, 0), test::frameStep(1, 1)};
    const auto document = folder.open();
    QSignalSpy guideSpy(document.get(), &GuideDocument::guideChanged);
    QSignalSpy selectionSpy(document.get(), &GuideDocument::selectedStepIDChanged);

    document->setGuide(document->guide());
    document->setSelectedStepID(folder.guide.steps[0].id);
    EXPECT_EQ(guideSpy.count(), 0);
    EXPECT_EQ(selectionSpy.count(), 0);

    Guide renamed = document->guide();
    renamed.title = "Renamed";
    document->setGuide(renamed);
    document->setSelectedStepID(folder.guide.steps[1].id);
    EXPECT_EQ(guideSpy.count(), 1);
    EXPECT_EQ(selectionSpy.count(), 1);
}

TEST_F(GuideDocumentTest, SaveWritesOnlyWhenDirtyAndKeepsTheInMemoryDate)
{
    RecordingFolder folder(1);
    folder.guide.updatedAt = Date{} + std::chrono::hours(24 * 365 * 30);
    const auto document = folder.open();
    const auto file = folder.dir / "guide.json";
    const auto before = std::filesystem::last_write_time(file);
    const std::string bytesBefore = readFile(file);

    EXPECT_TRUE(document->save());
    EXPECT_EQ(readFile(file), bytesBefore);
    EXPECT_EQ(std::filesystem::last_write_time(file), before);

    Guide changed = document->guide();
    changed.title = "Saved title";
    document->setGuide(changed);
    document->markDirty();
    EXPECT_TRUE(document->save());
    EXPECT_FALSE(document->isDirty());
    const Guide stored = sharedJSONDecoder().read<Guide>(file);
    EXPECT_EQ(stored.title, "Saved title");
    EXPECT_NE(stored.updatedAt, folder.guide.updatedAt);
    ASSERT_TRUE(document->lastSavedAt());
    EXPECT_EQ(stored.updatedAt, wholeSeconds(*document->lastSavedAt()));
    EXPECT_EQ(document->guide().updatedAt, folder.guide.updatedAt); // the observed guide is untouched
}

TEST_F(GuideDocumentTest, DebouncedSaveWritesOnceAfterTheLastChange)
{
    RecordingFolder folder(1);
    auto timer = std::make_shared<test::ManualSaveTimer::State>();
    const auto document = folder.open(timer);
    Guide changed = document->guide();

    changed.title = "First";
    document->setGuide(changed);
    document->markDirty();
    changed.title = "Second";
    document->setGuide(changed);
    document->markDirty();
    EXPECT_EQ(timer->delay, std::chrono::milliseconds(600));
    EXPECT_EQ(timer->starts, 2);
    EXPECT_EQ(timer->cancels, 1); // the first shot was replaced
    EXPECT_EQ(sharedJSONDecoder().read<Guide>(folder.dir / "guide.json").title, "Test guide");

    EXPECT_TRUE(test::fire(*timer));
    EXPECT_EQ(sharedJSONDecoder().read<Guide>(folder.dir / "guide.json").title, "Second");
    EXPECT_FALSE(test::fire(*timer));
}

TEST_F(GuideDocumentTest, DroppingTheDocumentDropsThePendingSave)
{
    RecordingFolder folder(1);
    auto timer = std::make_shared<test::ManualSaveTimer::State>();
    auto document = folder.open(timer);
    Guide changed = document->guide();
    changed.title = "Unsaved";
    document->setGuide(changed);
    document->markDirty();
    document.reset();
    EXPECT_FALSE(test::fire(*timer));
    EXPECT_EQ(sharedJSONDecoder().read<Guide>(folder.dir / "guide.json").title, "Test guide");
}

TEST_F(GuideDocumentTest, EventLoopTimerSavesAfterTheDelay)
{
    RecordingFolder folder(1);
    folder.save();
    GuideDocument document(folder.manifest.id, folder.dir.path());
    Guide changed = document.guide();
    changed.title = "Timed";
    document.setGuide(changed);
    document.markDirty();
    QElapsedTimer waited;
    waited.start();
    while (document.isDirty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(document.isDirty());
    EXPECT_EQ(sharedJSONDecoder().read<Guide>(folder.dir / "guide.json").title, "Timed");
}

TEST_F(GuideDocumentTest, FailedSaveStaysDirtyReportsAndKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    RecordingFolder folder(1);
    const auto document = folder.open();
    const std::string old = readFile(folder.dir / "guide.json");
    QSignalSpy failures(document.get(), &GuideDocument::saveFailed);
    Guide changed = document->guide();
    changed.title = "Lost?";
    document->setGuide(changed);
    document->markDirty();
    std::filesystem::permissions(folder.dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(document->save());
    std::filesystem::permissions(folder.dir.path(), std::filesystem::perms::owner_all);
    EXPECT_TRUE(document->isDirty());
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(readFile(folder.dir / "guide.json"), old);
    EXPECT_TRUE(document->save());
    EXPECT_EQ(sharedJSONDecoder().read<Guide>(folder.dir / "guide.json").title, "Lost?");
}

TEST_F(GuideDocumentTest, FailedSaveWhenTheTargetIsAFolder)
{
    // Works as root too: "guide.json" replaced by a non-empty folder cannot be overwritten.
    RecordingFolder folder(1);
    const auto document = folder.open();
    std::filesystem::remove(folder.dir / "guide.json");
    test::writeText(folder.dir / "guide.json" / "keep", "x");
    QSignalSpy failures(document.get(), &GuideDocument::saveFailed);
    Guide changed = document->guide();
    changed.title = "Changed";
    document->setGuide(changed);
    document->markDirty();
    EXPECT_FALSE(document->save());
    EXPECT_TRUE(document->isDirty());
    ASSERT_EQ(failures.count(), 1);
    // The reason comes with it, naming the guide's file, not a temporary one.
    const std::string message = failures[0][0].toString().toStdString();
    EXPECT_EQ(message.rfind("Your changes to “Changed” couldn't be saved. ", 0), 0u) << message;
    EXPECT_NE(message.find((folder.dir / "guide.json").string()), std::string::npos) << message;
    EXPECT_EQ(message.find(".tmp-"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::exists(folder.dir / "guide.json" / "keep"));
}

// Opening a recording clears what interrupted saves left behind; a guide
// that became a symbolic link is not saved through.
TEST_F(GuideDocumentTest, OpeningClearsLeftoversAndSavesRefuseALinkedGuide)
{
    RecordingFolder folder(1);
    folder.save();
    // Written by an earlier build, long before this process started.
    const auto leftover = folder.dir / ".guide.json.tmp-0123456789ab";
    test::writeText(leftover, "{\"title\":");
    const timespec longAgo[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), longAgo, 0), 0);
    const auto document = folder.open();
    EXPECT_FALSE(std::filesystem::exists(leftover));

    test::writeText(folder.dir / "elsewhere.json", "keep");
    std::filesystem::remove(folder.dir / "guide.json");
    std::filesystem::create_symlink(folder.dir / "elsewhere.json", folder.dir / "guide.json");
    QSignalSpy failures(document.get(), &GuideDocument::saveFailed);
    Guide changed = document->guide();
    changed.title = "Changed";
    document->setGuide(changed);
    document->markDirty();
    EXPECT_FALSE(document->save());
    EXPECT_EQ(failures.count(), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.dir / "guide.json"));
    EXPECT_EQ(readFile(folder.dir / "elsewhere.json"), "keep");
}

TEST_F(GuideDocumentTest, UndoAndRedoAlternateUnderOneName)
{
    RecordingFolder folder(1);
    folder.guide.steps = {test::frameStep(0, 0, "Original")};
    const auto document = folder.open();
    QUndoStack stack;

    const Guide previous = document->guide();
    document->registerUndo("Edit Label", &stack, previous); // nothing changed
    EXPECT_EQ(stack.count(), 0);
    document->registerUndo("Edit Label", nullptr, previous);

    Guide edited = previous;
    edited.steps[0].callout = "New label";
    document->setGuide(edited);
    document->registerUndo("Edit Label", &stack, previous);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(document->guide(), edited); // registering does not re-apply

    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(stack.undoText(), "Edit Label");
        stack.undo();
        EXPECT_EQ(document->guide(), previous);
        EXPECT_EQ(stack.redoText(), "Edit Label");
        stack.redo();
        EXPECT_EQ(document->guide(), edited);
    }
}

TEST_F(GuideDocumentTest, UndoKeepsChangesThatWereNotUndoSteps)
{
    RecordingFolder folder(1);
    folder.guide.steps = {test::frameStep(0, 0, "Click Save"), test::frameStep(0, 1, "Click Open")};
    const auto document = folder.open();
    QUndoStack stack;

    // An undoable drawing on step 1.
    const Guide before = document->guide();
    Guide drawn = before;
    UserAnnotation box;
    box.kind = UserAnnotation::Kind::box;
    box.points = {{0.1, 0.1}, {0.2, 0.2}};
    drawn.steps[0].userAnnotations.push_back(box);
    document->setGuide(drawn);
    document->registerUndo("Add Box", &stack, before);

    // Changes without undo: a new title, a polished step text, steps of a
    // merged shot.
    Guide outside = document->guide();
    outside.title = "Typed in the toolbar";
    outside.steps[0].title = "Click “Save” to keep your work";
    Step merged = test::frameStep(0, 2, "From the new shot");
    outside.steps.push_back(merged);
    document->setGuide(outside);

    stack.undo();
    const Guide& undone = document->guide();
    EXPECT_TRUE(undone.steps[0].userAnnotations.empty());
    EXPECT_EQ(undone.title, "Typed in the toolbar");
    EXPECT_EQ(undone.steps[0].title, "Click “Save” to keep your work");
    ASSERT_EQ(undone.steps.size(), 3u);
    EXPECT_EQ(undone.steps[2].id, merged.id);

    stack.redo();
    const Guide& redone = document->guide();
    ASSERT_EQ(redone.steps[0].userAnnotations.size(), 1u);
    EXPECT_EQ(redone.steps[0].userAnnotations[0], box);
    EXPECT_EQ(redone.title, "Typed in the toolbar");
    EXPECT_EQ(redone.steps[0].title, "Click “Save” to keep your work");
    EXPECT_EQ(redone.steps.size(), 3u);
}

TEST_F(GuideDocumentTest, MergeRestoresStructuralChangesAroundOutsideSteps)
{
    Guide base;
    base.steps = {test::frameStep(0, 0, "A"), test::frameStep(0, 1, "B"), test::frameStep(0, 2, "C")};
    // The change deleted B.
    Guide afterDelete = base;
    afterDelete.steps.erase(afterDelete.steps.begin() + 1);
    // Meanwhile a step D was appended after C without undo.
    Guide current = afterDelete;
    current.steps.push_back(test::frameStep(0, 3, "D"));
    const Guide undone = mergeGuideChange(current, afterDelete, base);
    std::vector<std::string> titles;
    for (const Step& s : undone.steps)
        titles.push_back(s.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "B", "C", "D"}));
    // Applied again forwards, B goes and D stays.
    const Guide redone = mergeGuideChange(undone, base, afterDelete);
    titles.clear();
    for (const Step& s : redone.steps)
        titles.push_back(s.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "C", "D"}));
    // Without outside changes the merge gives exactly the target.
    EXPECT_EQ(mergeGuideChange(afterDelete, afterDelete, base), base);
}

} // namespace
} // namespace quorva
