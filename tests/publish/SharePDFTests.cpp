// Sharing a guide as PDF: a private folder per share, handed to the desktop.

#include "PublishTestApp.h"
#include "document/DocumentFixture.h"

#include "model/UserDefaults.h"
#include "publish/ShareGuidePDF.h"
#include "publish/SharePDFWindow.h"
#include "support/Xdotool.h"
#include "document/GuideDocument.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

namespace quorva::test {
namespace {

// Shares go under the temporary folder, where the tests count the share
// folders left behind: this program's run gets a temporary folder of its
// own, so that tests running beside it can't add to or take from the count.
class SharePDFTemporaryFolder final : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (const char* given = std::getenv("TMPDIR"))
            given_ = given;
        std::string pattern = (std::filesystem::temp_directory_path() / "quorva-share-tests-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "no private temporary folder";
        folder_ = pattern;
        ::setenv("TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        if (given_)
            ::setenv("TMPDIR", given_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::optional<std::string> given_;
    std::filesystem::path folder_;
};
[[maybe_unused]] ::testing::Environment* const sharePDFTemporaryFolder =
    ::testing::AddGlobalTestEnvironment(new SharePDFTemporaryFolder);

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

TEST(ShareGuidePDF, EachShareGetsItsOwnPrivateFolder)
{
    ensureApplication();
    RecordingFolder folder(1, QSize(40, 30));
    folder.guide.title = "Setup: a/b";
    const auto document = folder.open();
    const auto defaults = UserDefaults::inMemory();
    const auto first = shareGuideAsPDF(*document, defaults);
    const auto second = shareGuideAsPDF(*document, defaults);
    EXPECT_EQ(first.filename(), "Setup- a-b.pdf");
    EXPECT_EQ(second.filename(), first.filename());
    EXPECT_NE(first.parent_path(), second.parent_path());
    struct stat info {};
    ASSERT_EQ(::stat(first.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_GT(std::filesystem::file_size(first), 100u);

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

// Share as PDF used to draw every step on the interface thread: the PDF is
// written by the executor (a worker), and the interface thread hears of the
// file once it is complete.
TEST(ShareGuidePDF, InTheBackgroundTheWorkerWritesAndTheInterfaceThreadHearsOfIt)
{
    ensureApplication();
    RecordingFolder folder(2, QSize(40, 30));
    folder.guide.title = "Shared later";
    folder.guide.steps = {frameStep(0, 0, "One"), frameStep(1, 1, "Two")};
    const auto document = folder.open();
    const auto defaults = UserDefaults::inMemory();
    std::function<void()> job;
    std::optional<std::optional<std::filesystem::path>> answer;
    std::string failure;
    shareGuideAsPDFInBackground(
        *document, defaults,
        [&](std::optional<std::filesystem::path> file, const std::string& error) {
            answer = file;
            failure = error;
        },
        [&](std::function<void()> work) { job = std::move(work); });
    ASSERT_TRUE(job) << "the PDF is left to the executor";
    EXPECT_FALSE(answer);
    const auto main = std::this_thread::get_id();
    std::thread::id writer;
    std::thread worker([&] {
        writer = std::this_thread::get_id();
        job();
    });
    worker.join();
    EXPECT_NE(writer, main);
    EXPECT_FALSE(answer) << "answered on the interface thread only";
    QElapsedTimer waited;
    waited.start();
    while (!answer && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    ASSERT_TRUE(answer);
    ASSERT_TRUE(*answer) << failure;
    const std::filesystem::path file = **answer;
    EXPECT_EQ(file.filename(), "Shared later.pdf");
    EXPECT_GT(std::filesystem::file_size(file), 100u);
    std::filesystem::remove_all(file.parent_path());
}

// The share folders under the shared root, for checking that nothing was left.
std::set<std::filesystem::path> shareFolders()
{
    std::set<std::filesystem::path> folders;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(sharedPDFRoot(), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        folders.insert(it->path());
    return folders;
}

bool waitForCondition(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}

// A share cancelled before its drawing ends, or after it but before the
// interface thread hears of it, leaves no folder and no file.
TEST(ShareGuidePDF, CancelledShareLeavesNothing)
{
    ensureApplication();
    RecordingFolder folder(3, QSize(40, 30));
    folder.guide.title = "Cancelled share";
    folder.guide.steps = {frameStep(0, 0, "One"), frameStep(1, 1, "Two"), frameStep(2, 2, "Three")};
    const auto document = folder.open();
    const auto defaults = UserDefaults::inMemory();
    for (const bool afterDrawing : {false, true}) {
        SCOPED_TRACE(afterDrawing ? "cancelled after the drawing" : "cancelled during the drawing");
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        const auto before = shareFolders();
        std::function<void()> job;
        std::optional<std::optional<std::filesystem::path>> answer;
        std::string failure = "unset";
        std::vector<double> fractions;
        shareGuideAsPDFInBackground(
            *document, defaults,
            [&](std::optional<std::filesystem::path> file, const std::string& error) {
                answer = file;
                failure = error;
            },
            [&](std::function<void()> work) { job = std::move(work); },
            [&](double fraction) { fractions.push_back(fraction); }, cancel);
        ASSERT_TRUE(job);
        if (!afterDrawing)
            cancel->store(true);
        std::thread worker(job);
        worker.join();
        if (afterDrawing)
            cancel->store(true);
        ASSERT_TRUE(waitForCondition([&] { return answer.has_value(); }));
        EXPECT_FALSE(*answer);
        EXPECT_EQ(failure, "") << "a cancel is not a failure";
        EXPECT_EQ(shareFolders(), before);
        if (afterDrawing) {
            ASSERT_FALSE(fractions.empty()) << "the steps drawn are reported";
            EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
        }
    }
}

// Sharing from the library: the window shows how far the PDF got and its
// Cancel stops the share, as a person uses it on the display.
class SharePDFWindowDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasDisplay() || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs an X display and xdotool";
        ensureApplication();
        folder.guide.title = "Shared from the window";
        folder.guide.steps = {frameStep(0, 0, "One"), frameStep(1, 1, "Two")};
        document = folder.open();
    }
    SharePDFWindow* start()
    {
        return SharePDFWindow::start(
            *document, defaults, desktop, [this](const std::string& error) { failures.push_back(error); },
            [this](std::function<void()> work) { job = std::move(work); });
    }
    RecordingFolder folder{2, QSize(400, 300)};
    std::unique_ptr<GuideDocument> document;
    UserDefaults defaults = UserDefaults::inMemory();
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::function<void()> job;
    std::vector<std::string> failures;
};

TEST_F(SharePDFWindowDesktop, CancelClickedWhileDrawingLeavesNoPDF)
{
    const auto before = shareFolders();
    QPointer<SharePDFWindow> window = start();
    ASSERT_TRUE(window);
    ASSERT_TRUE(job) << "the PDF is drawn by the executor, not here";
    ASSERT_TRUE(waitForCondition([&] { return window->isVisible() && window->windowHandle()->isExposed(); }));
    auto* cancel = window->findChild<QPushButton*>("cancel");
    ASSERT_TRUE(cancel);
    QCoreApplication::processEvents();
    window->grab().save(screenshotPath("share-pdf-window.png"));
    const QPoint centre = cancel->mapToGlobal(cancel->rect().center());
    ASSERT_TRUE(runXdotoolServingEvents(
        {"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    ASSERT_TRUE(waitForCondition([&] { return window.isNull(); })) << "Cancel closes the window";
    std::thread worker(job);
    worker.join();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_TRUE(desktop->opened.empty());
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(shareFolders(), before);
}

// The finished share says where its PDF is and opens nothing by itself:
// the PDF viewer and the file manager open only at the user's click, and
// Copy PDF puts the file on the clipboard.
TEST_F(SharePDFWindowDesktop, FinishedShareSaysWhereThePDFIsAndOpensOnlyWhatIsChosen)
{
    QPointer<SharePDFWindow> window = start();
    ASSERT_TRUE(window && job);
    ASSERT_TRUE(waitForCondition([&] { return window->isVisible(); }));
    std::thread worker(job);
    worker.join();
    ASSERT_TRUE(waitForCondition([&] { return window && window->file().has_value(); }));
    const std::filesystem::path file = *window->file();
    EXPECT_EQ(file.filename(), "Shared from the window.pdf");
    EXPECT_GT(std::filesystem::file_size(file), 100u);
    EXPECT_TRUE(failures.empty());
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(window->isVisible()) << "the window stays to say where the PDF is";
    EXPECT_TRUE(desktop->opened.empty()) << "nothing opens before it is chosen";
    EXPECT_TRUE(desktop->revealed.empty());
    EXPECT_EQ(window->findChild<QLabel*>("shareTitle")->text().toStdString(),
              "“Shared from the window.pdf” is ready to share");
    EXPECT_EQ(window->findChild<QLabel*>("sharePath")->text().toStdString(), file.string());
    window->grab().save(screenshotPath("share-pdf-ready.png"));

    const auto press = [&](const char* name) {
        auto* button = window->findChild<QPushButton*>(name);
        ASSERT_TRUE(button && button->isVisible()) << name;
        const QPoint centre = button->mapToGlobal(button->rect().center());
        ASSERT_TRUE(runXdotoolServingEvents(
            {"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    };
    ASSERT_NO_FATAL_FAILURE(press("showPDF"));
    ASSERT_TRUE(waitForCondition([&] { return !desktop->revealed.empty(); }));
    EXPECT_EQ(desktop->revealed, std::vector<std::filesystem::path>{file});
    EXPECT_TRUE(desktop->opened.empty());
    ASSERT_NO_FATAL_FAILURE(press("openPDF"));
    ASSERT_TRUE(waitForCondition([&] { return !desktop->opened.empty(); }));
    EXPECT_EQ(desktop->opened, std::vector<std::filesystem::path>{file});
    ASSERT_NO_FATAL_FAILURE(press("copyPDF"));
    ASSERT_TRUE(waitForCondition([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->urls() == QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(file.string()))};
    })) << "the PDF is on the clipboard as a file";
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), file.string());
    ASSERT_NO_FATAL_FAILURE(press("done"));
    ASSERT_TRUE(waitForCondition([&] { return window.isNull(); }));
    EXPECT_TRUE(std::filesystem::exists(file)) << "the shared PDF stays for the paste";
    std::filesystem::remove_all(file.parent_path());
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
