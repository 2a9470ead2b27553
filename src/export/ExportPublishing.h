#pragma once

// What the export run needs of cloud storage: whether it is ready, the
// records of published guides, publishing a file and uploading a private
// copy. Publishing itself comes with the cloud storage work; until then the
// standard implementation answers every upload with the storage's message.

#include "export/ExportFormat.h"
#include "model/SessionStore.h"
#include "model/Uuid.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quorva {

class IntegrationStore;
class UserDefaults;

struct PublishedGuideRecord {
    enum class Audience { workspace, anyone };
    std::string format; // raw value of the format it was published in
    std::string name;
    std::optional<std::string> webURL;
    Audience audience = Audience::anyone;
};

class ExportPublishing {
public:
    virtual ~ExportPublishing() = default;
    virtual bool hasStorage() const = 0;
    virtual std::optional<PublishedGuideRecord> publishedGuide(const Uuid& sessionID) const = 0;
    // Both throw std::exception with the sentence to show.
    virtual PublishedGuideRecord publish(const std::filesystem::path& file, const std::string& name,
                                         ExportFormat format, const SessionSummary& guide) = 0;
    virtual std::optional<std::string> uploadCopy(const std::filesystem::path& file, const std::string& name) = 0;
    // "Google Drive", "OneDrive", "Box", "iCloud Drive" for the first
    // connected provider, else "cloud storage".
    virtual std::string cloudProviderName() const = 0;
};

// "Connect Google Drive in Settings › Cloud Storage to save guides there."
extern const char* const kNoStorageMessage;

// Over the saved connections and published-guide records. No upload can be
// made in this version: publish and uploadCopy throw the storage's message.
class StoredPublishing : public ExportPublishing {
public:
    StoredPublishing(const IntegrationStore& integrations, const UserDefaults& defaults);
    bool hasStorage() const override { return false; }
    std::optional<PublishedGuideRecord> publishedGuide(const Uuid& sessionID) const override;
    PublishedGuideRecord publish(const std::filesystem::path& file, const std::string& name, ExportFormat format,
                                 const SessionSummary& guide) override;
    std::optional<std::string> uploadCopy(const std::filesystem::path& file, const std::string& name) override;
    std::string cloudProviderName() const override;

private:
    const IntegrationStore& integrations_;
    const UserDefaults& defaults_;
};

} // namespace quorva
