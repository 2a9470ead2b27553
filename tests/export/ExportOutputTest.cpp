#include "export/ExportOutput.h"

#include "ExportTestSupport.h"
#include "model/AtomicFile.h"
#include "support/TempDir.h"

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quorva {
namespace {

using test::TempDir;
using test::writeText;

std::map<std::string, std::string> zipEntries(const fs::path& file)
{
    std::map<std::string, std::string> entries;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    EXPECT_EQ(archive_read_open_filename(a, file.c_str(), 1 << 14), ARCHIVE_OK);
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        std::string data;
        char buffer[4096];
        la_ssize_t n;
        while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
            data.append(buffer, std::size_t(n));
        entries[archive_entry_pathname(entry)] = data;
    }
    archive_read_free(a);
    return entries;
}

std::size_t hiddenFiles(const fs::path& folder)
{
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().front() == '.')
            ++n;
    return n;
}

TEST(ExportOutputTest, FreeNameSkipsTakenNamesWithASpaceAndNumber)
{
    TempDir dir;
    EXPECT_EQ(freeName(dir.path(), "Guide", "pdf"), dir / "Guide.pdf");
    writeText(dir / "Guide.pdf", "1");
    writeText(dir / "Guide 2.pdf", "2");
    EXPECT_EQ(freeName(dir.path(), "Guide", "pdf"), dir / "Guide 3.pdf");
    fs::create_directory(dir / "Folder");
    EXPECT_EQ(freeName(dir.path(), "Folder", ""), dir / "Folder 2");
}

TEST(ExportOutputTest, CommitNeverReplacesAFileCreatedMeanwhile)
{
    TempDir dir;
    ExportOutput output(dir.path(), "Guide", "pdf");
    writeText(output.temporaryPath(), "new");
    // Someone else takes the plain name after the export started.
    writeText(dir / "Guide.pdf", "theirs");
    const fs::path placed = output.commit();
    EXPECT_EQ(placed, dir / "Guide 2.pdf");
    EXPECT_EQ(readFile(dir / "Guide.pdf"), "theirs");
    EXPECT_EQ(readFile(placed), "new");
    EXPECT_EQ(hiddenFiles(dir.path()), 0u) << "the temporary name is gone";
}

TEST(ExportOutputTest, AnUncommittedOutputLeavesNothingBehind)
{
    TempDir dir;
    writeText(dir / "Guide.gif", "old");
    {
        ExportOutput output(dir.path(), "Guide", "gif");
        writeText(output.temporaryPath(), "partial");
    }
    EXPECT_EQ(readFile(dir / "Guide.gif"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ExportOutputTest, MissingOrReadOnlyFolderFailsBeforeAnyWork)
{
    TempDir dir;
    EXPECT_THROW(ExportOutput(dir / "gone", "Guide", "pdf"), fs::filesystem_error);
    if (::geteuid() != 0) {
        fs::create_directory(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(ExportOutput(dir / "locked", "Guide", "pdf"), fs::filesystem_error);
        fs::permissions(dir / "locked", fs::perms::owner_all);
    }
}

TEST(ExportOutputTest, WorkFolderIsPrivateAndRemovedOnEveryPath)
{
    test::OwnTemporaryFolder tmp;
    fs::path kept;
    try {
        PrivateWorkFolder work;
        kept = work.path();
        // Under the application's own cache folder, never loose in the temporary folder.
        EXPECT_EQ(kept.parent_path(), tmp.path() / "Quorva" / "work");
        EXPECT_EQ(workFolderOwner(kept.filename().string()), ::getpid());
        struct stat info {};
        ASSERT_EQ(::stat(kept.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        writeText(kept / "a" / "b.txt", "x");
        throw std::runtime_error("job failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(ExportOutputTest, WorkFolderOwnerIsReadFromTheName)
{
    struct Case {
        const char* name;
        std::optional<long> owner;
    };
    const Case cases[] = {
        {"quorva-export-1234-aB3xYz", 1234},
        {"quorva-publish-7-000000", 7},
        {"quorva-export-aB3xYz", std::nullopt},        // no process id
        {"quorva-export-12x4-aB3xYz", std::nullopt},
        {"quorva-export-1234-aB3xY", std::nullopt},    // five characters
        {"quorva-export--aB3xYz", std::nullopt},
        {"quorva-export-12345678901-aB3xYz", std::nullopt},
        {"notes", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workFolderOwner(c.name), c.owner) << c.name;
}

// A killed export leaves its work folder (rendered step pictures): the next
// start removes those of processes that have ended, never those of a running one.
TEST(ExportOutputTest, WorkFoldersOfEndedProcessesAreRemoved)
{
    test::OwnTemporaryFolder tmp;
    PrivateWorkFolder ours; // this process runs on (made first: a run's first work folder sweeps too)
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t killed = ::fork();
    if (killed == 0) {
        ::close(pipeEnds[0]);
        PrivateWorkFolder work; // never removed: the process is killed midway
        writeText(work.path() / "steps" / "1.png", "picture");
        const std::string path = work.path().string() + "\n";
        [[maybe_unused]] const auto written = ::write(pipeEnds[1], path.data(), path.size());
        ::pause();
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string line;
    char c = 0;
    while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    ::close(pipeEnds[0]);
    ::kill(killed, SIGKILL);
    int status = 0;
    ::waitpid(killed, &status, 0);
    const fs::path leftover = line;
    ASSERT_TRUE(fs::exists(leftover / "steps" / "1.png")) << line;

    const fs::path ofLiveProcess = workFoldersRoot() / ("quorva-export-" + std::to_string(::getppid()) + "-abcdef");
    const fs::path notAWorkFolder = workFoldersRoot() / "keep";
    fs::create_directories(ofLiveProcess);
    fs::create_directories(notAWorkFolder);

    EXPECT_EQ(removeDeadWorkFolders(), 1u);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(ours.path()));
    EXPECT_TRUE(fs::exists(ofLiveProcess));
    EXPECT_TRUE(fs::exists(notAWorkFolder));
}

// Hidden work files of exports killed midway used to stay in the user's
// export folder for good: the next export there removes those of ended processes.
TEST(ExportOutputTest, WorkFilesLeftInTheExportFolderByEndedExportsAreRemoved)
{
    TempDir dir;
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(ended, &status, 0);
    const fs::path ofEnded = dir / (".quorva-export-" + std::to_string(ended) + "-aB3xYz");
    const fs::path ofLive = dir / (".quorva-export-" + std::to_string(::getppid()) + "-aB3xYz");
    const fs::path oldUnnamed = dir / ".quorva-export-Qw3rTy";
    const fs::path newUnnamed = dir / ".quorva-export-Zx9cVb";
    const fs::path usersOwn = dir / "quorva-export-notes.txt";
    for (const auto& file : {ofEnded, ofLive, oldUnnamed, newUnnamed, usersOwn})
        writeText(file, "x");
    fs::last_write_time(oldUnnamed, fs::file_time_type::clock::now() - std::chrono::hours(48));

    {
        ExportOutput output(dir.path(), "Guide", "pdf");
        EXPECT_NE(output.temporaryPath().filename().string().find(std::to_string(::getpid())), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(ofEnded));
    EXPECT_FALSE(fs::exists(oldUnnamed));
    EXPECT_TRUE(fs::exists(ofLive));
    EXPECT_TRUE(fs::exists(newUnnamed));
    EXPECT_TRUE(fs::exists(usersOwn));
}

TEST(ExportOutputTest, ZipHoldsThePackFolderAndItsContent)
{
    TempDir dir;
    writeText(dir / "My guide" / "guide.md", "# Title\n");
    writeText(dir / "My guide" / "step-01.png", std::string("\x89PNG\0x", 6));
    writeText(dir / "My guide" / "Sub" / "inner.txt", "inner");
    zipFolder(dir / "My guide", dir / "out.zip");
    const auto entries = zipEntries(dir / "out.zip");
    std::vector<std::string> names;
    for (const auto& [name, data] : entries)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"My guide/", "My guide/Sub/", "My guide/Sub/inner.txt",
                                               "My guide/guide.md", "My guide/step-01.png"}));
    EXPECT_EQ(entries.at("My guide/step-01.png"), std::string("\x89PNG\0x", 6));
    EXPECT_THROW(zipFolder(dir / "My guide", dir / "missing" / "out.zip"), std::runtime_error);
}

} // namespace
} // namespace quorva
