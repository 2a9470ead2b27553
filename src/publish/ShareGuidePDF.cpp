#include "publish/ShareGuidePDF.h"
#include "model/WorkPool.h"
#include "model/PrivateFiles.h"

#include "document/GuideDocument.h"
#include "document/PageWriters.h"
#include "model/AppPaths.h"
#include "platform/FileManagerReveal.h"
#include "publish/HttpTransport.h"

#include "document/RenderFonts.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QMetaObject>
#include <QUrl>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace quorva {

bool isOpenableWebAddress(const std::string& url)
{
    const auto parts = splitUrl(url);
    return parts && parts->scheme == "https" && !parts->host.empty();
}

std::filesystem::path sharedPDFRoot()
{
    return temporaryDirectory() / "quorva-shared-pdfs";
}

std::filesystem::path writeGuidePDFForSharing(GuideDocument& document, const UserDefaults& defaults)
{
    const auto root = sharedPDFRoot();
    std::error_code error;
    createPrivateFolders(root, error);
    ::chmod(root.c_str(), 0700);
    struct stat info {};
    if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw std::runtime_error("The folder for shared PDFs couldn't be made.");
    std::string pattern = (root / "share-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) // mode 0700: only this user reads the PDF
        throw std::system_error(errno, std::generic_category(), "The folder for the PDF couldn't be made");
    const std::filesystem::path folder = pattern;
    const auto file = folder / (safeFileName(document.guide().title) + ".pdf");
    try {
        return writeGuidePDF(document, file, defaults).path;
    } catch (...) {
        std::error_code ignored; // a failed or cancelled share leaves no folder behind
        std::filesystem::remove_all(folder, ignored);
        throw;
    }
}

void removeOldSharedPDFs(std::chrono::seconds age)
{
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (auto it = std::filesystem::directory_iterator(sharedPDFRoot(), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code timeError;
        const auto written = it->last_write_time(timeError);
        if (!timeError && it->is_directory(timeError) && now - written > age && !it->is_symlink(timeError))
            std::filesystem::remove_all(it->path(), timeError);
    }
}

std::filesystem::path shareGuideAsPDF(GuideDocument& document, const UserDefaults& defaults)
{
    removeOldSharedPDFs();
    return writeGuidePDFForSharing(document, defaults);
}

void shareGuideAsPDFInBackground(GuideDocument& document, const UserDefaults& defaults, ShareDone done,
                                 std::function<void(std::function<void()>)> executor,
                                 std::function<void(double)> progress, std::shared_ptr<const std::atomic<bool>> cancel)
{
    // The worker reads a copy: the open document stays the interface thread's.
    auto copy = std::make_shared<GuideDocument>(document.sessionID(), document.directory());
    copy->setGuide(document.guide());
    renderfonts::ensureLoaded(); // on this thread, before any drawing
    if (!executor)
        executor = [](std::function<void()> job) { runOnWorkPool(std::move(job)); };
    if (!cancel)
        cancel = std::make_shared<std::atomic<bool>>(false);
    const UserDefaults* settings = &defaults;
    executor([copy = std::move(copy), settings, done = std::move(done), progress = std::move(progress),
              cancel = std::move(cancel)]() mutable {
        std::optional<std::filesystem::path> file;
        std::string error;
        try {
            removeOldSharedPDFs();
            RenderWatch watch(
                [progress](std::size_t drawn, std::size_t total) {
                    if (!progress || total == 0)
                        return;
                    const double fraction = double(drawn) / double(total);
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(), [progress, fraction] { progress(fraction); },
                        Qt::QueuedConnection);
                },
                cancel.get());
            file = writeGuidePDFForSharing(*copy, *settings);
        } catch (const RenderCancelled&) {
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [copy = std::move(copy), done = std::move(done), cancel, file, error]() mutable {
                copy.reset(); // made on the interface thread, and let go there
                if (file && cancel->load()) {
                    // Cancelled after the last step: the finished file goes too.
                    std::error_code ignored;
                    std::filesystem::remove_all(file->parent_path(), ignored);
                    file.reset();
                }
                if (done)
                    done(file, error);
            },
            Qt::QueuedConnection);
    });
}

namespace {
class QtDesktopHandoff final : public DesktopHandoff {
public:
    bool openFile(const std::filesystem::path& file) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    bool revealFile(const std::filesystem::path& file) override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            return false;
        revealInFileManager(file);
        return true;
    }
    bool openWebAddress(const std::string& url) override
    {
        if (!isOpenableWebAddress(url))
            return false;
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    }
};
} // namespace

std::unique_ptr<DesktopHandoff> makeQtDesktopHandoff()
{
    return std::make_unique<QtDesktopHandoff>();
}

} // namespace quorva
