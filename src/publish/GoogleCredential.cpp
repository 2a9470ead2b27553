#include "publish/GoogleCredential.h"

#include "model/JsonNesting.h"

#include <libsecret/secret.h>

#include <nlohmann/json.hpp>

namespace quorva {

std::string GoogleCredential::encode() const
{
    nlohmann::json json{{"refreshToken", refreshToken},
                        {"accessToken", accessToken},
                        {"accessTokenExpiry", secondsSinceReferenceDate(accessTokenExpiry)},
                        {"scopes", scopes}};
    if (email)
        json["email"] = *email;
    if (displayName)
        json["displayName"] = *displayName;
    return json.dump();
}

GoogleCredential GoogleCredential::decode(const std::string& bytes)
{
    auto bad = [] { return std::runtime_error("The stored Google sign-in is not readable."); };
    if (!jsonNestingWithin(bytes, kMaxJsonNesting)) // a stored value: refuse a runaway nesting
        throw bad();
    const auto json = nlohmann::json::parse(bytes, nullptr, false);
    if (!json.is_object())
        throw bad();
    GoogleCredential credential;
    if (!json.contains("refreshToken") || !json["refreshToken"].is_string() || !json.contains("accessToken")
        || !json["accessToken"].is_string() || !json.contains("accessTokenExpiry")
        || !json["accessTokenExpiry"].is_number() || !json.contains("scopes") || !json["scopes"].is_array())
        throw bad();
    credential.refreshToken = json["refreshToken"].get<std::string>();
    credential.accessToken = json["accessToken"].get<std::string>();
    try {
        credential.accessTokenExpiry = dateFromReferenceSeconds(json["accessTokenExpiry"].get<double>());
    } catch (const std::out_of_range&) {
        throw bad();
    }
    for (const auto& scope : json["scopes"]) {
        if (!scope.is_string())
            throw bad();
        credential.scopes.insert(scope.get<std::string>());
    }
    for (const char* key : {"email", "displayName"}) {
        if (!json.contains(key) || json[key].is_null())
            continue;
        if (!json[key].is_string())
            throw bad();
        (std::string(key) == "email" ? credential.email : credential.displayName) = json[key].get<std::string>();
    }
    return credential;
}

namespace {
const SecretSchema* schema()
{
    static const SecretSchema value = {"com.velmo.mac-quorva.Credential",
                                       SECRET_SCHEMA_NONE,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SecretSchemaAttributeType(0)}},
                                       0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &value;
}

std::string takeMessage(GError* error)
{
    std::string text = error && error->message ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return text;
}
} // namespace

SecretServiceStore::SecretServiceStore(std::string service) : service_(std::move(service)) {}

namespace {
// The item of (service, account) as the keyring lists it, locked or not; a
// lookup that unlocks would answer "nothing" for a locked keyring.
struct FoundItem {
    bool exists = false;
    bool locked = false;
    std::optional<std::string> secret;
};

FoundItem findItem(const std::string& service, const std::string& account, bool loadSecret)
{
    GError* error = nullptr;
    SecretService* secretService = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!secretService)
        throw KeychainError(takeMessage(error));
    GHashTable* attributes =
        secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr);
    GList* items = secret_service_search_sync(secretService, schema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    FoundItem found;
    if (error) {
        g_object_unref(secretService);
        g_list_free_full(items, g_object_unref);
        throw KeychainError(takeMessage(error));
    }
    if (items) {
        auto* item = static_cast<SecretItem*>(items->data);
        found.exists = true;
        found.locked = secret_item_get_locked(item);
        if (loadSecret && !found.locked) {
            if (!secret_item_load_secret_sync(item, nullptr, &error)) {
                g_list_free_full(items, g_object_unref);
                g_object_unref(secretService);
                throw KeychainError(takeMessage(error));
            }
            if (SecretValue* value = secret_item_get_secret(item)) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                found.secret = std::string(bytes, length);
                secret_value_unref(value);
            }
        }
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(secretService);
    return found;
}
} // namespace

std::optional<std::string> SecretServiceStore::read(const std::string& account)
{
    const FoundItem found = findItem(service_, account, true);
    if (!found.exists)
        return std::nullopt;
    if (found.locked)
        throw KeychainError("the keyring is locked");
    if (!found.secret)
        throw KeychainError("the sign-in item has no secret");
    return found.secret;
}

SecretStore::ItemStatus SecretServiceStore::itemStatus(const std::string& account)
{
    try {
        // A locked item still exists: the connection it stands for is kept.
        return findItem(service_, account, false).exists ? ItemStatus::present : ItemStatus::absent;
    } catch (const KeychainError&) {
        return ItemStatus::unavailable;
    }
}

void SecretServiceStore::write(const std::string& account, const std::string& data)
{
    GError* error = nullptr;
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Quorva sign-in", data.c_str(),
                                                   nullptr, &error, "service", service_.c_str(), "account",
                                                   account.c_str(), nullptr);
    if (error || !ok)
        throw KeychainError(takeMessage(error));
}

void SecretServiceStore::remove(const std::string& account)
{
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(), "account", account.c_str(),
                               nullptr);
    if (error)
        g_error_free(error);
}

std::optional<GoogleCredential> GoogleCredentialStore::load() const
{
    const auto data = keychain_->read(kAccount); // a keyring failure reaches the caller
    if (!data)
        return std::nullopt;
    try {
        return GoogleCredential::decode(*data);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void GoogleCredentialStore::save(const GoogleCredential& credential) const
{
    keychain_->write(kAccount, credential.encode());
}

void GoogleCredentialStore::remove() const
{
    keychain_->remove(kAccount);
}

} // namespace quorva
