// Saves and exports on a real full disk (a small file system of the test's
// own, filled). A person used to read "cannot write …/.step-01.png.tmp-…: No
// space left on device" for PDF, pictures and Markdown, and no reason at
// all for a guide that couldn't be saved. Every failure now says the disk is
// full, names that disk and the file meant (never a temporary one), and
// leaves nothing of itself behind.

#include "ExportTestSupport.h"
#include "support/SmallFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace quorva {
namespace {

struct FullDiskCase {
    const char* name;
    const char* what;     // what the helper program does (see child/ExportOnce.cpp)
    const char* meant;    // a part of the name of the file meant, as the message shows it
    bool workOnFullDisk;  // the work folder (in the cache) on the full disk, the export's folder elsewhere
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class OnAFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(OnAFullDisk, TheFailureSaysTheDiskIsFullNamesItAndLeavesNothing)
{
    const FullDiskCase& c = GetParam();
    test::RecordingFolder recording{2, QSize(40, 30)};
    recording.guide.title = "Test guide";
    recording.guide.steps = {test::frameStep(0, 0, "One"), test::frameStep(1, 1, "Two")};
    test::completeRecording(recording);
    test::TempDir dir;
    const fs::path small = dir / "small";
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere / "cache");
    std::string why;
    const auto text = test::inASmallFileSystem(small, [&]() -> std::string {
        // The guide saved lies on the full disk, the exported ones are read
        // from elsewhere; the exports go to the full disk unless their work
        // folder is the one there.
        const fs::path guideFolder = c.what == std::string("save") ? small / "recording" : recording.dir.path();
        if (guideFolder != recording.dir.path())
            fs::copy(recording.dir.path(), guideFolder, fs::copy_options::recursive);
        const fs::path out = c.workOnFullDisk ? elsewhere / "out" : small / "out";
        const fs::path cache = c.workOnFullDisk ? small / "cache" : elsewhere / "cache";
        fs::create_directories(out);
        fs::create_directories(cache);
        const std::string guideBefore = readFile(guideFolder / "guide.json");
        test::fillFileSystem(small);
        const std::string answer = test::runInThisNamespace(
            QUORVA_EXPORT_ONCE, {c.what, guideFolder.string(), recording.manifest.id.toString(), out.string()},
            {"XDG_CACHE_HOME=" + cache.string(), "QT_QPA_PLATFORM=offscreen"});
        std::string left;
        for (const std::string& name : namesIn(out))
            left += name + ",";
        for (const std::string& name : namesIn(cache / "Quorva" / "work"))
            left += "work/" + name + ",";
        const bool guideWhole = readFile(guideFolder / "guide.json") == guideBefore;
        return answer + "|left:" + left + "|guide:" + (guideWhole ? "whole" : "changed");
    }, why);
    if (!text)
        GTEST_SKIP() << "this system can't give the test a small file system: " << why;
    const std::string& answer = *text;
    SCOPED_TRACE(answer);
    EXPECT_EQ(answer.rfind("failed ", 0), 0u) << "written on a full disk, or the helper failed";
    EXPECT_NE(answer.find("The disk is full"), std::string::npos);
    EXPECT_NE(answer.find("the disk mounted at " + small.string()), std::string::npos) << "the disk isn't named";
    if (c.workOnFullDisk)
        EXPECT_NE(answer.find("the files an export is prepared in"), std::string::npos);
    else
        EXPECT_NE(answer.find(c.meant), std::string::npos) << "the file meant isn't named";
    EXPECT_EQ(answer.find(".tmp"), std::string::npos) << "a temporary file is named";
    EXPECT_EQ(answer.find("/."), std::string::npos) << "a hidden file is named";
    EXPECT_EQ(answer.find("No space left on device"), std::string::npos) << "the system's words, not ours";
    EXPECT_NE(answer.find("|left:|"), std::string::npos) << "something of the failed write was left";
    EXPECT_NE(answer.find("|guide:whole"), std::string::npos) << "the guide saved before was damaged";
    std::printf("%s\n", answer.substr(0, answer.find("|left:")).c_str()); // for the record
}

INSTANTIATE_TEST_SUITE_P(
    FullDisk, OnAFullDisk,
    ::testing::Values(FullDiskCase{"Pdf", "pdf", "Guide.pdf", false},
                      FullDiskCase{"Pictures", "images", "Guide.zip", false},
                      FullDiskCase{"Html", "html", "Guide.html", false},
                      FullDiskCase{"Gif", "gif", "Guide.gif", false},
                      FullDiskCase{"Video", "video", "Guide.mp4", false},
                      FullDiskCase{"MarkdownFolder", "markdown", "Test guide", false},
                      FullDiskCase{"GuideSave", "save", "guide.json", false},
                      FullDiskCase{"PdfWithItsWorkFolderOnTheFullDisk", "pdf", "", true},
                      FullDiskCase{"PicturesWithTheirWorkFolderOnTheFullDisk", "images", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
