#include "publish/PublishingPlatform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

namespace quorva {

namespace {

// The build gives the OAuth client (empty: no Google sign-in).
#ifdef QUORVA_GOOGLE_CLIENT_ID
constexpr const char* kGoogleClientId = QUORVA_GOOGLE_CLIENT_ID;
#else
constexpr const char* kGoogleClientId = "";
#endif
#ifdef QUORVA_GOOGLE_CLIENT_SECRET
constexpr const char* kGoogleClientSecret = QUORVA_GOOGLE_CLIENT_SECRET;
#else
constexpr const char* kGoogleClientSecret = "";
#endif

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
    return GoogleOAuthConfig::load(kGoogleClientId, kGoogleClientSecret);
}

} // namespace quorva
