#pragma once

// The Google Drive sign-in behind the storage connections: browser sign-in,
// the account, the credential in the keyring, the Drive session and the
// storage check.

#include "publish/GoogleDrive.h"
#include "publish/GoogleOAuthClient.h"
#include "publish/GoogleSession.h"
#include "publish/IntegrationTypes.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quorva {

class GoogleAuthorizer final : public IntegrationAuthorizer {
public:
    struct Services {
        std::optional<GoogleOAuthConfig> config;
        GoogleEndpoints endpoints;
        std::shared_ptr<SecretStore> keychain;
        std::shared_ptr<HttpTransport> transport;
        std::shared_ptr<BrowserOpener> browser;
        GoogleAPI::Sleeper sleeper;       // default: a real wait
        GoogleSession::Clock clock;       // default: the system clock
        double signInTimeoutSeconds = 300;
        // Told when a renewed credential couldn't be kept in the keyring.
        std::function<void(const std::string&)> onCredentialSaveFailure;
        // Called (from the sign-in's thread) when the user is back from the browser.
        std::function<void()> onBackFromBrowser;
        // Told the redirect address of each sign-in (tests play the browser).
        std::function<void(const std::string&)> onListening;
    };

    explicit GoogleAuthorizer(Services services);

    std::optional<std::string> connect(IntegrationProvider provider, const CancelFlagPtr& cancel) override;
    std::optional<StorageFolder> prepareStorage(IntegrationProvider provider,
                                                const std::optional<StorageFolder>& current) override;
    void disconnect(IntegrationProvider provider, bool revoke) override;
    void abandon(IntegrationProvider provider, const CancelFlagPtr& signIn) override;
    std::optional<std::string> unavailableReason() const override;
    bool credentialIsGone(IntegrationProvider provider) override;

    // The signed-in Drive session, restored from the keyring when needed;
    // nothing when there is no configuration or no stored credential.
    // Throws KeychainError when the keyring can't be read.
    std::shared_ptr<GoogleSession> driveSession();
    bool hasSession() const;
    GoogleDrive drive(std::shared_ptr<GoogleSession> session) const;
    const GoogleCredentialStore& store() const { return store_; }
    // (display name, e-mail) of the stored account.
    std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> savedAccount() const;

private:
    std::shared_ptr<GoogleSession> makeSession(GoogleCredential credential) const;
    std::shared_ptr<GoogleOAuthClient> oauthClient() const;

    Services services_;
    GoogleCredentialStore store_;
    mutable std::mutex mutex_;
    std::map<GoogleAccess, std::shared_ptr<GoogleSession>> sessions_;
    // Sign-ins store their credential, and are abandoned, one at a time; the
    // sign-in whose credential is stored now, by its cancel flag.
    std::mutex signInMutex_;
    CancelFlagPtr storedSignIn_;
};

} // namespace quorva
