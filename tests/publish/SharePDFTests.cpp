// Sharing a guide as PDF: a private folder per share, handed to the desktop.

#include "PublishTestApp.h"
#include "document/DocumentFixture.h"

#include "model/UserDefaults.h"
#include "publish/ShareGuidePDF.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quorva::test {
namespace {

class RecordingDesktop final : public DesktopHandoff {
public:
    bool openFile(const std::filesystem::path& file) override
    {
        opened.push_back(file);
        return true;
    }
    bool revealFile(const std::filesystem::path& file) override
    {
        revealed.push_back(file);
        return true;
    }
    bool openWebAddress(const std::string& url) override
    {
        urls.push_back(url);
        return isOpenableWebAddress(url);
    }
    std::vector<std::filesystem::path> opened, revealed;
    std::vector<std::string> urls;
};

TEST(ShareGuidePDF, EachShareGetsItsOwnPrivateFolderOpenedAndRevealed)
{
    ensureApplication();
    RecordingFolder folder(1, QSize(40, 30));
    folder.guide.title = "Setup: a/b";
    const auto document = folder.open();
    RecordingDesktop desktop;
    const auto defaults = UserDefaults::inMemory();
    const auto first = shareGuideAsPDF(*document, defaults, desktop);
    const auto second = shareGuideAsPDF(*document, defaults, desktop);
    EXPECT_EQ(first.filename(), "Setup- a-b.pdf");
    EXPECT_EQ(second.filename(), first.filename());
    EXPECT_NE(first.parent_path(), second.parent_path());
    struct stat info {};
    ASSERT_EQ(::stat(first.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_GT(std::filesystem::file_size(first), 100u);
    EXPECT_EQ(desktop.opened, (std::vector<std::filesystem::path>{first, second}));
    EXPECT_EQ(desktop.revealed, desktop.opened);

    // Old shares are removed later; recent ones stay.
    removeOldSharedPDFs(std::chrono::hours(1));
    EXPECT_TRUE(std::filesystem::exists(first));
    std::filesystem::last_write_time(first.parent_path(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    removeOldSharedPDFs();
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
    std::filesystem::remove_all(second.parent_path());
}

TEST(ShareGuidePDF, EmptyTitleGetsTheStandardName)
{
    ensureApplication();
    RecordingFolder folder(1, QSize(40, 30));
    folder.guide.title = "   ";
    const auto document = folder.open();
    RecordingDesktop desktop;
    const auto file = writeGuidePDFForSharing(*document, UserDefaults::inMemory());
    EXPECT_EQ(file.filename(), "Quorva Guide.pdf");
    std::filesystem::remove_all(file.parent_path());
}

// A stored web address is opened only when it is https.
TEST(ShareGuidePDF, OnlyHttpsAddressesAreOpened)
{
    EXPECT_TRUE(isOpenableWebAddress("https://drive.google.com/file/d/x/view"));
    for (const char* bad : {"http://drive.google.com/x", "file:///etc/passwd", "javascript:alert(1)", "https://",
                            "https://user@host/x", "ftp://x/y"})
        EXPECT_FALSE(isOpenableWebAddress(bad)) << bad;
}

} // namespace
} // namespace quorva::test
