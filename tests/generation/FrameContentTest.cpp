// The frames shared by the stages of one generation run: one decode and one
// whole-frame read per content, nothing for frames that cannot be had, and
// the same results whether pictures are kept or dropped for memory.

#include "generation/FrameContent.h"
#include "generation/SensitiveMasking.h"

#include "RecordingBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace quorva {
namespace {

class FrameContentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }

    test::TempDir dir;
    std::filesystem::path folder = dir / "recording";
    test::RecordingBuilder r{folder, 480, 200};

    // Frames 0 and 1 show the same picture (the same file bytes), frame 2 another.
    RecordingData makeRecording()
    {
        r.frame(0.0, [&](QPainter& p) { r.text(p, 0.05, 0.2, "Signed in as ann.lee@example.com", 20); });
        r.frame(1.0);
        r.frame(2.0, [&](QPainter& p) { r.text(p, 0.05, 0.6, "Nothing to hide here", 20); });
        r.write(3.0);
        return loadRecordingData(folder);
    }

    static std::vector<std::string> texts(const std::shared_ptr<const FrameText>& text)
    {
        std::vector<std::string> out;
        if (text)
            for (const auto& line : text->lines)
                out.push_back(line->text);
        return out;
    }
};

TEST_F(FrameContentTest, EachContentIsDecodedAndReadOnce)
{
    const RecordingData recording = makeRecording();
    FrameContent frames(recording);

    const auto first = frames.picture(0);
    const auto same = frames.picture(1);
    const auto other = frames.picture(2);
    ASSERT_TRUE(first && same && other);
    EXPECT_EQ(first.get(), same.get()); // one picture for both indices
    EXPECT_NE(first.get(), other.get());
    EXPECT_EQ(first->size(), QSize(480, 200));
    EXPECT_EQ(frames.decodes(), 2);

    auto read0 = frames.wholeFrameText(0);
    read0.wait(); // so that frame 2 is read against frame 0
    auto read1 = frames.wholeFrameText(1);
    auto read2 = frames.wholeFrameText(2);
    ASSERT_TRUE(read2.get());
    EXPECT_EQ(frames.wholeFrameReads(), 2);
    EXPECT_EQ(frames.wholeReads(), 1); // frame 2 only where it differs from frame 0
    ASSERT_TRUE(read0.get());
    EXPECT_EQ(read0.get()->width, 480);
    EXPECT_EQ(read0.get()->height, 200);
    EXPECT_EQ(texts(read0.get()), texts(read1.get()));
    EXPECT_NE(texts(read0.get()), texts(read2.get()));
    // Frame 2 still shows frame 0's line where it was: the same line, not read again.
    ASSERT_FALSE(read0.get()->lines.empty());
    const auto& line = read0.get()->lines.front();
    EXPECT_NE(std::find(read2.get()->lines.begin(), read2.get()->lines.end(), line), read2.get()->lines.end());
    // The same lines as a whole read of the picture on its own.
    TextRecognizer* recognizer = TextRecognizer::forThisThread();
    ASSERT_NE(recognizer, nullptr);
    const auto direct = readWholeFrame(*other, *recognizer);
    ASSERT_TRUE(direct);
    ASSERT_EQ(direct->size(), read2.get()->lines.size());
    for (std::size_t i = 0; i < direct->size(); ++i) {
        EXPECT_EQ((*direct)[i].text, read2.get()->lines[i]->text);
        EXPECT_NEAR((*direct)[i].box.top(), read2.get()->lines[i]->box.top(), 2);
        EXPECT_NEAR((*direct)[i].box.left(), read2.get()->lines[i]->box.left(), 2);
    }
}

TEST_F(FrameContentTest, UnknownAndUnreadableFramesGiveNothing)
{
    const RecordingData recording = makeRecording();
    std::ofstream(folder / "frames/000002.jpg", std::ios::trunc) << "not a picture";
    FrameContent frames(recording);
    for (const std::int64_t index : {std::int64_t{-1}, std::int64_t{3}, std::int64_t{2}}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(frames.picture(index), nullptr);
        EXPECT_FALSE(frames.wholeFrameText(index).get());
    }
    EXPECT_NE(frames.picture(0), nullptr);
}

TEST_F(FrameContentTest, PicturesDroppedForMemoryAreDecodedAgainAlike)
{
    const RecordingData recording = makeRecording();
    FrameContent frames(recording, 1); // room for one picture only
    const QImage first = *frames.picture(0);
    ASSERT_NE(frames.picture(2), nullptr); // drops the first
    const auto again = frames.picture(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(frames.decodes(), 3);
    EXPECT_EQ(*again, first);
}

// A picture several threads ask for at once (step building, and the reads
// at the pointer on the pool) is decoded by one of them, once.
TEST_F(FrameContentTest, APictureAskedForAtOnceIsDecodedOnce)
{
    const RecordingData recording = makeRecording();
    FrameContent alone(recording);
    const QImage expected0 = *alone.picture(0);
    const QImage expected2 = *alone.picture(2);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        FrameContent frames(recording);
        std::vector<std::thread> askers;
        std::vector<std::shared_ptr<const QImage>> got(8);
        for (std::size_t i = 0; i < got.size(); ++i)
            askers.emplace_back([&, i] { got[i] = frames.picture(i % 2 == 0 ? 0 : 2); });
        for (auto& asker : askers)
            asker.join();
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_NE(got[i], nullptr);
            EXPECT_EQ(*got[i], i % 2 == 0 ? expected0 : expected2);
            EXPECT_EQ(got[i].get(), got[i % 2].get());
        }
        EXPECT_EQ(frames.decodes(), 2);
    }
}

// Masking decodes a frame down to the rows it looks at, unless the whole
// picture is at hand; a frame decoded deep enough serves again.
TEST_F(FrameContentTest, PicturesDecodedDownToARowServeTheRowsAboveIt)
{
    const RecordingData recording = makeRecording();
    FrameContent frames(recording);
    const auto rows = [](int n) { return [n](int) { return n; }; };
    const auto top = frames.pictureDownTo(2, rows(60));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(frames.decodes(), 1);
    const auto whole = FrameContent(recording).picture(2);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(top->size(), whole->size());
    EXPECT_EQ(top->copy(0, 0, 480, 60), whole->copy(0, 0, 480, 60));
    EXPECT_EQ(frames.pictureDownTo(2, rows(40)).get(), top.get()); // shallower: the same
    EXPECT_EQ(frames.decodes(), 1);
    EXPECT_NE(frames.pictureDownTo(2, rows(120)).get(), top.get()); // deeper: decoded again
    EXPECT_EQ(frames.decodes(), 2);
    const auto held = frames.picture(0);
    EXPECT_EQ(frames.pictureDownTo(1, rows(10)).get(), held.get()); // the whole picture, at hand
    EXPECT_EQ(frames.pictureDownTo(7, rows(10)), nullptr);
}

TEST_F(FrameContentTest, MaskingWithTheRunsFramesFindsWhatItFindsAlone)
{
    const RecordingData recording = makeRecording();
    Step step;
    step.kind = StepKind::click;
    step.title = "Click Save";
    std::vector<Step> steps{step, step, step};
    steps[1].frameIndex = 1;
    steps[2].frameIndex = 2;

    std::vector<Step> alone = steps;
    maskSensitiveFields(alone, {}, recording, true, true);

    FrameContent frames(recording);
    frames.wholeFrameText(0); // asked early, as the driver does while building the steps
    std::vector<Step> shared = steps;
    maskSensitiveFields(shared, {}, recording, true, true, frames);
    EXPECT_EQ(frames.wholeFrameReads(), 2);

    ASSERT_EQ(alone.size(), shared.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
        ASSERT_EQ(alone[i].userAnnotations.size(), shared[i].userAnnotations.size()) << i;
        for (std::size_t j = 0; j < alone[i].userAnnotations.size(); ++j) {
            EXPECT_EQ(alone[i].userAnnotations[j].points, shared[i].userAnnotations[j].points);
            EXPECT_EQ(alone[i].userAnnotations[j].autoHidden, shared[i].userAnnotations[j].autoHidden);
        }
    }
    EXPECT_FALSE(shared[0].userAnnotations.empty()); // the e-mail address is hidden
    EXPECT_EQ(shared[0].userAnnotations.size(), shared[1].userAnnotations.size());
}

} // namespace
} // namespace quorva
