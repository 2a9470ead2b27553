#include "RecordingFixtures.h"

#include "capture/SessionMerger.h"
#include "model/StoreError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

namespace fs = std::filesystem;
using test::AudioRecipe;
using test::isLoadable;
using test::readManifestOf;
using test::RecordingRecipe;
using test::snapshot;
using test::writeRecording;

TimelineEvent event(TimelineEvent::Kind kind, double time)
{
    TimelineEvent e;
    e.kind = kind;
    e.time = time;
    e.location = {0.25, 0.5};
    return e;
}

struct Merge {
    test::TempDir dir;
    fs::path existing = dir / "E";
    fs::path shot = dir / "S";
    RecordingRecipe e;
    RecordingRecipe s;

    Merge()
    {
        e.duration = 12.0;
        e.frameTimes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        s.duration = 4.0;
        s.frameTimes = {0.3, 1, 2, 3, 3.5};
    }
    void write()
    {
        writeRecording(existing, e);
        writeRecording(shot, s);
    }
    std::string prefix() const { return s.id.toString().substr(0, 8); }
};

TEST(SessionMerger, AppendsTheShotAfterTheExistingTimeline)
{
    Merge m;
    TimelineEvent hover = event(TimelineEvent::Kind::hover, 2.4);
    hover.gestureStart = 2.0;
    hover.gesture = HoverGesture::circle;
    m.e.events = {event(TimelineEvent::Kind::down, 3.0)};
    m.s.events = {event(TimelineEvent::Kind::down, 0.3), hover};
    m.s.capabilities = {false, true, false};
    m.write();
    const auto shotBefore = snapshot(m.shot);

    SessionMerger::merge(m.shot, m.existing);

    const RecordingManifest merged = readManifestOf(m.existing);
    ASSERT_EQ(merged.frames.size(), 15u);
    for (int k = 0; k < 5; ++k) {
        const FrameRecord& f = merged.frames[10 + k];
        EXPECT_EQ(f.index, 10 + k);
        EXPECT_EQ(f.file, fmt::format("frames/capture-{}-{:06d}.jpg", m.prefix(), k));
        EXPECT_NEAR(f.time, m.s.frameTimes[k] + 12.5, 1e-9);
        EXPECT_EQ(readFile(m.existing / f.file), fmt::format("jpeg {}", k));
    }
    EXPECT_NEAR(merged.frames[10].time, 12.8, 1e-9);
    EXPECT_NEAR(merged.duration, 12.5 + 4.0, 1e-9);
    EXPECT_EQ(merged.id, m.e.id);
    EXPECT_EQ(merged.capabilities, (CaptureCapabilities{true, true, false}));

    const auto events = sharedJSONDecoder().read<std::vector<TimelineEvent>>(m.existing / "events.json");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].time, 3.0);
    EXPECT_NEAR(events[1].time, 12.8, 1e-9);
    EXPECT_NEAR(events[2].time, 14.9, 1e-9);
    EXPECT_NEAR(*events[2].gestureStart, 14.5, 1e-9);
    EXPECT_EQ(events[2].gesture, HoverGesture::circle);

    const std::string prints = readFile(m.existing / "fingerprints.bin");
    ASSERT_EQ(prints.size(), 15u * 160 * 90);
    EXPECT_EQ(prints[9 * 160 * 90], static_cast<char>(7 + 9));  // the existing last frame
    EXPECT_EQ(prints[10 * 160 * 90], static_cast<char>(7 + 0)); // the shot's first frame
    EXPECT_TRUE(isLoadable(m.existing));
    EXPECT_EQ(snapshot(m.shot), shotBefore); // the shot is only read
}

TEST(SessionMerger, RefusesAShotOfAnotherSizeBeforeWritingAnything)
{
    struct Case {
        std::int64_t width, height, printHeight;
    };
    for (const Case c : {Case{640, 180, 90}, Case{320, 200, 90}, Case{320, 180, 45}}) {
        Merge m;
        m.s.pixelWidth = c.width;
        m.s.pixelHeight = c.height;
        m.s.fingerprintHeight = c.printHeight;
        m.write();
        const auto before = snapshot(m.existing);
        try {
            SessionMerger::merge(m.shot, m.existing);
            ADD_FAILURE() << "merged a shot of another size";
        } catch (const SessionMerger::MergeError& error) {
            EXPECT_STREQ(error.what(), "The new shot was recorded on a display of a different size, so it was kept "
                                       "as its own guide.");
        }
        EXPECT_EQ(snapshot(m.existing), before);
    }
}

TEST(SessionMerger, ADifferentDisplayOfTheSameSizeIsAccepted)
{
    Merge m;
    m.write();
    auto manifest = readManifestOf(m.shot);
    manifest.display.displayID = 99;
    manifest.display.pointWidth = 160;
    sharedJSONEncoder().write(manifest, m.shot / "manifest.json");
    EXPECT_NO_THROW(SessionMerger::checkCompatible(m.shot, m.existing));
}

TEST(SessionMerger, MissingOrUnreadableManifestsNameTheFile)
{
    struct Case {
        bool breakShot;
        bool remove;
        StoreError expected;
    };
    for (const Case& c : {Case{true, true, StoreError::missing("manifest.json")},
                          Case{false, true, StoreError::missing("manifest.json")},
                          Case{true, false, StoreError::corrupt("manifest.json")},
                          Case{false, false, StoreError::corrupt("manifest.json")}}) {
        Merge m;
        m.write();
        const fs::path broken = (c.breakShot ? m.shot : m.existing) / "manifest.json";
        if (c.remove)
            fs::remove(broken);
        else
            writeFileAtomically(broken, "{\"id\": 12");
        try {
            SessionMerger::merge(m.shot, m.existing);
            ADD_FAILURE() << "merged without a manifest";
        } catch (const StoreError& error) {
            EXPECT_EQ(error, c.expected);
        }
    }
}

TEST(SessionMerger, AnUnreadableFingerprintFileFailsTheMergeAndChangesNothing)
{
    struct Case {
        bool shot;
        bool remove;
        StoreError expected;
    };
    for (const Case& c : {Case{true, true, StoreError::missing("fingerprints.bin")},
                          Case{false, false, StoreError::corrupt("fingerprints.bin")},
                          Case{true, false, StoreError::corrupt("fingerprints.bin")}}) {
        Merge m;
        m.write();
        const fs::path prints = (c.shot ? m.shot : m.existing) / "fingerprints.bin";
        if (c.remove)
            fs::remove(prints);
        else
            writeFileAtomically(prints, "short");
        const auto before = snapshot(m.existing);
        try {
            SessionMerger::merge(m.shot, m.existing);
            ADD_FAILURE() << "merged without fingerprints";
        } catch (const StoreError& error) {
            EXPECT_EQ(error, c.expected);
        }
        EXPECT_EQ(snapshot(m.existing), before);
    }
}

TEST(SessionMerger, FrameAndAudioNamesMustStayInsideTheirFolder)
{
    for (const std::string bad : {"../outside.jpg", "/etc/passwd"}) {
        Merge m;
        m.write();
        test::writeText(m.dir / "outside.jpg", "not ours");
        auto manifest = readManifestOf(m.shot);
        manifest.frames[1].file = bad;
        sharedJSONEncoder().write(manifest, m.shot / "manifest.json");
        const auto before = snapshot(m.existing);
        EXPECT_THROW(SessionMerger::merge(m.shot, m.existing), StoreError) << bad;
        EXPECT_EQ(snapshot(m.existing), before);
    }
    Merge m;
    m.s.audio = AudioRecipe{};
    m.write();
    auto manifest = readManifestOf(m.shot);
    manifest.audioFile = "../E/fingerprints.bin";
    sharedJSONEncoder().write(manifest, m.shot / "manifest.json");
    EXPECT_THROW(SessionMerger::merge(m.shot, m.existing), StoreError);
}

TEST(SessionMerger, MergingTheSameShotTwiceFailsAndKeepsTheManifest)
{
    Merge m;
    m.write();
    SessionMerger::merge(m.shot, m.existing);
    const auto after = snapshot(m.existing);
    EXPECT_THROW(SessionMerger::merge(m.shot, m.existing), fs::filesystem_error);
    EXPECT_EQ(snapshot(m.existing), after);
}

TEST(SessionMerger, AFailureHalfwayLeavesTheRecordingAsItWasAndARetryWorks)
{
    Merge m;
    m.write();
    const auto before = snapshot(m.existing);
    const fs::path lost = m.shot / "frames" / "000003.jpg";
    fs::rename(lost, m.dir / "aside.jpg"); // the fourth copy fails
    EXPECT_THROW(SessionMerger::merge(m.shot, m.existing), fs::filesystem_error);
    EXPECT_EQ(snapshot(m.existing), before);
    EXPECT_TRUE(isLoadable(m.existing));

    fs::rename(m.dir / "aside.jpg", lost);
    SessionMerger::merge(m.shot, m.existing);
    EXPECT_EQ(readManifestOf(m.existing).frames.size(), 15u);
    EXPECT_TRUE(isLoadable(m.existing));
}

TEST(SessionMerger, AFailureWhileMovingFilesIntoPlaceIsUndone)
{
    Merge m;
    m.s.transcript = std::vector<TranscriptWord>{{"hello", 0.5, 0.9}};
    m.write();
    // The events file cannot be replaced: it is a folder with something in it.
    fs::remove(m.existing / "events.json");
    test::writeText(m.existing / "events.json" / "keep", "x");
    const auto before = snapshot(m.existing);
    EXPECT_THROW(SessionMerger::merge(m.shot, m.existing), fs::filesystem_error);
    EXPECT_EQ(snapshot(m.existing), before);
    EXPECT_TRUE(isLoadable(m.existing));
    for (const auto& entry : fs::recursive_directory_iterator(m.existing))
        EXPECT_EQ(entry.path().filename().string().find(".merge-"), std::string::npos) << entry.path();
}

TEST(SessionMerger, AShotWithoutNarrationLeavesTheAudioAlone)
{
    Merge m;
    m.e.audio = AudioRecipe{8000, 1, 2.0, 0.4};
    m.write();
    const std::string audio = readFile(m.existing / "audio.caf");
    SessionMerger::merge(m.shot, m.existing);
    const auto merged = readManifestOf(m.existing);
    EXPECT_EQ(merged.audioFile, "audio.caf");
    EXPECT_EQ(merged.audioStartOffset, 0.4);
    EXPECT_TRUE(merged.capabilities.microphone);
    EXPECT_EQ(readFile(m.existing / "audio.caf"), audio);
}

TEST(SessionMerger, TheShotsNarrationIsCopiedWhenTheRecordingHadNone)
{
    Merge m;
    m.s.audio = AudioRecipe{8000, 1, 1.0, 0.2};
    m.write();
    SessionMerger::merge(m.shot, m.existing);
    const auto merged = readManifestOf(m.existing);
    EXPECT_EQ(merged.audioFile, "audio.caf");
    EXPECT_NEAR(merged.audioStartOffset, 0.2 + 12.5, 1e-9);
    EXPECT_TRUE(merged.capabilities.microphone);
    EXPECT_EQ(readFile(m.existing / "audio.caf"), readFile(m.shot / "audio.caf"));
}

TEST(SessionMerger, AppendsTheShotsNarrationAfterSilence)
{
    Merge m;
    m.e.audio = AudioRecipe{8000, 1, 10.0, 1.0, 1000}; // ends at 11.0
    m.s.audio = AudioRecipe{8000, 1, 0.5, 0.1, -2000}; // starts at 12.6 on the merged timeline
    m.write();
    SessionMerger::merge(m.shot, m.existing);

    const auto merged = readManifestOf(m.existing);
    EXPECT_EQ(merged.audioFile, "audio.caf");
    EXPECT_EQ(merged.audioStartOffset, 1.0);
    EXPECT_FALSE(fs::exists(m.existing / "audio-merged.caf"));
    auto audio = CafAudioFile::open(m.existing / "audio.caf");
    EXPECT_EQ(audio.format(), CafAudioFile::pcm16(8000, 1));
    ASSERT_EQ(audio.frameCount(), 80000 + 12800 + 4000);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(audio.frameCount()));
    ASSERT_EQ(audio.readShort(samples.data(), audio.frameCount()), audio.frameCount());
    EXPECT_EQ(samples[79999], 1000);
    EXPECT_EQ(samples[80000], 0);
    EXPECT_EQ(samples[80000 + 12799], 0);
    EXPECT_EQ(samples[80000 + 12800], -2000);
    EXPECT_TRUE(isLoadable(m.existing));
}

TEST(SessionMerger, NarrationOfAnotherFormatStaysAsItWasAndTheMergeCompletes)
{
    Merge m;
    m.e.audio = AudioRecipe{8000, 1, 1.0, 0};
    m.s.audio = AudioRecipe{16000, 2, 1.0, 0};
    m.write();
    const std::string audio = readFile(m.existing / "audio.caf");
    SessionMerger::merge(m.shot, m.existing);
    EXPECT_EQ(readFile(m.existing / "audio.caf"), audio);
    EXPECT_EQ(readManifestOf(m.existing).frames.size(), 15u);
    EXPECT_FALSE(fs::exists(m.existing / "audio-merged.caf"));
}

TEST(SessionMerger, TranscriptsFollowTheNarration)
{
    const std::vector<TranscriptWord> old{{"first", 1.0, 1.4}};
    const std::vector<TranscriptWord> shotWords{{"second", 0.5, 0.9}};
    {
        // Both transcribed: the shot's words follow, shifted.
        Merge m;
        m.e.audio = AudioRecipe{};
        m.s.audio = AudioRecipe{};
        m.e.transcript = old;
        m.s.transcript = shotWords;
        m.write();
        SessionMerger::merge(m.shot, m.existing);
        const auto words = sharedJSONDecoder().read<std::vector<TranscriptWord>>(m.existing / "transcript.json");
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(words[0], old[0]);
        EXPECT_EQ(words[1].text, "second");
        EXPECT_NEAR(words[1].start, 13.0, 1e-9);
        EXPECT_NEAR(words[1].end, 13.4, 1e-9);
    }
    {
        // The shot's narration was never transcribed: the old transcript no
        // longer covers the audio and goes, so everything is transcribed again.
        Merge m;
        m.e.audio = AudioRecipe{};
        m.s.audio = AudioRecipe{};
        m.e.transcript = old;
        m.write();
        SessionMerger::merge(m.shot, m.existing);
        EXPECT_FALSE(fs::exists(m.existing / "transcript.json"));
        EXPECT_TRUE(isLoadable(m.existing));
    }
    {
        // No narration in the shot: the transcript stays.
        Merge m;
        m.e.audio = AudioRecipe{};
        m.e.transcript = old;
        m.write();
        SessionMerger::merge(m.shot, m.existing);
        EXPECT_EQ(sharedJSONDecoder().read<std::vector<TranscriptWord>>(m.existing / "transcript.json"), old);
    }
}

} // namespace
} // namespace quorva
