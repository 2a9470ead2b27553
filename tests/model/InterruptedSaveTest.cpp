// Saves cut short by a killed process, the temporary files they leave, and
// record files that are symbolic links.
#include "Fixtures.h"

#include "model/AtomicFile.h"
#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quorva;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> temporaryFiles(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (isAtomicWriteTemporaryName(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    return names;
}

mode_t modeOf(const fs::path& file)
{
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

void setWrittenAt(const fs::path& file, std::time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The id of a process that has ended (and been reaped).
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(InterruptedSaveTest, TemporaryNames)
{
    struct Case {
        const char* name;
        bool temporary;
    };
    const Case cases[] = {
        {".guide.json.tmp-1234-0123456789ab", true},
        {".guide.json.tmp-0123456789ab", true}, // written by older builds
        {".manifest.json.tmp-7-fedcba987654", true},
        {"guide.json", false},
        {"guide.json.tmp-1234-0123456789ab", false}, // not hidden
        {".guide.json.tmp-1234-0123456789", false},  // 11 digits
        {".guide.json.tmp-12x4-0123456789ab", false},
        {".guide.json.tmp-1234-0123456789AB", false},
        {".tmp-1234-0123456789ab", false},
        {".guide.json.bak", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAtomicWriteTemporaryName(c.name), c.temporary) << c.name;
}

// Which temporary files count as left over from an interrupted write.
TEST(InterruptedSaveTest, LeftoversAreThoseWhoseWriterIsGone)
{
    test::TempDir dir;
    const std::time_t longAgo = 1'000'000'000; // 2001, before any running process
    struct Case {
        std::string name;
        std::optional<std::time_t> writtenAt; // now when absent
        bool leftover;
    };
    const std::string ours = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid());
    const std::string ended = std::to_string(endedProcess());
    const std::vector<Case> cases = {
        {".guide.json.tmp-" + ended + "-000000000001", std::nullopt, true},       // its writer ended
        {".guide.json.tmp-" + ours + "-000000000002", std::nullopt, true},        // ours, but not being written
        {".guide.json.tmp-" + parent + "-000000000003", std::nullopt, false},     // a live writer, written now
        {".guide.json.tmp-" + parent + "-000000000004", longAgo, true},           // written before that process began
        {".guide.json.tmp-000000000005", longAgo, true},                          // old name, before we started
        {".guide.json.tmp-000000000006", std::nullopt, false},                    // old name, written now
        {"guide.json", longAgo, false},
    };
    for (const Case& c : cases) {
        test::writeText(dir / c.name, "{\"partial\":");
        if (c.writtenAt)
            setWrittenAt(dir / c.name, *c.writtenAt);
    }
    for (const Case& c : cases)
        EXPECT_EQ(isAtomicWriteLeftover(dir / c.name), c.leftover) << c.name;

    EXPECT_EQ(removeAtomicWriteLeftovers(dir.path()), 4u);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(dir / c.name), !c.leftover) << c.name;
}

// Clean-ups running beside saves of this process never take a temporary
// file from under a save in progress.
TEST(InterruptedSaveTest, SavesInProgressAreNeverRemoved)
{
    test::TempDir dir;
    std::atomic<bool> done{false};
    std::thread cleaner([&] {
        while (!done)
            removeAtomicWriteLeftovers(dir.path());
    });
    const std::string bytes(256 * 1024, 'x');
    int failures = 0;
    for (int i = 0; i < 60; ++i) {
        try {
            writeFileAtomically(dir / "guide.json", bytes);
        } catch (const std::system_error&) {
            ++failures;
        }
    }
    done = true;
    cleaner.join();
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

// A child that saves `guide` to `file` over and over until it is killed.
pid_t startSaving(Guide guide, const fs::path& file)
{
    const pid_t child = ::fork();
    if (child == 0) {
        for (int n = 0;; ++n) {
            guide.title = "Save " + std::to_string(n);
            sharedJSONEncoder().write(guide, file);
        }
    }
    return child;
}

void killAndReap(pid_t child)
{
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// A child process saves guide.json over and over and is killed at a random
// moment, a few hundred times: the guide always decodes. Then a save is
// stopped while its temporary file is there and killed, so that at least one
// kill lands mid-write however busy the machine is (random kills alone may
// all miss a write): the next listing of the folder removes every temporary
// file the kills left.
TEST(InterruptedSaveTest, KilledSavesLeaveADecodableGuideAndNoTemporaryFiles)
{
    test::TempDir dir;
    const fs::path folder = dir / "recording";
    fs::create_directories(folder);
    RecordingManifest manifest = test::sampleManifest();
    sharedJSONEncoder().write(manifest, folder / "manifest.json");
    Guide guide = test::sampleGuide();
    guide.recordingID = manifest.id;
    sharedJSONEncoder().write(guide, folder / "guide.json");
    // A larger guide makes each save take long enough to be cut in half.
    for (int i = 0; i < 3; ++i)
        guide.steps.insert(guide.steps.end(), guide.steps.begin(), guide.steps.end());

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay(500, 8000);
    int leftBehind = 0;
    for (int round = 0; round < 300; ++round) {
        const pid_t child = startSaving(guide, folder / "guide.json");
        ASSERT_GE(child, 0);
        ::usleep(static_cast<useconds_t>(delay(random)));
        killAndReap(child);
        ASSERT_NO_THROW(sharedJSONDecoder().read<Guide>(folder / "guide.json")) << "round " << round;
        leftBehind = std::max(leftBehind, static_cast<int>(temporaryFiles(folder).size()));
    }

    // A writer caught mid-write: stopped as soon as its temporary file shows,
    // killed if the file is still there once it has stopped (else let go on).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int attempt = 0; attempt < 20 && std::chrono::steady_clock::now() < giveUp; ++attempt) {
        const std::size_t before = temporaryFiles(folder).size();
        const pid_t child = startSaving(guide, folder / "guide.json");
        ASSERT_GE(child, 0);
        bool caught = false;
        const auto attemptEnds = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!caught && std::chrono::steady_clock::now() < attemptEnds) {
            if (temporaryFiles(folder).size() <= before)
                continue;
            ::kill(child, SIGSTOP);
            int status = 0;
            ::waitpid(child, &status, WUNTRACED);
            caught = temporaryFiles(folder).size() > before;
            if (!caught)
                ::kill(child, SIGCONT);
        }
        killAndReap(child);
        ASSERT_NO_THROW(sharedJSONDecoder().read<Guide>(folder / "guide.json")) << "attempt " << attempt;
        leftBehind = std::max(leftBehind, static_cast<int>(temporaryFiles(folder).size()));
        if (caught)
            break;
    }
    if (leftBehind == 0)
        GTEST_SKIP() << "no save could be caught with its temporary file in 20 tries: the clean-up of killed "
                        "saves was not exercised on this machine";

    // The kills did leave temporary files, which a size never counts.
    EXPECT_GT(leftBehind, 0);
    std::int64_t records = 0;
    for (const char* name : {"manifest.json", "guide.json"})
        records += static_cast<std::int64_t>(fs::file_size(folder / name));
    EXPECT_EQ(SessionStore::folderSize(folder), records);

    const auto summary = SessionStore::loadSessionSummary(folder);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(temporaryFiles(folder).empty());
}

TEST(InterruptedSaveTest, SymbolicLinkInPlaceOfARecordIsRefused)
{
    test::TempDir dir;
    const fs::path folder = dir / "recording";
    fs::create_directories(folder);
    test::writeText(dir / "elsewhere.json", "keep me");
    fs::create_symlink(dir / "elsewhere.json", folder / "guide.json");
    const Guide guide = test::sampleGuide();
    try {
        sharedJSONEncoder().write(guide, folder / "guide.json");
        ADD_FAILURE() << "a symbolic link was replaced";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ELOOP);
        EXPECT_NE(std::string(error.what()).find("guide.json is a symbolic link"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(fs::is_symlink(folder / "guide.json"));
    EXPECT_EQ(readFile(dir / "elsewhere.json"), "keep me");
    EXPECT_TRUE(temporaryFiles(folder).empty());

    // A link to a folder: refused too, and the folder keeps its mode.
    fs::create_directories(dir / "target-folder");
    fs::permissions(dir / "target-folder", fs::perms(0755));
    fs::create_symlink(dir / "target-folder", folder / "manifest.json");
    EXPECT_THROW(sharedJSONEncoder().write(test::sampleManifest(), folder / "manifest.json"), std::system_error);
    EXPECT_EQ(modeOf(dir / "target-folder"), 0755u);
}

// The mode of the replaced file is kept without following links (a private
// write takes the group's and others' rights away); new files get 0600, or
// 0644 for files meant for everyone, whatever the creation mask.
TEST(InterruptedSaveTest, ModesOfWrittenFiles)
{
    test::TempDir dir;
    const mode_t mask = ::umask(0);
    writeFileAtomically(dir / "plain.txt", "a");
    EXPECT_EQ(modeOf(dir / "plain.txt"), 0600u);
    writeFileAtomically(dir / "shared.txt", "a", kSharedFileWrite);
    EXPECT_EQ(modeOf(dir / "shared.txt"), 0644u);
    sharedJSONEncoder().write(test::sampleGuide(), dir / "guide.json");
    EXPECT_EQ(modeOf(dir / "guide.json"), 0600u);

    fs::permissions(dir / "shared.txt", fs::perms(0640));
    writeFileAtomically(dir / "shared.txt", "b", kSharedFileWrite);
    EXPECT_EQ(modeOf(dir / "shared.txt"), 0640u);
    fs::permissions(dir / "plain.txt", fs::perms(0640));
    writeFileAtomically(dir / "plain.txt", "b");
    EXPECT_EQ(modeOf(dir / "plain.txt"), 0600u);
    fs::permissions(dir / "plain.txt", fs::perms(0400));
    writeFileAtomically(dir / "plain.txt", "c");
    EXPECT_EQ(modeOf(dir / "plain.txt"), 0400u) << "a private file the user made read-only stays so";

    // Replacing a link (where links are allowed) takes the usual mode, not
    // the mode of what the link points to.
    fs::create_directories(dir / "folder");
    fs::permissions(dir / "folder", fs::perms(0755));
    fs::create_symlink(dir / "folder", dir / "link");
    writeFileAtomically(dir / "link", "c", kSharedFileWrite);
    EXPECT_EQ(modeOf(dir / "link"), 0644u);
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(modeOf(dir / "folder"), 0755u);

    // Under the usual mask too.
    ::umask(022);
    writeFileAtomically(dir / "new.txt", "d");
    EXPECT_EQ(modeOf(dir / "new.txt"), 0600u);
    ::umask(mask);
}

} // namespace
