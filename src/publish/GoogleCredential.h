#pragma once

// The Google credential and where it is kept: one item of the desktop's
// secret service (the keyring), never the settings or a file.

#include "publish/IntegrationTypes.h"

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace quorva {

struct GoogleCredential {
    std::string refreshToken;
    std::string accessToken;
    std::chrono::system_clock::time_point accessTokenExpiry;
    std::set<std::string> scopes;
    std::optional<std::string> email;
    std::optional<std::string> displayName;
    friend bool operator==(const GoogleCredential&, const GoogleCredential&) = default;

    // Compact JSON, the expiry as seconds since 2001-01-01 UTC.
    std::string encode() const;
    // Throws std::runtime_error when a required key is missing or of another type.
    static GoogleCredential decode(const std::string& bytes);
};

// The keyring could not be used (locked, absent, refused); what() is the
// sentence the user reads.
class KeychainError : public std::runtime_error {
public:
    explicit KeychainError(const std::string& detail)
        : std::runtime_error("Quorva couldn’t use the keyring (" + detail + ").")
    {
    }
};

// Generic secrets of one service, one per account.
class SecretStore {
public:
    enum class ItemStatus { present, absent, unavailable };
    virtual ~SecretStore() = default;
    virtual std::string service() const = 0;
    // Nothing when there is no item; throws KeychainError when the keyring can't answer.
    virtual std::optional<std::string> read(const std::string& account) = 0;
    // Whether the item exists, without reading it. Never throws.
    virtual ItemStatus itemStatus(const std::string& account) = 0;
    // Stores (replaces) the item; throws KeychainError.
    virtual void write(const std::string& account, const std::string& data) = 0;
    // Removes the item; never throws.
    virtual void remove(const std::string& account) = 0;
};

// The desktop's secret service through libsecret.
class SecretServiceStore final : public SecretStore {
public:
    explicit SecretServiceStore(std::string service);
    std::string service() const override { return service_; }
    std::optional<std::string> read(const std::string& account) override;
    ItemStatus itemStatus(const std::string& account) override;
    void write(const std::string& account, const std::string& data) override;
    void remove(const std::string& account) override;

private:
    std::string service_;
};

// Keeps the one Google credential under the account "drive".
class GoogleCredentialStore {
public:
    static std::string keychainService() { return "com.velmo.mac-quorva.google-oauth"; }
    static constexpr const char* kAccount = "drive";

    explicit GoogleCredentialStore(std::shared_ptr<SecretStore> keychain) : keychain_(std::move(keychain)) {}
    SecretStore& keychain() const { return *keychain_; }

    // Nothing when no credential is stored or the stored one doesn't decode;
    // throws KeychainError when the keyring is locked or absent (that is not
    // "signed out").
    std::optional<GoogleCredential> load() const;
    void save(const GoogleCredential& credential) const; // throws KeychainError
    void remove() const;                                 // never throws

private:
    std::shared_ptr<SecretStore> keychain_;
};

} // namespace quorva
