#include "publish/PublishingPlatform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

#ifndef QUORVA_GOOGLE_CLIENT_ID
#define QUORVA_GOOGLE_CLIENT_ID ""
#endif
#ifndef QUORVA_GOOGLE_CLIENT_SECRET
#define QUORVA_GOOGLE_CLIENT_SECRET ""
#endif

namespace quorva {

namespace {
class QtBrowserOpener final : public BrowserOpener {
public:
    bool open(const std::string& url) override
    {
        const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
        if (!address.isValid())
            return false;
        auto* application = QCoreApplication::instance();
        if (!application)
            return false;
        bool opened = false;
        if (QThread::currentThread() == application->thread())
            opened = QDesktopServices::openUrl(address);
        else
            QMetaObject::invokeMethod(
                application, [&] { opened = QDesktopServices::openUrl(address); }, Qt::BlockingQueuedConnection);
        return opened;
    }
};
} // namespace

std::shared_ptr<BrowserOpener> makeQtBrowserOpener()
{
    return std::make_shared<QtBrowserOpener>();
}

std::optional<GoogleOAuthConfig> buildGoogleOAuthConfig()
{
    return GoogleOAuthConfig::load(QUORVA_GOOGLE_CLIENT_ID, QUORVA_GOOGLE_CLIENT_SECRET);
}

} // namespace quorva
