#include "publish/GoogleSession.h"

#include <nlohmann/json.hpp>

#include <thread>

namespace quorva {

GoogleSession::GoogleSession(GoogleAccess access, GoogleCredential credential, std::shared_ptr<GoogleOAuthClient> oauth,
                             GoogleCredentialStore store, Clock clock)
    : access_(access), oauth_(std::move(oauth)), store_(std::move(store)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })),
      credential_(std::move(credential))
{
}

GoogleCredential GoogleSession::credential() const
{
    std::lock_guard lock(mutex_);
    return credential_;
}

std::optional<std::string> GoogleSession::unsavedCredentialProblem() const
{
    std::lock_guard lock(mutex_);
    return unsaved_;
}

int GoogleSession::refreshCount() const
{
    std::lock_guard lock(mutex_);
    return refreshes_;
}

void GoogleSession::saveOrRemember(const GoogleCredential& credential)
{
    try {
        store_.save(credential);
        std::lock_guard lock(mutex_);
        unsaved_.reset();
    } catch (const std::exception& error) {
        {
            std::lock_guard lock(mutex_);
            unsaved_ = std::string("Quorva couldn’t keep your renewed Google sign-in: ") + error.what();
        }
        if (onSaveFailure)
            onSaveFailure(*unsavedCredentialProblem());
    }
}

std::string GoogleSession::validAccessToken()
{
    std::unique_lock lock(mutex_);
    if (unsaved_) {
        // An earlier renewal is still only in memory: try to keep it again,
        // so a rotated refresh token isn't lost at the next launch.
        const GoogleCredential pending = credential_;
        lock.unlock();
        saveOrRemember(pending);
        lock.lock();
    }
    if (!credential_.accessToken.empty() && credential_.accessTokenExpiry - clock_() > std::chrono::seconds(60))
        return credential_.accessToken;
    if (refreshing_) {
        auto renewal = *refreshing_;
        lock.unlock();
        return renewal.get().accessToken; // a failure rethrows the same error
    }
    std::promise<GoogleCredential> promise;
    refreshing_ = promise.get_future().share();
    const GoogleCredential current = credential_;
    ++refreshes_;
    lock.unlock();
    try {
        GoogleCredential renewed = oauth_->refresh(current);
        lock.lock();
        credential_ = renewed;
        refreshing_.reset();
        lock.unlock();
        saveOrRemember(renewed);
        promise.set_value(renewed);
        return renewed.accessToken;
    } catch (const GoogleAuthError& error) {
        lock.lock();
        refreshing_.reset();
        lock.unlock();
        if (error.kind() == GoogleAuthError::Kind::reauthorizationRequired)
            store_.remove();
        promise.set_exception(std::current_exception());
        throw;
    } catch (...) {
        lock.lock();
        refreshing_.reset();
        lock.unlock();
        promise.set_exception(std::current_exception());
        throw;
    }
}

void GoogleSession::invalidateAccessToken()
{
    std::lock_guard lock(mutex_);
    credential_.accessTokenExpiry = std::chrono::system_clock::time_point{}; // long past; no overflow in sums
}

void GoogleSession::updateAccount(std::optional<std::string> email, std::optional<std::string> displayName)
{
    GoogleCredential copy;
    {
        std::lock_guard lock(mutex_);
        credential_.email = std::move(email);
        credential_.displayName = std::move(displayName);
        copy = credential_;
    }
    store_.save(copy);
}

void GoogleSession::signOut(bool revoke)
{
    store_.remove();
    if (revoke)
        oauth_->revoke(credential().refreshToken);
}

GoogleAPI::GoogleAPI(std::shared_ptr<GoogleSession> session, std::shared_ptr<HttpTransport> transport, Sleeper sleeper)
    : session_(std::move(session)), transport_(std::move(transport)),
      sleeper_(sleeper ? std::move(sleeper) : Sleeper([](double seconds) {
          std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      }))
{
}

void GoogleAPI::throwAnswerError(const HttpReply& reply)
{
    if (reply.status == 401)
        throw GoogleAuthError(GoogleAuthError::Kind::reauthorizationRequired);
    std::optional<std::string> message, reason;
    const auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (json.is_object() && json.contains("error") && json["error"].is_object()) {
        const auto& inner = json["error"];
        if (inner.contains("message") && inner["message"].is_string())
            message = inner["message"].get<std::string>();
        if (inner.contains("errors") && inner["errors"].is_array() && !inner["errors"].empty()) {
            const auto& first = inner["errors"][0];
            if (first.is_object() && first.contains("reason") && first["reason"].is_string())
                reason = first["reason"].get<std::string>();
        }
    }
    throw GoogleAPIError(reply.status,
                         message.value_or("Google returned an error (" + std::to_string(reply.status) + ")."), reason);
}

HttpReply GoogleAPI::send(const HttpRequest& prepared)
{
    bool renewedAfter401 = false;
    int retries = 0;
    for (;;) {
        HttpRequest request = prepared;
        const std::string token = session_->validAccessToken();
        request.setHeader("Authorization", "Bearer " + token);
        HttpReply reply;
        try {
            reply = transport_->send(request);
        } catch (const TransportError& error) {
            if (error.isTransient() && retries <= 2) {
                sleeper_((retries + 1) * 4 / 10.0);
                ++retries;
                continue;
            }
            throw;
        }
        if (reply.status == 0)
            throw GoogleAPIError(0, "Google didn’t answer. Check your internet connection.");
        if (reply.status == 401 && !renewedAfter401) {
            session_->invalidateAccessToken();
            renewedAfter401 = true;
            continue;
        }
        if ((reply.status == 500 || reply.status == 502 || reply.status == 503 || reply.status == 504)
            && retries <= 2) {
            sleeper_((retries + 1) * 8 / 10.0);
            ++retries;
            continue;
        }
        if (reply.status == 429 && retries <= 2) {
            // Too many requests: wait as Google asks (bounded), else as for a server error.
            double wait = (retries + 1) * 8 / 10.0;
            if (const auto after = reply.header("retry-after")) {
                try {
                    wait = std::min(30.0, std::max(0.0, std::stod(*after)));
                } catch (const std::exception&) {
                }
            }
            sleeper_(wait);
            ++retries;
            continue;
        }
        if (reply.status >= 200 && reply.status <= 299)
            return reply;
        throwAnswerError(reply);
    }
}

} // namespace quorva
