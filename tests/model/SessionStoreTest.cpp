#include "Fixtures.h"

#include "model/AtomicFile.h"
#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"
#include "support/TempDir.h"
#include "support/WithoutPermissionOverride.h"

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

// Sessions as a file or unreadable gave an empty library and no word.
TEST_F(SessionStoreTest, ASessionsFolderThatIsAFileOrCantBeReadIsSaidSo)
{
    test::TempDir other;
    test::writeText(other / "Sessions", "a file, not a folder");
    SessionStore file(other / "Sessions");
    const auto asFile = file.list();
    EXPECT_TRUE(asFile.sessions.empty());
    ASSERT_TRUE(asFile.problems.sessionsFolder);
    EXPECT_EQ(*asFile.problems.sessionsFolder, (other / "Sessions").string() + " is a file, not a folder.");

    addRecording("2025-01-01T10:00:00Z", 1);
    fs::permissions(store.root(), fs::perms::none);
    {
        test::WithoutPermissionOverride binding;
        ASSERT_TRUE(binding.binds());
        const auto denied = store.list();
        EXPECT_TRUE(denied.sessions.empty());
        ASSERT_TRUE(denied.problems.sessionsFolder);
        EXPECT_NE(denied.problems.sessionsFolder->find("isn't allowed to read " + store.root().string()),
                  std::string::npos)
            << *denied.problems.sessionsFolder;
    }
    fs::permissions(store.root(), fs::perms::owner_all);
    EXPECT_FALSE(store.list().problems.sessionsFolder);
}

// A manifest its owner made unreadable (chmod 000) was called "damaged".
TEST_F(SessionStoreTest, FilesQuorvaIsNotAllowedToReadAreNotCalledDamaged)
{
    const fs::path lockedManifest = addRecording("2025-01-01T10:00:00Z", 1, test::sampleGuide());
    const fs::path lockedGuide = addRecording("2025-01-02T10:00:00Z", 1, test::sampleGuide());
    fs::permissions(lockedManifest / "manifest.json", fs::perms::none);
    fs::permissions(lockedGuide / "guide.json", fs::perms::none);
    SessionStore::Listing listing;
    {
        test::WithoutPermissionOverride binding;
        ASSERT_TRUE(binding.binds());
        listing = SessionStore(store.root()).list();
    }
    EXPECT_EQ(listing.problems.deniedManifests, std::vector<fs::path>{lockedManifest / "manifest.json"});
    EXPECT_EQ(listing.problems.deniedGuides, std::vector<fs::path>{lockedGuide / "guide.json"});
    EXPECT_TRUE(listing.problems.unreadableManifests.empty());
    EXPECT_TRUE(listing.problems.unreadableGuides.empty());
    ASSERT_EQ(listing.sessions.size(), 1u);
    EXPECT_EQ(listing.sessions[0].directory, lockedGuide);
    EXPECT_FALSE(listing.sessions[0].guideTitle);
}

// A Sessions entry that was a symbolic link to a folder elsewhere was listed
// as an ordinary guide (and written through).
TEST_F(SessionStoreTest, AnEntryThatIsASymbolicLinkIsNeverFollowedAndIsReported)
{
    test::TempDir elsewhere;
    SessionStore outside(elsewhere / "Sessions");
    RecordingManifest m = test::sampleManifest();
    m.id = Uuid::random();
    const fs::path target = outside.makeFramesFolder(m.id);
    sharedJSONEncoder().write(m, target / "manifest.json");
    fs::create_directory_symlink(target, store.root() / m.id.toString());
    fs::create_symlink(elsewhere / "nothing", store.root() / "dangling");

    const auto listing = store.list();
    EXPECT_TRUE(listing.sessions.empty());
    EXPECT_EQ(listing.problems.linkedEntries, std::vector<fs::path>{store.root() / m.id.toString()});
    EXPECT_TRUE(store.listSessions().empty());
}

// A guide of 100,000 steps held up the first window 12.8 s, a manifest of a
// million frames 7.5 s: the quick listing leaves recordings with large files
// for later, and reading them later lists them.
TEST_F(SessionStoreTest, AQuickListingLeavesLargeFilesForLaterAndSummarizingListsThem)
{
    const fs::path small = addRecording("2025-01-01T10:00:00Z", 2, test::sampleGuide());
    const fs::path large = addRecording("2025-01-02T10:00:00Z", 2, test::sampleGuide());
    {
        Guide big = test::sampleGuide();
        big.title = "Many steps";
        const Step step = big.steps.front();
        big.steps.assign(4000, step);
        sharedJSONEncoder().write(big, large / "guide.json");
    }
    const std::uint64_t cap = fs::file_size(large / "guide.json") - 1;
    ASSERT_GT(cap, fs::file_size(small / "guide.json"));

    const auto quick = store.list(cap);
    ASSERT_EQ(quick.sessions.size(), 1u);
    EXPECT_EQ(quick.sessions[0].directory, small);
    EXPECT_EQ(quick.deferred, std::vector<fs::path>{large});
    EXPECT_TRUE(quick.problems.empty());

    store.summarize(quick.deferred);
    const auto later = store.list(cap);
    EXPECT_TRUE(later.deferred.empty());
    ASSERT_EQ(later.sessions.size(), 2u);
    EXPECT_EQ(later.sessions[0].guideTitle, "Many steps");
    EXPECT_EQ(later.sessions[0].stepCount, 4000);

    // Remembered only while its files stay as they were: a new guide is read again.
    Guide renamed = test::sampleGuide();
    renamed.title = "Renamed";
    sharedJSONEncoder().write(renamed, large / "guide.json");
    const auto changed = store.list(cap);
    ASSERT_EQ(changed.sessions.size(), 2u);
    EXPECT_EQ(changed.sessions[0].guideTitle, "Renamed");
}

TEST_F(SessionStoreTest, FilesTooLargeToReadAreReportedNotRead)
{
    const fs::path huge = addRecording("2025-01-01T10:00:00Z", 1, test::sampleGuide());
    fs::resize_file(huge / "guide.json", SessionStore::kLargestReadBytes + 1);
    const auto listing = store.list();
    ASSERT_EQ(listing.sessions.size(), 1u);
    EXPECT_FALSE(listing.sessions[0].guideTitle);
    EXPECT_EQ(listing.problems.tooLargeFiles, std::vector<fs::path>{huge / "guide.json"});
}

} // namespace
