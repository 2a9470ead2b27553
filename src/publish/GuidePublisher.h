#pragma once

// Publishing guides to cloud storage is not part of this version yet. What
// the application already needs of it is here: the records of published
// guides (so that deleting a guide forgets them), the saved storage
// connections, and sharing a guide as a PDF file.

#include "model/Uuid.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorva {

class GuideDocument;
class UserDefaults;

enum class IntegrationProvider { googleDrive, oneDrive, box, iCloudDrive };
inline constexpr IntegrationProvider kAllIntegrationProviders[] = {
    IntegrationProvider::googleDrive, IntegrationProvider::oneDrive, IntegrationProvider::box,
    IntegrationProvider::iCloudDrive};
std::string providerIdentifier(IntegrationProvider provider);
std::optional<IntegrationProvider> providerFromIdentifier(const std::string& text);

struct IntegrationConnection {
    enum class Kind { connected, failed, notConnected, authorizing };
    Kind kind = Kind::notConnected;
    std::string text; // the account (connected) or the message (failed)
};

// The cloud storage connections ("integrations.connected": provider
// identifier → account name).
class IntegrationStore {
public:
    static inline const std::string kStorageUnavailable =
        "Cloud storage isn't available in this version of Quorva yet.";

    explicit IntegrationStore(UserDefaults& defaults);
    const std::map<IntegrationProvider, IntegrationConnection>& connections() const { return connections_; }
    // Records why the provider's storage folder cannot be checked yet.
    void checkStorage(IntegrationProvider provider);
    std::optional<std::string> storageIssue(IntegrationProvider provider) const;
    int storageChecks() const { return storageChecks_; }

private:
    std::map<IntegrationProvider, IntegrationConnection> connections_;
    std::map<IntegrationProvider, std::string> issues_;
    int storageChecks_ = 0;
};

// The records of published guides ("published.guides": a list of objects
// naming their recording under "sessionID").
class GuidePublisher {
public:
    explicit GuidePublisher(UserDefaults& defaults);
    std::vector<Uuid> publishedSessionIDs() const;
    // Drops the records of these recordings; the published files stay online.
    void forget(const std::set<Uuid>& sessionIDs);

private:
    UserDefaults& defaults_;
};

// Writes the guide as a PDF file named after its title into a new folder
// under the temporary folder and answers the file; throws when the folder or
// the file cannot be written.
std::filesystem::path writeGuidePDFForSharing(GuideDocument& document, const UserDefaults& defaults);

} // namespace quorva
