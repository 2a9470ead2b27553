// The reading of a recording's screens while it is recorded: a frame that
// stays a moment is read, one replaced at once is not, a frame showing what
// an earlier one showed takes its text, the reading ends with the
// recording, runs at idle priority, and generation takes what was read.

#include "generation/FrameContent.h"
#include "generation/RecordingScreenText.h"

#include "RecordingBuilder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace quorva {
namespace {

class RecordingScreenTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }

    test::TempDir dir;
    std::filesystem::path folder = dir / "recording";
    test::RecordingBuilder r{folder, 480, 200};

    // Frames 0 and 3 show the same picture; frame 1 is replaced at once by frame 2.
    RecordingData makeRecording()
    {
        r.frame(0.0, [&](QPainter& p) { r.text(p, 0.05, 0.2, "Signed in as ann.lee@example.com", 20); });
        r.frame(1.0, [&](QPainter& p) { r.text(p, 0.05, 0.45, "Saving", 20); });
        r.frame(1.1, [&](QPainter& p) { r.text(p, 0.05, 0.7, "Saved all notes", 20); });
        r.frame(2.5, [&](QPainter& p) { p.fillRect(0, 80, 480, 120, QColor(245, 245, 245)); });
        r.write(4.0);
        return loadRecordingData(folder);
    }

    static RecordingScreenText::Options testOptions()
    {
        RecordingScreenText::Options options;
        options.lowPriority = false; // the test's own thread may be busy
        return options;
    }

    // Hands the recording's frames to the reading as the recorder would.
    static void feed(RecordingScreenText& reading, const RecordingData& recording, std::size_t count)
    {
        const auto length = static_cast<std::size_t>(recording.fingerprints.width * recording.fingerprints.height);
        for (std::size_t i = 0; i < count; ++i) {
            const auto& frame = recording.manifest.frames[i];
            std::vector<std::uint8_t> print(recording.fingerprints.bytes.begin() + static_cast<std::ptrdiff_t>(i * length),
                                            recording.fingerprints.bytes.begin() + static_cast<std::ptrdiff_t>((i + 1) * length));
            reading.frameWritten(frame, std::move(print));
        }
    }
};

// Read on a thread of this process, or in a process of its own as the
// application reads (the texts then come over a socket).
enum class ReadOn { thread, process };

class RecordingScreenTextReadOnTest : public RecordingScreenTextTest,
                                      public ::testing::WithParamInterface<ReadOn> {
protected:
    static RecordingScreenText::Options optionsFor(ReadOn where)
    {
        auto options = testOptions();
        if (where == ReadOn::process)
            options.readerCommand = {QUORVA_SCREEN_READER_CHILD};
        return options;
    }
};

INSTANTIATE_TEST_SUITE_P(, RecordingScreenTextReadOnTest, ::testing::Values(ReadOn::thread, ReadOn::process),
                         [](const auto& info) {
                             return std::string(info.param == ReadOn::thread ? "OnAThread" : "InAProcessOfItsOwn");
                         });

TEST_P(RecordingScreenTextReadOnTest, FramesThatStayAreReadAgainstTheMostAlikeBefore)
{
    const RecordingData recording = makeRecording();
    RecordingScreenText reading(folder, int(recording.fingerprints.width), int(recording.fingerprints.height),
                                optionsFor(GetParam()));
    feed(reading, recording, 4);
    reading.waitUntilIdle();
    const auto texts = reading.texts();
    EXPECT_TRUE(texts.contains(0));
    EXPECT_FALSE(texts.contains(1)); // on screen a tenth of a second
    EXPECT_TRUE(texts.contains(2));
    ASSERT_TRUE(texts.contains(3));
    EXPECT_EQ(texts.at(3), texts.at(0)); // the same picture, the same text
    const auto work = reading.work();
    EXPECT_EQ(work.framesRead, 2);
    EXPECT_EQ(work.wholeReads, 1); // frame 2 only where it differs from frame 0
    EXPECT_EQ(work.alike, 1);
    EXPECT_GT(work.cpuSeconds, 0);
    // Frame 2 holds frame 0's line, as read then.
    ASSERT_FALSE(texts.at(0)->lines.empty());
    const auto& line = texts.at(0)->lines.front();
    EXPECT_NE(line->text.find("ann.lee@example.com"), std::string::npos) << line->text;
    EXPECT_FALSE(line->glyphs.empty());
    EXPECT_NE(std::find(texts.at(2)->lines.begin(), texts.at(2)->lines.end(), line), texts.at(2)->lines.end());
    bool saved = false;
    for (const auto& other : texts.at(2)->lines)
        saved = saved || other->text.find("Saved all notes") != std::string::npos;
    EXPECT_TRUE(saved);
}

// This process's children, by their process IDs.
std::vector<pid_t> childrenOfThisProcess()
{
    std::vector<pid_t> out;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return out;
    while (dirent* entry = readdir(tasks)) {
        std::ifstream children(std::string("/proc/self/task/") + entry->d_name + "/children");
        pid_t pid = 0;
        while (children >> pid)
            out.push_back(pid);
    }
    closedir(tasks);
    return out;
}

// The scheduling policy of each thread of this process.
std::vector<int> policiesOfThisProcess()
{
    std::vector<int> out;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return out;
    while (dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.')
            out.push_back(sched_getscheduler(std::stoi(entry->d_name)));
    closedir(tasks);
    return out;
}

// A thread at idle priority gets almost no processor while other work keeps
// it busy, and a process ends only once each of its threads has run again:
// the application would stay, its windows on screen, for as long. The
// reading the application does is a process of its own at that priority,
// killed when the recording stops.
TEST_F(RecordingScreenTextTest, InAProcessOfItsOwnNoThreadOfThisOneRunsAtIdlePriority)
{
    const RecordingData recording = makeRecording();
    RecordingScreenText::Options options;
    options.readerCommand = {QUORVA_SCREEN_READER_CHILD};
    const auto before = childrenOfThisProcess();
    auto reading = std::make_unique<RecordingScreenText>(folder, int(recording.fingerprints.width),
                                                         int(recording.fingerprints.height), options);
    pid_t reader = 0;
    for (int attempt = 0; attempt < 250 && !reader; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const pid_t child : childrenOfThisProcess())
            if (std::find(before.begin(), before.end(), child) == before.end()
                && sched_getscheduler(child) == SCHED_IDLE)
                reader = child;
    }
    ASSERT_NE(reader, 0) << "no reading process at idle priority";
    for (const int policy : policiesOfThisProcess())
        EXPECT_NE(policy, SCHED_IDLE);

    reading->recordingStopped();
    reading.reset();
    bool gone = false;
    for (int attempt = 0; attempt < 500 && !gone; ++attempt) {
        const auto now = childrenOfThisProcess();
        gone = std::find(now.begin(), now.end(), reader) == now.end();
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone) << "the reading process stayed after the recording stopped";
}

// A reading process that ends or answers nonsense ends the reading: nothing
// is kept from it, and nothing waits for it.
TEST_F(RecordingScreenTextTest, AReadingProcessThatFailsEndsTheReadingWithNothingKept)
{
    const RecordingData recording = makeRecording();
    const struct {
        const char* name;
        std::vector<std::string> command;
    } cases[] = {
        {"ends at once", {"/bin/true"}},
        {"not there", {"/nonexistent/quorva-reader"}},
        {"answers with a length past any message", {"/bin/sh", "-c", "cat <&3 >/dev/null & printf 'zzzzzzzzzzzz' >&3; wait"}},
        {"answers a frame it was not asked", {"/bin/sh", "-c", "head -c 4 <&3 >/dev/null; printf '\010\000\000\000\007\000\000\000\000\000\000\000' >&3; cat <&3 >/dev/null"}},
    };
    for (const auto& c : cases) {
        auto options = testOptions();
        options.readerCommand = c.command;
        RecordingScreenText reading(folder, int(recording.fingerprints.width), int(recording.fingerprints.height),
                                    options);
        feed(reading, recording, 4);
        reading.waitUntilIdle();
        EXPECT_TRUE(reading.texts().empty()) << c.name;
        EXPECT_EQ(reading.work().framesRead, 0) << c.name;
    }
}

TEST_F(RecordingScreenTextTest, AFrameOnScreenAtAPressIsReadHoweverBrieflyItStayed)
{
    const RecordingData recording = makeRecording();
    // Told while the frame is still the newest, or only once a later one came.
    for (const std::size_t fedBeforeThePress : {std::size_t(2), std::size_t(4)}) {
        RecordingScreenText reading(folder, int(recording.fingerprints.width), int(recording.fingerprints.height),
                                    testOptions());
        feed(reading, recording, fedBeforeThePress);
        reading.pressedAt(1.05); // frame 1 shows from 1.0 to 1.1
        reading.waitUntilIdle();
        const auto texts = reading.texts();
        EXPECT_TRUE(texts.contains(1)) << fedBeforeThePress << " frames written before the press";
        EXPECT_TRUE(texts.contains(0));
        // A press before any frame came asks for nothing.
        reading.pressedAt(-1);
        reading.waitUntilIdle();
        EXPECT_EQ(reading.texts().size(), texts.size());
    }
}

TEST_F(RecordingScreenTextTest, NothingIsReadOnceTheRecordingStopped)
{
    const RecordingData recording = makeRecording();
    RecordingScreenText reading(folder, int(recording.fingerprints.width), int(recording.fingerprints.height),
                                testOptions());
    reading.recordingStopped();
    feed(reading, recording, 4);
    reading.waitUntilIdle();
    EXPECT_TRUE(reading.texts().empty());
    EXPECT_EQ(reading.work().framesRead, 0);
}

// The scheduling policy of this process's thread of that name, or -1.
int policyOfThread(const std::string& name)
{
    int policy = -1;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return policy;
    while (dirent* entry = readdir(tasks)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string thread;
        if (std::getline(comm, thread) && thread == name)
            policy = sched_getscheduler(std::stoi(entry->d_name));
    }
    closedir(tasks);
    return policy;
}

TEST_F(RecordingScreenTextTest, ReadsAtIdlePriority)
{
    RecordingScreenText reading(folder, 160, 67);
    int policy = -1;
    for (int attempt = 0; attempt < 100 && policy != SCHED_IDLE; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        policy = policyOfThread("quorva-reader");
    }
    EXPECT_EQ(policy, SCHED_IDLE);
}

TEST_F(RecordingScreenTextTest, GenerationTakesWhatWasReadAndReadsTheRest)
{
    const RecordingData recording = makeRecording();
    auto reading = std::make_shared<RecordingScreenText>(folder, int(recording.fingerprints.width),
                                                         int(recording.fingerprints.height), testOptions());
    RecordingScreenText::publish(reading);
    feed(*reading, recording, 4);
    reading->waitUntilIdle();
    reading->recordingStopped();
    const auto texts = reading->texts();

    // The recording's own folder, however it is written, takes it once.
    const auto taken = RecordingScreenText::take(folder / "." / "");
    ASSERT_EQ(taken, reading);
    EXPECT_EQ(RecordingScreenText::take(folder), nullptr);

    FrameContent frames(recording, FrameContent::kDefaultPictureBudget, taken);
    EXPECT_EQ(frames.wholeFrameText(0).get(), texts.at(0));
    EXPECT_EQ(frames.wholeFrameText(2).get(), texts.at(2));
    const auto unread = frames.wholeFrameText(1).get(); // never read while recording
    ASSERT_TRUE(unread);
    EXPECT_EQ(frames.textsFromRecording(), 2);
    EXPECT_EQ(frames.wholeFrameReads(), 1);
    EXPECT_EQ(frames.wholeReads(), 0); // against the frames read while recording
    bool saving = false;
    for (const auto& line : unread->lines)
        saving = saving || line->text.find("Saving") != std::string::npos;
    EXPECT_TRUE(saving);
}

TEST_F(RecordingScreenTextTest, ReadingsAreKeptByFolderAndDiscarded)
{
    const auto a = std::make_shared<RecordingScreenText>(dir / "a", 160, 90, testOptions());
    const auto b = std::make_shared<RecordingScreenText>(dir / "b", 160, 90, testOptions());
    RecordingScreenText::publish(a);
    RecordingScreenText::publish(b);
    RecordingScreenText::discard(dir / "a");
    EXPECT_EQ(RecordingScreenText::take(dir / "a"), nullptr);
    EXPECT_EQ(RecordingScreenText::take(dir / "b"), b);
    // Only a few are kept: the oldest go.
    std::vector<std::shared_ptr<RecordingScreenText>> many;
    for (int i = 0; i < 6; ++i) {
        many.push_back(std::make_shared<RecordingScreenText>(dir / std::to_string(i), 160, 90, testOptions()));
        RecordingScreenText::publish(many.back());
    }
    EXPECT_EQ(RecordingScreenText::take(dir / "0"), nullptr);
    EXPECT_EQ(RecordingScreenText::take(dir / "5"), many.back());
}

TEST(FingerprintDistanceTest, CountsPixelsApartThenSums)
{
    const std::vector<std::uint8_t> a{10, 10, 10, 10};
    const std::vector<std::uint8_t> b{10, 34, 35, 10};
    EXPECT_EQ(fingerprintDistance(a.data(), b.data(), 4), (std::pair<std::int64_t, std::int64_t>{1, 49}));
    // Within a region: the right half of a 2 x 2 print of a 100 x 100 picture.
    EXPECT_EQ(fingerprintDistance(a.data(), b.data(), 2, 2, QSize(100, 100), QRect(50, 0, 50, 100)),
              (RegionDistance{0, 24, 2}));
    EXPECT_EQ(fingerprintDistance(a.data(), b.data(), 2, 2, QSize(100, 100), QRect(0, 0, 50, 100)),
              (RegionDistance{1, 25, 2}));
}

} // namespace
} // namespace quorva
