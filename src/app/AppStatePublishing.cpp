// The application state's storage connections and guide publisher, and the
// Google sign-in the application runs with.

#include "app/AppState.h"
#include "app/PublishingWiring.h"
#include "publish/GoogleAuthorizer.h"
#include "publish/GuidePublisher.h"
#include "publish/PublishingPlatform.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace quorva {

namespace {
class RuntimeTaskRunner final : public TaskRunner {
public:
    explicit RuntimeTaskRunner(AppRuntime& runtime) : runtime_(runtime) {}
    // Sign-ins and uploads wait on the network: on the network threads.
    void background(std::function<void()> work) override { runtime_.network(std::move(work)); }
    void post(std::function<void()> action) override { runtime_.post(std::move(action)); }

private:
    AppRuntime& runtime_;
};
} // namespace

void AppState::makePublishing()
{
    publishingRunner_ = std::make_shared<RuntimeTaskRunner>(runtime_);
    integrations_ = std::make_unique<IntegrationStore>(deps_.integrationAuthorizer, defaults_, publishingRunner_);
    publisher_ = std::make_unique<GuidePublisher>(integrations_.get(), defaults_, publishingRunner_);
    std::weak_ptr<bool> alive = alive_;
    publisher_->onNotice = [this, alive](const std::string& title, const std::string& message) {
        if (alive.lock())
            raise(title, message);
    };
}

std::shared_ptr<IntegrationAuthorizer> makeGoogleAuthorizer(std::function<void(const std::string&)> onSaveFailure)
{
    GoogleAuthorizer::Services services;
    services.config = buildGoogleOAuthConfig();
    services.endpoints = GoogleEndpoints::fromEnvironment();
    services.keychain = std::make_shared<SecretServiceStore>(GoogleCredentialStore::keychainService());
    const char* loopback = std::getenv("QUORVA_GOOGLE_ALLOW_LOOPBACK_HTTP");
    services.transport = std::make_shared<CurlHttpTransport>(loopback && std::strcmp(loopback, "1") == 0);
    services.browser = makeQtBrowserOpener();
    services.onCredentialSaveFailure = std::move(onSaveFailure);
    // The user comes back from the browser: bring our window to the front.
    services.onBackFromBrowser = [] {
        if (auto* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [] {
                for (auto* window : QApplication::topLevelWidgets())
                    if (window->isVisible() && window->isWindow()) {
                        window->raise();
                        window->activateWindow();
                        break;
                    }
            }, Qt::QueuedConnection);
    };
    return std::make_shared<GoogleAuthorizer>(std::move(services));
}

} // namespace quorva
