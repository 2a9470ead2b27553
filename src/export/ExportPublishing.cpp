#include "export/ExportPublishing.h"

#include "publish/GuidePublisher.h"
#include "publish/IntegrationStore.h"

#include <algorithm>

namespace quorva {

const char* const kNoStorageMessage = "Connect Google Drive in Settings \u203A Cloud Storage to save guides there.";

namespace {
PublishedGuideRecord recordOf(const PublishedGuide& guide)
{
    return {guide.format, guide.name, guide.webURL,
            guide.audience == PublishAudience::anyone ? PublishedGuideRecord::Audience::anyone
                                                      : PublishedGuideRecord::Audience::workspace};
}

GuidePublisher::Done answer(ExportPublishing::Done done)
{
    return [done = std::move(done)](GuidePublisher::Outcome outcome) {
        ExportPublishing::Outcome result;
        result.error = outcome.error;
        if (outcome.record)
            result.record = recordOf(*outcome.record);
        done(std::move(result));
    };
}
} // namespace

std::string connectedProviderName(const IntegrationStore& integrations,
                                  const std::optional<std::vector<IntegrationProvider>>& offered)
{
    for (IntegrationProvider provider : kAllIntegrationProviders) {
        const auto it = integrations.connections().find(provider);
        if (it == integrations.connections().end() || it->second.kind != IntegrationConnection::Kind::connected)
            continue;
        if (offered && std::find(offered->begin(), offered->end(), provider) == offered->end())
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

PublisherPublishing::PublisherPublishing(GuidePublisher& publisher, const IntegrationStore& integrations,
                                         std::optional<std::vector<IntegrationProvider>> offered)
    : publisher_(publisher), integrations_(integrations), offered_(std::move(offered))
{
}

bool PublisherPublishing::hasStorage() const
{
    if (!publisher_.hasStorage())
        return false;
    if (!offered_)
        return true;
    // The publisher stores in the first connected provider.
    for (IntegrationProvider provider : kAllIntegrationProviders) {
        if (integrations_.connection(provider).isConnected())
            return std::find(offered_->begin(), offered_->end(), provider) != offered_->end();
    }
    return false;
}

std::optional<PublishedGuideRecord> PublisherPublishing::publishedGuide(const Uuid& sessionID) const
{
    if (const auto record = publisher_.publishedGuide(sessionID))
        return recordOf(*record);
    return std::nullopt;
}

void PublisherPublishing::publish(const std::filesystem::path& file, const std::string& name, ExportFormat format,
                                  const SessionSummary& guide, Done done)
{
    publisher_.publish(file, name, rawValue(format), guide.id, answer(std::move(done)));
}

void PublisherPublishing::uploadCopy(const std::filesystem::path& file, const std::string& name, Done done)
{
    publisher_.uploadCopy(file, name, answer(std::move(done)));
}

std::string PublisherPublishing::cloudProviderName() const
{
    return connectedProviderName(integrations_, offered_);
}

} // namespace quorva
