#pragma once

// What the export run needs of cloud storage: whether it is ready, the
// records of published guides, publishing a file and uploading a private
// copy. Uploads run in the background and answer on the interface thread.

#include "export/ExportFormat.h"
#include "model/SessionStore.h"
#include "model/Uuid.h"
#include "publish/IntegrationTypes.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

class GuidePublisher;
class IntegrationStore;

struct PublishedGuideRecord {
    enum class Audience { workspace, anyone };
    std::string format; // raw value of the format it was published in
    std::string name;
    std::optional<std::string> webURL;
    Audience audience = Audience::anyone;
};

class ExportPublishing {
public:
    // The outcome of an upload: the record (publish) or the sentence to show.
    struct Outcome {
        std::optional<PublishedGuideRecord> record;
        std::optional<std::string> error;
    };
    using Done = std::function<void(Outcome)>;

    virtual ~ExportPublishing() = default;
    virtual bool hasStorage() const = 0;
    virtual std::optional<PublishedGuideRecord> publishedGuide(const Uuid& sessionID) const = 0;
    // Both return at once and call `done` once on the interface thread:
    // later, after the upload, or straight away when nothing can be sent.
    virtual void publish(const std::filesystem::path& file, const std::string& name, ExportFormat format,
                         const SessionSummary& guide, Done done) = 0;
    virtual void uploadCopy(const std::filesystem::path& file, const std::string& name, Done done) = 0;
    // "Google Drive", "OneDrive", "Box", "iCloud Drive" for the first
    // connected provider, else "cloud storage".
    virtual std::string cloudProviderName() const = 0;
};

// "Connect Google Drive in Settings › Cloud Storage to save guides there."
extern const char* const kNoStorageMessage;

// The provider name of the first connected storage among `offered` (every
// provider when none is given), else "cloud storage".
std::string connectedProviderName(const IntegrationStore& integrations,
                                  const std::optional<std::vector<IntegrationProvider>>& offered = std::nullopt);

// Over the application's guide publisher and storage connections. With
// `offered` (the providers the application offers now), a connection to a
// provider outside it is neither storage nor named: the publisher's storage
// is its first connection, so none is ready when that one is not offered.
class PublisherPublishing : public ExportPublishing {
public:
    PublisherPublishing(GuidePublisher& publisher, const IntegrationStore& integrations,
                        std::optional<std::vector<IntegrationProvider>> offered = std::nullopt);
    bool hasStorage() const override;
    std::optional<PublishedGuideRecord> publishedGuide(const Uuid& sessionID) const override;
    void publish(const std::filesystem::path& file, const std::string& name, ExportFormat format,
                 const SessionSummary& guide, Done done) override;
    void uploadCopy(const std::filesystem::path& file, const std::string& name, Done done) override;
    std::string cloudProviderName() const override;

private:
    GuidePublisher& publisher_;
    const IntegrationStore& integrations_;
    std::optional<std::vector<IntegrationProvider>> offered_;
};

} // namespace quorva
