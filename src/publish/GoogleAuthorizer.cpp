#include "publish/GoogleAuthorizer.h"

namespace quorva {

GoogleAuthorizer::GoogleAuthorizer(Services services)
    : services_(std::move(services)), store_(services_.keychain)
{
}

std::optional<std::string> GoogleAuthorizer::unavailableReason() const
{
    if (!services_.config)
        return GoogleAuthError(GoogleAuthError::Kind::notConfigured).what();
    return std::nullopt;
}

bool GoogleAuthorizer::credentialIsGone(IntegrationProvider provider)
{
    if (provider != IntegrationProvider::googleDrive || hasSession())
        return false;
    return store_.keychain().itemStatus(GoogleCredentialStore::kAccount) == SecretStore::ItemStatus::absent;
}

std::shared_ptr<GoogleOAuthClient> GoogleAuthorizer::oauthClient() const
{
    return std::make_shared<GoogleOAuthClient>(*services_.config, services_.endpoints, services_.transport,
                                               services_.clock);
}

std::shared_ptr<GoogleSession> GoogleAuthorizer::makeSession(GoogleCredential credential) const
{
    auto session = std::make_shared<GoogleSession>(GoogleAccess::drive, std::move(credential), oauthClient(), store_,
                                                   services_.clock);
    session->onSaveFailure = services_.onCredentialSaveFailure;
    return session;
}

GoogleDrive GoogleAuthorizer::drive(std::shared_ptr<GoogleSession> session) const
{
    GoogleDrive drive(GoogleAPI(std::move(session), services_.transport, services_.sleeper), services_.endpoints);
    if (services_.clock)
        drive.clock = services_.clock;
    return drive;
}

std::optional<std::string> GoogleAuthorizer::connect(IntegrationProvider provider, const CancelFlagPtr& cancel)
{
    if (provider != IntegrationProvider::googleDrive)
        return std::nullopt;
    if (!services_.config)
        throw GoogleAuthError(GoogleAuthError::Kind::notConfigured);
    auto oauth = oauthClient();
    oauth->onListening = services_.onListening;
    GoogleCredential credential = oauth->authorize(*services_.browser, cancel, services_.signInTimeoutSeconds);
    if (services_.onBackFromBrowser)
        services_.onBackFromBrowser();
    auto session = makeSession(std::move(credential));
    const auto cancelled = [&] { return cancel && cancel->isCancelled(); };
    try {
        if (cancelled())
            throw OperationCancelled();
        const auto account = drive(session).about();
        // Checked again after every wait, and stored under the sign-in lock:
        // a sign-in cancelled while its account request ran never writes its
        // credential over a newer sign-in's.
        std::lock_guard signIn(signInMutex_);
        if (cancelled())
            throw OperationCancelled();
        session->updateAccount(account.emailAddress, account.displayName);
        storedSignIn_ = cancel;
        {
            std::lock_guard lock(mutex_);
            sessions_[GoogleAccess::drive] = session;
        }
        return account.emailAddress;
    } catch (const OperationCancelled&) {
        // Nothing of this sign-in was stored: the keyring item, if any, is
        // another sign-in's and stays.
        throw;
    } catch (...) {
        if (cancelled())
            oauth->revoke(session->credential().refreshToken); // its own grant only
        else
            session->signOut(true);
        throw;
    }
}

void GoogleAuthorizer::abandon(IntegrationProvider provider, const CancelFlagPtr& signIn)
{
    if (provider != IntegrationProvider::googleDrive || !signIn)
        return;
    std::lock_guard lock(signInMutex_);
    if (storedSignIn_ != signIn)
        return; // never stored, or a newer sign-in (or a disconnect) came since
    storedSignIn_.reset();
    std::shared_ptr<GoogleSession> session;
    {
        std::lock_guard sessions(mutex_);
        if (auto it = sessions_.find(GoogleAccess::drive); it != sessions_.end()) {
            session = it->second;
            sessions_.erase(it);
        }
    }
    try {
        if (session)
            session->signOut(false);
        else
            store_.remove();
    } catch (const std::exception&) {
    }
}

std::shared_ptr<GoogleSession> GoogleAuthorizer::driveSession()
{
    {
        std::lock_guard lock(mutex_);
        if (auto it = sessions_.find(GoogleAccess::drive); it != sessions_.end())
            return it->second;
    }
    if (!services_.config)
        return nullptr;
    auto credential = store_.load();
    if (!credential)
        return nullptr;
    auto session = makeSession(std::move(*credential));
    std::lock_guard lock(mutex_);
    auto& slot = sessions_[GoogleAccess::drive];
    if (!slot)
        slot = session;
    return slot;
}

bool GoogleAuthorizer::hasSession() const
{
    std::lock_guard lock(mutex_);
    return sessions_.count(GoogleAccess::drive) > 0;
}

std::optional<StorageFolder> GoogleAuthorizer::prepareStorage(IntegrationProvider provider,
                                                              const std::optional<StorageFolder>& current)
{
    if (provider != IntegrationProvider::googleDrive)
        return current;
    auto session = driveSession();
    if (!session)
        throw GoogleAuthError(GoogleAuthError::Kind::reauthorizationRequired);
    return drive(session).checkStorage(current);
}

void GoogleAuthorizer::disconnect(IntegrationProvider provider, bool revoke)
{
    if (provider != IntegrationProvider::googleDrive)
        return;
    std::shared_ptr<GoogleSession> session;
    try {
        session = driveSession();
    } catch (const std::exception&) {
    }
    std::lock_guard signIn(signInMutex_);
    storedSignIn_.reset();
    if (!session) {
        store_.remove();
    } else {
        session->signOut(revoke);
    }
    std::lock_guard lock(mutex_);
    sessions_.erase(GoogleAccess::drive);
}

std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> GoogleAuthorizer::savedAccount() const
{
    std::optional<GoogleCredential> credential;
    try {
        credential = store_.load();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!credential || (!credential->displayName && !credential->email))
        return std::nullopt;
    return std::make_pair(credential->displayName, credential->email);
}

} // namespace quorva
