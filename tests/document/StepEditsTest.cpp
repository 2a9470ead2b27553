#include "DocumentFixture.h"

#include "document/DocumentError.h"

#include <QUndoStack>

namespace quorva {
namespace {

using test::RecordingFolder;

class StepEditsTest : public test::GuiTest {};

Step resultStep(double time)
{
    Step s = test::frameStep(0, time, "Result");
    s.kind = StepKind::result;
    return s;
}

std::vector<std::string> titles(const GuideDocument& document)
{
    std::vector<std::string> out;
    for (const Step& s : document.guide().steps)
        out.push_back(s.title);
    return out;
}

TEST_F(StepEditsTest, AppendGoesBeforeTrailingResults)
{
    struct Case {
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{test::frameStep(0, 0, "A"), resultStep(1), resultStep(2)}, {"A", "New", "Result", "Result"}},
        {{resultStep(1), resultStep(2)}, {"Result", "Result", "New"}},
        {{}, {"New"}},
        {{resultStep(1), test::frameStep(0, 0, "A")}, {"Result", "A", "New"}},
    };
    for (const Case& c : cases) {
        RecordingFolder folder(1);
        folder.guide.steps = c.steps;
        const auto document = folder.open();
        QUndoStack stack;
        Step fresh = test::frameStep(0, 5, "New");
        document->appendSteps({fresh}, "Capture New Shot", &stack);
        EXPECT_EQ(titles(*document), c.expected);
        EXPECT_EQ(document->selectedStepID(), fresh.id);
        EXPECT_EQ(stack.undoText(), "Capture New Shot");
        stack.undo();
        EXPECT_EQ(document->guide().steps, c.steps);
    }
}

TEST_F(StepEditsTest, AppendingNothingChangesNothing)
{
    RecordingFolder folder(1);
    folder.guide.steps = {test::frameStep(0, 0, "A")};
    const auto document = folder.open();
    QUndoStack stack;
    document->appendSteps({}, "Add", &stack);
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(document->selectedStepID(), folder.guide.steps[0].id);
}

TEST_F(StepEditsTest, FrameStepsGoInTimeOrder)
{
    RecordingFolder folder(10);
    folder.guide.steps = {test::frameStep(0, 1, "A"), test::frameStep(0, 3, "B"), resultStep(2)};
    const auto document = folder.open();
    QUndoStack stack;
    // Frame 3 (time 3) equals B's time: it goes after B; frame 7 goes before the result.
    document->addSteps({7, 3, 42}, &stack);
    const auto& steps = document->guide().steps;
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[2].frameIndex, 3);
    EXPECT_EQ(steps[3].frameIndex, 7);
    EXPECT_EQ(steps[4].kind, StepKind::result);
    EXPECT_EQ(document->selectedStepID(), steps[2].id);
    EXPECT_EQ(stack.undoText(), "Add Steps");
    const Step& made = steps[2];
    EXPECT_EQ(made.kind, StepKind::screenChange);
    EXPECT_EQ(made.title, "Describe this step");
    EXPECT_EQ(made.afterFrameIndex, 3);
    EXPECT_EQ(made.source, StepSource::frame(3));
    EXPECT_DOUBLE_EQ(made.time, 3);

    document->addSteps({0}, &stack);
    EXPECT_EQ(stack.undoText(), "Add Step");
    EXPECT_EQ(document->guide().steps[0].frameIndex, 0);

    const Guide before = document->guide();
    document->addSteps({99}, &stack);
    EXPECT_EQ(document->guide(), before);
    EXPECT_EQ(stack.count(), 2);
}

TEST_F(StepEditsTest, AddImagesCopiesPicturesIntoUploads)
{
    RecordingFolder folder(2);
    folder.guide.steps = {test::frameStep(0, 0, "A"), resultStep(1)};
    const auto document = folder.open();
    test::TempDir picked;
    test::writePicture(picked / "Shot.JPG", test::uniformPicture(50, 20, qRgb(1, 2, 3)));
    test::writePicture(picked / "plain.png", test::uniformPicture(30, 60, qRgb(1, 2, 3)));
    std::filesystem::copy_file(picked / "plain.png", picked / "noext");
    QUndoStack stack;
    document->addImages({picked / "Shot.JPG", picked / "noext"}, &stack);
    EXPECT_EQ(stack.undoText(), "Add Images");
    const auto& steps = document->guide().steps;
    ASSERT_EQ(steps.size(), 4u);
    const Step& shot = steps[1];
    ASSERT_TRUE(shot.imageFile);
    EXPECT_EQ(*shot.imageFile, "uploads/" + shot.id.toString() + ".jpg");
    EXPECT_EQ(shot.source, StepSource::upload("Shot.JPG"));
    EXPECT_DOUBLE_EQ(shot.time, folder.manifest.duration);
    EXPECT_TRUE(std::filesystem::exists(folder.dir / *shot.imageFile));
    EXPECT_EQ(*steps[2].imageFile, "uploads/" + steps[2].id.toString() + ".png");
    EXPECT_EQ(steps[3].kind, StepKind::result);
    EXPECT_EQ(document->imagePixelSize(shot), QSizeF(50, 20));
    EXPECT_TRUE(std::filesystem::exists(picked / "Shot.JPG")); // never moved
}

TEST_F(StepEditsTest, AddImagesRefusesFilesThatAreNotPictures)
{
    RecordingFolder folder(1);
    const auto document = folder.open();
    test::TempDir picked;
    test::writePicture(picked / "good.png", test::uniformPicture(10, 10, qRgb(1, 2, 3)));
    test::writeText(picked / "evil.png", "#!/bin/sh\nrm -rf /\n");
    const Guide before = document->guide();
    try {
        document->addImages({picked / "good.png", picked / "evil.png"}, nullptr);
        FAIL() << "no error";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.description(), "The file “evil.png” isn't a picture Quorva can open.");
    }
    EXPECT_EQ(document->guide(), before);
    EXPECT_TRUE(std::filesystem::is_empty(folder.dir / "uploads")); // the good copy was taken back
    EXPECT_THROW(document->addImages({picked / "missing.png"}, nullptr), DocumentError);
}

TEST_F(StepEditsTest, ResultStep)
{
    RecordingFolder folder(3);
    folder.guide.steps = {test::frameStep(0, 0, "A")};
    const auto document = folder.open();
    EXPECT_FALSE(document->hasResultStep());
    document->addResultStep();
    EXPECT_TRUE(document->hasResultStep());
    const Step& result = document->guide().steps.back();
    EXPECT_EQ(result.title, "Result");
    EXPECT_EQ(result.frameIndex, 2);
    EXPECT_EQ(document->selectedStepID(), result.id);

    RecordingFolder empty(0);
    empty.guide.steps = {test::frameStep(0, 0, "A")};
    const auto bare = empty.open();
    bare->addResultStep();
    EXPECT_EQ(bare->guide(), empty.guide);
    EXPECT_EQ(bare->selectedStepID(), empty.guide.steps[0].id);

    empty.guide.finalFrameIndex = 9;
    const auto withFinal = empty.open();
    withFinal->addResultStep();
    EXPECT_EQ(withFinal->guide().steps.back().frameIndex, 9);
}

TEST_F(StepEditsTest, DeleteMovesTheSelection)
{
    struct Case {
        const char* name;
        int selected;
        std::set<int> deleted;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"the following step", 1, {1}, 2},
        {"the new last step", 3, {3}, 2},
        {"before a block to the end", 2, {2, 3}, 1},
        {"untouched selection", 0, {2}, 0},
        {"nothing left", 0, {0, 1, 2, 3}, std::nullopt},
    };
    for (const Case& c : cases) {
        RecordingFolder folder(1);
        for (int i = 0; i < 4; ++i)
            folder.guide.steps.push_back(test::frameStep(0, i, std::to_string(i)));
        const auto document = folder.open();
        document->setSelectedStepID(folder.guide.steps[c.selected].id);
        std::set<Uuid> ids;
        for (int i : c.deleted)
            ids.insert(folder.guide.steps[i].id);
        document->deleteSteps(ids);
        EXPECT_EQ(document->selectedStepID(),
                  c.expected ? std::optional(folder.guide.steps[*c.expected].id) : std::nullopt)
            << c.name;
        EXPECT_EQ(document->guide().steps.size(), 4 - c.deleted.size());
    }
}

TEST_F(StepEditsTest, MoveStep)
{
    RecordingFolder folder(1);
    for (int i = 1; i <= 4; ++i)
        folder.guide.steps.push_back(test::frameStep(0, i, std::to_string(i)));
    const auto document = folder.open();
    const auto id = [&](int n) { return folder.guide.steps[n - 1].id; };
    document->moveStep(id(1), id(3));
    EXPECT_EQ(titles(*document), (std::vector<std::string>{"2", "3", "1", "4"}));
    document->moveStep(id(4), id(3));
    EXPECT_EQ(titles(*document), (std::vector<std::string>{"2", "4", "3", "1"}));
    document->moveStep(id(2), id(2));
    document->moveStep(id(2), Uuid::random());
    EXPECT_EQ(titles(*document), (std::vector<std::string>{"2", "4", "3", "1"}));
}

TEST_F(StepEditsTest, FramesAround)
{
    RecordingFolder folder(0);
    for (int i = 0; i < 500; ++i)
        folder.manifest.frames.push_back(FrameRecord{i, i * 0.01, FrameRecord::fileName(i)});
    folder.manifest.duration = 5;
    Step first = test::frameStep(10, 0.1, "first");
    Step second = test::frameStep(300, 3.0, "second");
    Step third = test::frameStep(490, 4.9, "third");
    third.beforeFrameIndex = 0;
    folder.guide.steps = {first, second, third};
    const auto document = folder.open();

    // The earliest step: from -0.5 s to the next step's time + 0.5 s (frames 0...350).
    const auto around = document->framesAround(first.id);
    ASSERT_EQ(around.size(), 150u);
    EXPECT_EQ(around.front(), 0);
    EXPECT_TRUE(std::is_sorted(around.begin(), around.end()));
    const auto inWindow = std::count_if(folder.manifest.frames.begin(), folder.manifest.frames.end(),
                                        [](const FrameRecord& f) { return f.time >= -0.5 && f.time <= 3.5; });
    EXPECT_GT(inWindow, 340);
    EXPECT_EQ(around[1], static_cast<std::int64_t>(1 * static_cast<double>(inWindow) / 150));
    EXPECT_EQ(around[149], static_cast<std::int64_t>(149 * static_cast<double>(inWindow) / 150));

    // The last step: from 3.0 - 0.5 to the duration + 0.5, plus its before frame.
    const auto last = document->framesAround(third.id);
    EXPECT_EQ(last.front(), 0);
    EXPECT_LE(last.size(), 150u);
    EXPECT_TRUE(document->framesAround(Uuid::random()).empty());
}

TEST_F(StepEditsTest, FramesAroundKeepsAShortListWhole)
{
    RecordingFolder folder(5);
    Step only = test::frameStep(2, 2, "only");
    folder.guide.steps = {only};
    const auto document = folder.open();
    EXPECT_EQ(document->framesAround(only.id), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
}

} // namespace
} // namespace quorva
