#include "model/PrivateFiles.h"
#include "model/SessionStore.h"
#include "model/UserDefaults.h"
#include "model/Uuid.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorva {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return 07777;
    return info.st_mode & 07777;
}

// Runs the test under the usual mask (022), as a user's session has it.
class UsualMask : public ::testing::Test {
protected:
    void SetUp() override { saved_ = ::umask(022); }
    void TearDown() override { ::umask(saved_); }

private:
    mode_t saved_ = 022;
};

using PrivateFiles = UsualMask;

TEST_F(PrivateFiles, FoldersMadeAreTheUsersOnlyAndThoseThatExistKeepTheirMode)
{
    test::TempDir dir;
    fs::create_directories(dir / "existing");
    fs::permissions(dir / "existing", fs::perms(0755));
    createPrivateFolders(dir / "existing" / "a" / "b");
    EXPECT_EQ(modeOf(dir / "existing"), 0755u);
    EXPECT_EQ(modeOf(dir / "existing" / "a"), 0700u);
    EXPECT_EQ(modeOf(dir / "existing" / "a" / "b"), 0700u);
    // Again: nothing to make, no error.
    std::error_code error;
    EXPECT_TRUE(createPrivateFolders(dir / "existing" / "a" / "b", error)) << error.message();

    // A file in the way is an error, not a folder made elsewhere.
    test::writeText(dir / "file", "x");
    EXPECT_FALSE(createPrivateFolders(dir / "file" / "below", error));
    EXPECT_EQ(error, std::make_error_code(std::errc::not_a_directory));
    EXPECT_THROW(createPrivateFolders(dir / "file" / "below"), fs::filesystem_error);
}

TEST_F(PrivateFiles, FilesOpenedAreTheUsersOnlyAndNeverThroughALink)
{
    test::TempDir dir;
    const int fd = openPrivateFile(dir / "new");
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(modeOf(dir / "new"), 0600u);

    test::writeText(dir / "older", "old");
    fs::permissions(dir / "older", fs::perms(0644));
    const int again = openPrivateFile(dir / "older");
    ASSERT_GE(again, 0);
    ::close(again);
    EXPECT_EQ(modeOf(dir / "older"), 0600u);
    EXPECT_EQ(fs::file_size(dir / "older"), 0u);

    test::writeText(dir / "target", "keep");
    fs::create_symlink(dir / "target", dir / "link");
    EXPECT_LT(openPrivateFile(dir / "link"), 0);
    EXPECT_EQ(fs::file_size(dir / "target"), 4u);
}

TEST_F(PrivateFiles, ATreeIsMadePrivateWithoutFollowingLinks)
{
    test::TempDir dir;
    const fs::path root = dir / "Quorva";
    test::writeText(root / "Sessions" / "A" / "frames" / "000000.jpg", "jpeg");
    test::writeText(root / "Sessions" / "A" / "manifest.json", "{}");
    fs::permissions(root / "Sessions" / "A" / "frames" / "000000.jpg", fs::perms(0644));
    fs::permissions(root / "Sessions" / "A" / "frames", fs::perms(0755));
    fs::permissions(root / "Sessions", fs::perms(0755));
    fs::permissions(root, fs::perms(0755));
    // What a link points to, outside, is not Quorva's to change.
    test::writeText(dir / "elsewhere" / "file", "not ours");
    fs::permissions(dir / "elsewhere", fs::perms(0755));
    fs::permissions(dir / "elsewhere" / "file", fs::perms(0644));
    fs::create_directory_symlink(dir / "elsewhere", root / "Sessions" / "link");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0666), 0);
    const unsigned pipeMode = modeOf(root / "pipe");

    EXPECT_EQ(makePrivateTree(root), 6u);
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(root / "Sessions"), 0700u);
    EXPECT_EQ(modeOf(root / "Sessions" / "A"), 0700u);
    EXPECT_EQ(modeOf(root / "Sessions" / "A" / "frames"), 0700u);
    EXPECT_EQ(modeOf(root / "Sessions" / "A" / "frames" / "000000.jpg"), 0600u);
    EXPECT_EQ(modeOf(root / "Sessions" / "A" / "manifest.json"), 0600u);
    EXPECT_EQ(modeOf(dir / "elsewhere"), 0755u);
    EXPECT_EQ(modeOf(dir / "elsewhere" / "file"), 0644u);
    EXPECT_EQ(modeOf(root / "pipe"), pipeMode);
    // Nothing left to change.
    EXPECT_EQ(makePrivateTree(root), 0u);
}

TEST_F(PrivateFiles, TheSweepAtStartClosesEachRootAtOnceAndWalksBelowIt)
{
    test::TempDir dir;
    const fs::path data = dir / "data" / "Quorva";
    const fs::path config = dir / "config" / "Quorva";
    test::writeText(data / "Pins" / "pins.json", "{}");
    test::writeText(config / "settings.json", "{}");
    for (const fs::path& path : {data, data / "Pins", config})
        fs::permissions(path, fs::perms(0755));
    fs::permissions(data / "Pins" / "pins.json", fs::perms(0644));
    fs::permissions(config / "settings.json", fs::perms(0644));
    {
        PrivateFoldersSweep sweep({data, config, dir / "missing"});
        // The roots before the walk, so nothing below them is reachable by others.
        EXPECT_EQ(modeOf(data), 0700u);
        EXPECT_EQ(modeOf(config), 0700u);
        sweep.wait();
        EXPECT_EQ(sweep.changed(), 5u);
    }
    EXPECT_EQ(modeOf(data / "Pins"), 0700u);
    EXPECT_EQ(modeOf(data / "Pins" / "pins.json"), 0600u);
    EXPECT_EQ(modeOf(config / "settings.json"), 0600u);
}

using PrivateStores = UsualMask;

TEST_F(PrivateStores, RecordingFoldersAndSettingsAreTheUsersOnly)
{
    test::TempDir dir;
    SessionStore store(dir / "data" / "Quorva" / "Sessions");
    EXPECT_EQ(modeOf(dir / "data"), 0700u);
    EXPECT_EQ(modeOf(dir / "data" / "Quorva"), 0700u);
    EXPECT_EQ(modeOf(store.root()), 0700u);
    const fs::path folder = store.makeFramesFolder(Uuid::random());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "frames"), 0700u);

    UserDefaults defaults(dir / "config" / "Quorva" / "settings.json");
    defaults.setBool("recordNarration", false);
    EXPECT_EQ(modeOf(dir / "config"), 0700u);
    EXPECT_EQ(modeOf(dir / "config" / "Quorva"), 0700u);
    EXPECT_EQ(modeOf(dir / "config" / "Quorva" / "settings.json"), 0600u);
}

} // namespace
} // namespace quorva
