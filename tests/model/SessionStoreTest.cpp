#include "Fixtures.h"

#include "model/AtomicFile.h"
#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

using namespace quorva;
namespace fs = std::filesystem;

namespace {

class SessionStoreTest : public ::testing::Test {
protected:
    // A recording folder with `frames` frames and, when given, a guide.
    fs::path addRecording(const char* created, int frames, const std::optional<Guide>& guide = std::nullopt,
                          std::optional<Uuid> id = std::nullopt)
    {
        RecordingManifest m = test::sampleManifest();
        m.id = id.value_or(Uuid::random());
        m.createdAt = test::fixedDate(created);
        m.frames.clear();
        for (int i = 0; i < frames; ++i)
            m.frames.push_back({i, i * 0.5, FrameRecord::fileName(i)});
        const fs::path folder = store.makeFramesFolder(m.id);
        sharedJSONEncoder().write(m, folder / "manifest.json");
        if (guide) {
            Guide g = *guide;
            g.recordingID = m.id;
            sharedJSONEncoder().write(g, folder / "guide.json");
        }
        return folder;
    }

    static Guide guideNaming(std::vector<std::optional<std::string>> appNames, std::int64_t firstFrame = 0)
    {
        Guide g = test::sampleGuide();
        g.steps.clear();
        for (const auto& name : appNames) {
            Step s;
            s.title = "Step";
            s.appName = name;
            s.frameIndex = g.steps.empty() ? firstFrame : 0;
            g.steps.push_back(s);
        }
        return g;
    }

    // Every file below the root with its bytes: reading must change none of them.
    std::map<fs::path, std::string> snapshot() const
    {
        std::map<fs::path, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            if (entry.is_regular_file())
                files[entry.path()] = readFile(entry.path());
        return files;
    }

    test::TempDir dir;
    SessionStore store{dir / "Quorva" / "Sessions"};
};

TEST_F(SessionStoreTest, EmptyFolderListsNothing)
{
    EXPECT_TRUE(fs::is_directory(store.root()));
    EXPECT_TRUE(store.listSessions().empty());
    SessionStore missing(dir / "no" / "such");
    fs::remove_all(dir / "no");
    EXPECT_TRUE(missing.listSessions().empty());
}

TEST_F(SessionStoreTest, ListsReadableRecordingsNewestFirstAndSkipsTheRest)
{
    const auto older = addRecording("2025-01-01T10:00:00Z", 2, guideNaming({"Ledger"}));
    const auto newer = addRecording("2025-02-01T10:00:00Z", 0);
    test::writeText(store.root() / ".DS_Store", "junk");
    test::writeText(store.root() / "stray.txt", "junk");
    fs::create_directories(store.root() / "no-manifest" / "frames");
    const auto corruptManifest = addRecording("2025-03-01T10:00:00Z", 1);
    test::writeText(corruptManifest / "manifest.json", "{\"id\": truncated");
    const auto corruptGuide = addRecording("2024-12-01T10:00:00Z", 1);
    test::writeText(corruptGuide / "guide.json", "{}");

    const auto before = snapshot();
    const auto sessions = store.listSessions();
    EXPECT_EQ(snapshot(), before); // reading changes nothing on disk

    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0].directory, newer);
    EXPECT_EQ(sessions[1].directory, older);
    EXPECT_EQ(sessions[2].directory, corruptGuide);

    EXPECT_EQ(sessions[1].guideTitle, "Create an invoice in Ledger");
    EXPECT_EQ(sessions[1].stepCount, 1);
    EXPECT_EQ(sessions[1].appName, "Ledger");
    EXPECT_EQ(sessions[1].frameCount, 2);
    EXPECT_TRUE(sessions[1].hasAudio);
    EXPECT_EQ(sessions[1].duration, 12.5);

    EXPECT_FALSE(sessions[0].guideTitle || sessions[0].stepCount || sessions[0].appName || sessions[0].thumbnailFile);
    EXPECT_FALSE(sessions[2].guideTitle || sessions[2].stepCount || sessions[2].appName);
}

TEST_F(SessionStoreTest, ThumbnailFollowsTheFirstStepsFrame)
{
    struct Case {
        int frames;
        std::int64_t firstFrame;
        std::optional<std::string> expected;
    };
    for (const auto& c : {Case{5, 3, "frames/000003.jpg"}, Case{5, 7, "frames/000000.jpg"},
                          Case{5, -1, "frames/000000.jpg"}, Case{0, 0, std::nullopt}}) {
        const auto folder = addRecording("2025-01-01T10:00:00Z", c.frames, guideNaming({"A"}, c.firstFrame));
        EXPECT_EQ(SessionStore::loadSessionSummary(folder)->thumbnailFile, c.expected) << c.firstFrame;
    }
    // Without a guide the first frame represents the recording.
    EXPECT_EQ(SessionStore::loadSessionSummary(addRecording("2025-01-01T10:00:00Z", 2))->thumbnailFile,
              "frames/000000.jpg");
}

TEST_F(SessionStoreTest, ThumbnailNeverPointsOutsideTheRecording)
{
    const auto folder = addRecording("2025-01-01T10:00:00Z", 1);
    auto m = sharedJSONDecoder().read<RecordingManifest>(folder / "manifest.json");
    m.frames[0].file = "../../../etc/passwd";
    sharedJSONEncoder().write(m, folder / "manifest.json");
    const auto summary = SessionStore::loadSessionSummary(folder);
    ASSERT_TRUE(summary);
    EXPECT_FALSE(summary->thumbnailFile);
}

TEST_F(SessionStoreTest, ApplicationNameIsTheMostFrequentFirstSeenOnTies)
{
    using Names = std::vector<std::optional<std::string>>;
    struct Case {
        Names names;
        std::optional<std::string> expected;
    };
    for (const auto& c : {Case{{"A", "B", "B", "A"}, "A"}, Case{{"A", "B", "B"}, "B"},
                          Case{{std::nullopt, "", "C"}, "C"}, Case{{std::nullopt, ""}, std::nullopt},
                          Case{{}, std::nullopt}}) {
        const auto folder = addRecording("2025-01-01T10:00:00Z", 1, guideNaming(c.names));
        EXPECT_EQ(SessionStore::loadSessionSummary(folder)->appName, c.expected);
    }
}

TEST_F(SessionStoreTest, SummaryUsesTheManifestIdentifierAndTheRealFolder)
{
    const Uuid id = Uuid::random();
    const fs::path odd = store.root() / "renamed-by-hand";
    RecordingManifest m = test::sampleManifest();
    m.id = id;
    fs::create_directories(odd);
    sharedJSONEncoder().write(m, odd / "manifest.json");
    const auto sessions = store.listSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].id, id);
    EXPECT_EQ(sessions[0].directory, odd);
    // Addressing by identifier uses the identifier's folder, not this one.
    EXPECT_THROW(store.renameGuide(id, "New"), StoreError);
    EXPECT_EQ(store.makeFramesFolder(id), store.root() / id.toString());
}

TEST_F(SessionStoreTest, RenameGuide)
{
    const Uuid id = Uuid::random();
    addRecording("2025-01-01T10:00:00Z", 1, std::nullopt, id);
    try {
        store.renameGuide(id, "New title");
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::missing);
        EXPECT_EQ(e.description(), "Missing guide.json in the recording folder.");
    }

    const fs::path file = store.folderFor(id) / "guide.json";
    test::writeText(file, "{\"broken\"");
    try {
        store.renameGuide(id, "New title");
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::corrupt);
        EXPECT_EQ(e.description(), "The recording's guide.json could not be read.");
    }
    EXPECT_EQ(readFile(file), "{\"broken\"");

    Guide original = test::sampleGuide();
    original.recordingID = id;
    sharedJSONEncoder().write(original, file);
    const Date before = wholeSeconds(now());
    store.renameGuide(id, "  New title ");
    Guide renamed = sharedJSONDecoder().read<Guide>(file);
    EXPECT_EQ(renamed.title, "  New title "); // as given, not trimmed
    EXPECT_GE(renamed.updatedAt, before);
    renamed.title = original.title;
    renamed.updatedAt = original.updatedAt;
    EXPECT_TRUE(renamed == original);
}

TEST_F(SessionStoreTest, MakeFramesFolderIsIdempotentAndRecreatesTheRoot)
{
    const Uuid id = Uuid::random();
    fs::remove_all(store.root());
    const auto folder = store.makeFramesFolder(id);
    EXPECT_EQ(folder, store.root() / id.toString());
    EXPECT_TRUE(fs::is_directory(folder / "frames"));
    EXPECT_EQ(store.makeFramesFolder(id), folder);
}

TEST_F(SessionStoreTest, FolderSizeAddsEveryFileBelow)
{
    fs::create_directories(dir / "sized" / "empty");
    EXPECT_EQ(SessionStore::folderSize(dir / "sized"), 0);
    test::writeText(dir / "sized" / "sub" / "a", std::string(10, 'a'));
    test::writeText(dir / "sized" / "sub" / ".hidden", std::string(20, 'b'));
    EXPECT_EQ(SessionStore::folderSize(dir / "sized"), 30);
    EXPECT_EQ(SessionStore::folderSize(dir / "missing"), 0);
}

// Damaged files used to make recordings drop out, or lose their guide, without a word.
TEST_F(SessionStoreTest, ProblemsNameEveryUnreadableFileAndChangeNothing)
{
    const fs::path good = addRecording("2025-01-01T10:00:00Z", 1, test::sampleGuide());
    const fs::path badManifest = addRecording("2025-01-02T10:00:00Z", 1);
    test::writeText(badManifest / "manifest.json", "{damaged");
    const fs::path badGuide = addRecording("2025-01-03T10:00:00Z", 1);
    test::writeText(badGuide / "guide.json", "{damaged");
    const auto before = snapshot();

    const auto problems = store.problems();
    EXPECT_EQ(problems.unreadableManifests, std::vector<fs::path>{badManifest / "manifest.json"});
    EXPECT_EQ(problems.unreadableGuides, std::vector<fs::path>{badGuide / "guide.json"});
    EXPECT_TRUE(problems.duplicateFolders.empty());
    EXPECT_EQ(store.listSessions().size(), 2u);
    EXPECT_EQ(snapshot(), before);
    (void)good;
}

// A copied recording folder (the same identifier) used to give two rows with one identifier.
TEST_F(SessionStoreTest, ACopiedRecordingIsListedOnceAndTheCopyIsReported)
{
    const Uuid id = Uuid::random();
    const fs::path original = addRecording("2025-01-01T10:00:00Z", 2, std::nullopt, id);
    for (const char* name : {"A copy", "ZZ copy"}) {
        fs::create_directories(store.root() / name);
        fs::copy(original, store.root() / name, fs::copy_options::recursive);
    }
    const auto sessions = store.listSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].directory, original); // the folder named by the identifier
    EXPECT_EQ(store.problems().duplicateFolders,
              (std::vector<fs::path>{store.root() / "A copy", store.root() / "ZZ copy"}));
}

} // namespace
