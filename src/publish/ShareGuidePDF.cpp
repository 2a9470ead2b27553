#include "publish/ShareGuidePDF.h"

#include "document/GuideDocument.h"
#include "document/PageWriters.h"
#include "model/AppPaths.h"
#include "publish/HttpTransport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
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
    std::filesystem::create_directories(root, error);
    ::chmod(root.c_str(), 0700);
    struct stat info {};
    if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw std::runtime_error("The folder for shared PDFs couldn't be made.");
    std::string pattern = (root / "share-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) // mode 0700: only this user reads the PDF
        throw std::system_error(errno, std::generic_category(), "The folder for the PDF couldn't be made");
    const std::filesystem::path folder = pattern;
    const auto file = folder / (safeFileName(document.guide().title) + ".pdf");
    return writeGuidePDF(document, file, defaults).path;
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

std::filesystem::path shareGuideAsPDF(GuideDocument& document, const UserDefaults& defaults, DesktopHandoff& desktop)
{
    removeOldSharedPDFs();
    const auto file = writeGuidePDFForSharing(document, defaults);
    desktop.openFile(file);
    desktop.revealFile(file);
    return file;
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
        auto message = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                      "org.freedesktop.FileManager1", "ShowItems");
        message << QStringList{QUrl::fromLocalFile(QString::fromStdString(file.string())).toString()} << QString();
        const auto reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 3000);
        return reply.type() == QDBusMessage::ReplyMessage;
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
