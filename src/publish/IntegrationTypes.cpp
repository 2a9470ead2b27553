#include "publish/IntegrationTypes.h"

#include <cmath>
#include <stdexcept>

namespace quorva {

std::string providerIdentifier(IntegrationProvider provider)
{
    switch (provider) {
    case IntegrationProvider::googleDrive: return "googleDrive";
    case IntegrationProvider::oneDrive: return "oneDrive";
    case IntegrationProvider::box: return "box";
    case IntegrationProvider::iCloudDrive: return "iCloudDrive";
    }
    return {};
}

std::optional<IntegrationProvider> providerFromIdentifier(const std::string& text)
{
    for (auto provider : kAllIntegrationProviders)
        if (providerIdentifier(provider) == text)
            return provider;
    return std::nullopt;
}

std::string providerDisplayName(IntegrationProvider provider)
{
    switch (provider) {
    case IntegrationProvider::googleDrive: return "Google Drive";
    case IntegrationProvider::oneDrive: return "OneDrive";
    case IntegrationProvider::box: return "Box";
    case IntegrationProvider::iCloudDrive: return "iCloud Drive";
    }
    return {};
}

nlohmann::json StorageFolder::toJson() const
{
    nlohmann::json json{{"id", id},
                        {"name", name},
                        {"subfolders", subfolders},
                        {"isOrganizationOwned", isOrganizationOwned},
                        {"canMoveToOrganization", canMoveToOrganization}};
    if (webURL)
        json["webURL"] = *webURL;
    if (canWrite)
        json["canWrite"] = *canWrite;
    return json;
}

namespace {
void require(bool ok, const char* key)
{
    if (!ok)
        throw std::runtime_error(std::string("The storage folder's \"") + key + "\" is missing or of another type.");
}
bool looksLikeUrl(const std::string& text)
{
    const auto colon = text.find("://");
    return colon != std::string::npos && colon > 0 && text.find_first_of(" \t\r\n") == std::string::npos;
}
} // namespace

StorageFolder StorageFolder::fromJson(const nlohmann::json& json)
{
    require(json.is_object(), "folder");
    StorageFolder folder;
    require(json.contains("id") && json["id"].is_string(), "id");
    folder.id = json["id"].get<std::string>();
    require(json.contains("name") && json["name"].is_string(), "name");
    folder.name = json["name"].get<std::string>();
    if (json.contains("webURL") && !json["webURL"].is_null()) {
        require(json["webURL"].is_string() && looksLikeUrl(json["webURL"].get<std::string>()), "webURL");
        folder.webURL = json["webURL"].get<std::string>();
    }
    require(json.contains("subfolders") && json["subfolders"].is_object(), "subfolders");
    for (const auto& [key, value] : json["subfolders"].items()) {
        require(value.is_string(), "subfolders");
        folder.subfolders[key] = value.get<std::string>();
    }
    require(json.contains("isOrganizationOwned") && json["isOrganizationOwned"].is_boolean(), "isOrganizationOwned");
    folder.isOrganizationOwned = json["isOrganizationOwned"].get<bool>();
    require(json.contains("canMoveToOrganization") && json["canMoveToOrganization"].is_boolean(),
            "canMoveToOrganization");
    folder.canMoveToOrganization = json["canMoveToOrganization"].get<bool>();
    if (json.contains("canWrite") && !json["canWrite"].is_null()) {
        require(json["canWrite"].is_boolean(), "canWrite");
        folder.canWrite = json["canWrite"].get<bool>();
    }
    return folder;
}

namespace {
std::string authText(GoogleAuthError::Kind kind, const std::string& text)
{
    using K = GoogleAuthError::Kind;
    switch (kind) {
    case K::scopeNotGranted:
        return "Quorva needs access to the files it creates in Google Drive. Tick that permission on Google’s screen.";
    case K::server: return text;
    case K::notConfigured: return "Google sign-in isn’t set up in this build of Quorva.";
    case K::browserUnavailable: return "Quorva couldn’t open your web browser to sign in to Google.";
    case K::cancelledByUser: return "Google sign-in was cancelled.";
    case K::stateMismatch: return "The sign-in reply didn’t match this request. Please try again.";
    case K::missingRefreshToken: return "Google didn’t return a lasting sign-in. Please try again.";
    case K::reauthorizationRequired:
        return "Your Google sign-in has expired or was removed. Set up Google Drive again.";
    case K::timedOut: return "The Google sign-in took too long. Please try again.";
    case K::randomUnavailable: return "Quorva couldn’t make a secure sign-in request on this computer. Please try again.";
    }
    return text;
}
} // namespace

GoogleAuthError::GoogleAuthError(Kind kind, std::string text) : std::runtime_error(authText(kind, text)), kind_(kind) {}

namespace {
constexpr double kReferenceOffset = 978307200.0; // 2001-01-01T00:00:00Z in Unix seconds
}

double secondsSinceReferenceDate(std::chrono::system_clock::time_point date)
{
    return std::chrono::duration<double>(date.time_since_epoch()).count() - kReferenceOffset;
}

std::chrono::system_clock::time_point dateFromReferenceSeconds(double seconds)
{
    // The clock counts nanoseconds in 64 bits: about 292 years either side of 1970.
    constexpr double kLimit = 9.0e9;
    if (!std::isfinite(seconds) || std::fabs(seconds + kReferenceOffset) > kLimit)
        throw std::out_of_range("stored date out of range");
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds + kReferenceOffset)));
}

bool providerIsOfferedHere(IntegrationProvider provider)
{
    return provider != IntegrationProvider::iCloudDrive;
}

} // namespace quorva
