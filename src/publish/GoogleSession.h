#pragma once

// The signed-in Google session (a valid access token, renewed with at most
// one refresh in flight) and the authorised request sender over it.

#include "publish/GoogleCredential.h"
#include "publish/GoogleOAuthClient.h"
#include "publish/HttpTransport.h"

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorva {

enum class GoogleAccess { drive };

class GoogleSession {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    GoogleSession(GoogleAccess access, GoogleCredential credential, std::shared_ptr<GoogleOAuthClient> oauth,
                  GoogleCredentialStore store, Clock clock = {});

    // A token valid for more than a minute, renewed first when needed.
    // Throws the refresh's error; a refused refresh token also removes the
    // stored credential.
    std::string validAccessToken();
    void invalidateAccessToken();
    // Records the account and saves the credential (throws KeychainError).
    void updateAccount(std::optional<std::string> email, std::optional<std::string> displayName);
    // Removes the stored credential; with `revoke` also withdraws the refresh token. Never throws.
    void signOut(bool revoke);

    GoogleCredential credential() const;
    GoogleAccess access() const { return access_; }
    GoogleOAuthClient& oauth() { return *oauth_; }

    // A renewed credential that couldn't be saved: the keyring still holds
    // the older one. The save is tried again before each later token is
    // handed out; this tells what is wrong until one succeeds.
    std::optional<std::string> unsavedCredentialProblem() const;
    // Called (on the requesting thread) when a renewed credential couldn't be saved.
    std::function<void(const std::string& message)> onSaveFailure;
    int refreshCount() const;

private:
    void saveOrRemember(const GoogleCredential& credential);

    const GoogleAccess access_;
    std::shared_ptr<GoogleOAuthClient> oauth_;
    GoogleCredentialStore store_;
    Clock clock_;
    mutable std::mutex mutex_;
    GoogleCredential credential_;
    std::optional<std::shared_future<GoogleCredential>> refreshing_;
    std::optional<std::string> unsaved_;
    int refreshes_ = 0;
};

class GoogleAPIError : public std::runtime_error {
public:
    GoogleAPIError(long status, const std::string& message, std::optional<std::string> reason = std::nullopt)
        : std::runtime_error(message), status_(status), reason_(std::move(reason))
    {
    }
    long status() const { return status_; }
    const std::optional<std::string>& reason() const { return reason_; }

private:
    long status_;
    std::optional<std::string> reason_;
};

// Sends prepared requests with the bearer token: one renewal after a 401,
// up to three waited retries of network failures and 500/502/503/504.
class GoogleAPI {
public:
    // Waits `seconds`; throws OperationCancelled to stop early.
    using Sleeper = std::function<void(double seconds)>;

    GoogleAPI(std::shared_ptr<GoogleSession> session, std::shared_ptr<HttpTransport> transport, Sleeper sleeper = {});
    HttpReply send(const HttpRequest& request);
    GoogleSession& session() { return *session_; }
    const std::shared_ptr<GoogleSession>& sessionPointer() const { return session_; }
    const std::shared_ptr<HttpTransport>& transport() const { return transport_; }

    // The error a non-success answer stands for (401: sign in again).
    [[noreturn]] static void throwAnswerError(const HttpReply& reply);

private:
    std::shared_ptr<GoogleSession> session_;
    std::shared_ptr<HttpTransport> transport_;
    Sleeper sleeper_;
};

} // namespace quorva
