#include "export/ExportPublishing.h"

#include "model/UserDefaults.h"
#include "publish/GuidePublisher.h"

#include <stdexcept>

namespace quorva {

namespace {
const char* const kStorageUnavailable = "Cloud storage isn't available in this version of Quorva yet.";
}

const char* const kNoStorageMessage = "Connect Google Drive in Settings \u203A Cloud Storage to save guides there.";

StoredPublishing::StoredPublishing(const IntegrationStore& integrations, const UserDefaults& defaults)
    : integrations_(integrations), defaults_(defaults)
{
}

std::optional<PublishedGuideRecord> StoredPublishing::publishedGuide(const Uuid& sessionID) const
{
    const auto list = defaults_.object("published.guides");
    if (!list || !list->is_array())
        return std::nullopt;
    for (const auto& record : *list) {
        if (!record.is_object() || !record.contains("sessionID") || !record["sessionID"].is_string())
            continue;
        const auto id = Uuid::fromString(record["sessionID"].get<std::string>());
        if (!id || *id != sessionID)
            continue;
        PublishedGuideRecord result;
        if (record.contains("format") && record["format"].is_string())
            result.format = record["format"].get<std::string>();
        if (record.contains("name") && record["name"].is_string())
            result.name = record["name"].get<std::string>();
        if (record.contains("webURL") && record["webURL"].is_string())
            result.webURL = record["webURL"].get<std::string>();
        if (record.contains("audience") && record["audience"] == "workspace")
            result.audience = PublishedGuideRecord::Audience::workspace;
        return result;
    }
    return std::nullopt;
}

PublishedGuideRecord StoredPublishing::publish(const std::filesystem::path&, const std::string&, ExportFormat,
                                               const SessionSummary&)
{
    throw std::runtime_error(kStorageUnavailable);
}

std::optional<std::string> StoredPublishing::uploadCopy(const std::filesystem::path&, const std::string&)
{
    throw std::runtime_error(kStorageUnavailable);
}

std::string StoredPublishing::cloudProviderName() const
{
    for (IntegrationProvider provider : kAllIntegrationProviders) {
        const auto it = integrations_.connections().find(provider);
        if (it == integrations_.connections().end() || it->second.kind != IntegrationConnection::Kind::connected)
            continue;
        switch (provider) {
        case IntegrationProvider::googleDrive: return "Google Drive";
        case IntegrationProvider::oneDrive: return "OneDrive";
        case IntegrationProvider::box: return "Box";
        case IntegrationProvider::iCloudDrive: return "iCloud Drive";
        }
    }
    return "cloud storage";
}

} // namespace quorva
