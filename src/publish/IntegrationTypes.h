#pragma once

// The vocabulary shared by the storage connections, the Google sign-in and
// the publisher: providers, connection states, the storage folder record,
// the provider sign-in interface and the small helpers they all use.

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorva {

enum class IntegrationProvider { googleDrive, oneDrive, box, iCloudDrive };
inline constexpr IntegrationProvider kAllIntegrationProviders[] = {
    IntegrationProvider::googleDrive, IntegrationProvider::oneDrive, IntegrationProvider::box,
    IntegrationProvider::iCloudDrive};
std::string providerIdentifier(IntegrationProvider provider);
std::optional<IntegrationProvider> providerFromIdentifier(const std::string& text);
std::string providerDisplayName(IntegrationProvider provider);
// Whether this system offers the provider at all: iCloud Drive doesn't exist
// on Linux, so it is never offered (a stored connection still reads back).
bool providerIsOfferedHere(IntegrationProvider provider);

struct IntegrationConnection {
    enum class Kind { connected, failed, notConnected, authorizing };
    Kind kind = Kind::notConnected;
    // connected: the account (absent when the sign-in reported none);
    // failed: the message the user reads.
    std::optional<std::string> text;

    static IntegrationConnection connected(std::optional<std::string> account) { return {Kind::connected, std::move(account)}; }
    static IntegrationConnection failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static IntegrationConnection authorizing() { return {Kind::authorizing, std::nullopt}; }
    bool isConnected() const { return kind == Kind::connected; }
    friend bool operator==(const IntegrationConnection&, const IntegrationConnection&) = default;
};

// The cloud folder guides are saved to.
struct StorageFolder {
    std::string id;
    std::string name;
    std::optional<std::string> webURL;
    std::map<std::string, std::string> subfolders;
    bool isOrganizationOwned = false;
    bool canMoveToOrganization = false;
    std::optional<bool> canWrite;
    friend bool operator==(const StorageFolder&, const StorageFolder&) = default;

    nlohmann::json toJson() const;
    // Throws std::runtime_error when a required key is missing or of another type.
    static StorageFolder fromJson(const nlohmann::json& json);
};

// Set by whoever cancels a running sign-in; long waits look at it.
class CancelFlag {
public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

private:
    std::atomic<bool> cancelled_ = false;
};
using CancelFlagPtr = std::shared_ptr<CancelFlag>;

// Thrown when the work was cancelled.
struct OperationCancelled : std::runtime_error {
    OperationCancelled() : std::runtime_error("The operation was cancelled.") {}
};

// The failure of a Google sign-in or of Google's token endpoint; what() is
// the sentence the user reads.
class GoogleAuthError : public std::runtime_error {
public:
    enum class Kind { scopeNotGranted, server, notConfigured, browserUnavailable, cancelledByUser, stateMismatch,
                      missingRefreshToken, reauthorizationRequired, timedOut, randomUnavailable };
    GoogleAuthError(Kind kind, std::string text = {});
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The provider sign-in the storage connections use. Every call blocks and
// runs off the main thread.
class IntegrationAuthorizer {
public:
    virtual ~IntegrationAuthorizer() = default;
    // Runs the whole interactive sign-in; answers the account text.
    virtual std::optional<std::string> connect(IntegrationProvider provider, const CancelFlagPtr& cancel) = 0;
    // Finds or makes the provider's folder; a provider not served answers `current`.
    virtual std::optional<StorageFolder> prepareStorage(IntegrationProvider provider,
                                                        const std::optional<StorageFolder>& current) = 0;
    // Forgets the local sign-in; with `revoke` also withdraws the grant. Never throws.
    virtual void disconnect(IntegrationProvider provider, bool revoke) = 0;
    // Forgets the sign-in that ran under `signIn` (its cancel flag), only while
    // it is still the one in use: a newer sign-in is never touched. Never throws.
    virtual void abandon(IntegrationProvider provider, const CancelFlagPtr& signIn) = 0;
    // True when the provider's stored sign-in is known to be gone (a keyring
    // that can't answer doesn't count: the first storage check finds out).
    virtual bool credentialIsGone(IntegrationProvider) { return false; }
    // Why nothing can be connected in this build, or nothing when it can.
    virtual std::optional<std::string> unavailableReason() const { return std::nullopt; }
};

// Where slow work runs and how results get back to the main thread.
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    virtual void background(std::function<void()> work) = 0;
    virtual void post(std::function<void()> action) = 0; // to the main thread, later
};

// Seconds since 1 January 2001 UTC, the stored form of dates in the
// settings and the credential.
double secondsSinceReferenceDate(std::chrono::system_clock::time_point date);
// Throws std::out_of_range for a value the clock cannot hold (not finite, or
// beyond about 292 years from 1970).
std::chrono::system_clock::time_point dateFromReferenceSeconds(double seconds);

} // namespace quorva
