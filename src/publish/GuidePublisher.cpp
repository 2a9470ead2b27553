#include "publish/GuidePublisher.h"

#include "document/GuideDocument.h"
#include "document/PageWriters.h"
#include "model/AppPaths.h"
#include "model/Logger.h"
#include "model/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace quorva {

namespace {
const char* const kConnectedKey = "integrations.connected";
const char* const kPublishedKey = "published.guides";
} // namespace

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

IntegrationStore::IntegrationStore(UserDefaults& defaults)
{
    for (auto provider : kAllIntegrationProviders)
        connections_[provider] = {};
    const auto saved = defaults.object(kConnectedKey);
    if (!saved || !saved->is_object())
        return;
    for (const auto& [key, value] : saved->items()) {
        const auto provider = providerFromIdentifier(key);
        if (provider && value.is_string())
            connections_[*provider] = {IntegrationConnection::Kind::connected, value.get<std::string>()};
    }
}

void IntegrationStore::checkStorage(IntegrationProvider provider)
{
    ++storageChecks_;
    issues_[provider] = kStorageUnavailable;
}

std::optional<std::string> IntegrationStore::storageIssue(IntegrationProvider provider) const
{
    const auto it = issues_.find(provider);
    if (it == issues_.end())
        return std::nullopt;
    return it->second;
}

GuidePublisher::GuidePublisher(UserDefaults& defaults) : defaults_(defaults) {}

std::vector<Uuid> GuidePublisher::publishedSessionIDs() const
{
    std::vector<Uuid> ids;
    const auto list = defaults_.object(kPublishedKey);
    if (!list || !list->is_array())
        return ids;
    for (const auto& record : *list)
        if (record.is_object() && record.contains("sessionID") && record["sessionID"].is_string())
            if (auto id = Uuid::fromString(record["sessionID"].get<std::string>()))
                ids.push_back(*id);
    return ids;
}

void GuidePublisher::forget(const std::set<Uuid>& sessionIDs)
{
    const auto list = defaults_.object(kPublishedKey);
    if (!list || !list->is_array())
        return; // nothing readable is stored, so nothing to forget
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& record : *list) {
        bool drop = false;
        if (record.is_object() && record.contains("sessionID") && record["sessionID"].is_string())
            if (auto id = Uuid::fromString(record["sessionID"].get<std::string>()))
                drop = sessionIDs.count(*id) > 0;
        if (!drop)
            kept.push_back(record);
    }
    if (kept.size() != list->size())
        defaults_.setObject(kPublishedKey, std::move(kept));
}

std::filesystem::path writeGuidePDFForSharing(GuideDocument& document, const UserDefaults& defaults)
{
    std::string pattern = (temporaryDirectory() / "quorva-share-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "The folder for the PDF couldn't be made");
    const std::filesystem::path folder = pattern;
    std::string name = safeFileName(document.guide().title);
    if (name.empty())
        name = "Guide";
    const auto file = folder / (name + ".pdf");
    return writeGuidePDF(document, file, defaults).path;
}

} // namespace quorva
