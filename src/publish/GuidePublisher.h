#pragma once

// Puts exported guide files on the user's Google Drive: publish with a link
// anyone holding it can open, republish in place, private copies,
// unpublish, and the records of what was published ("published.guides").
// The list lives on the main thread; Drive requests run in the background.

#include "model/Uuid.h"
#include "publish/IntegrationStore.h"
#include "publish/IntegrationTypes.h"
#include "publish/ShareGuidePDF.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorva {

class GoogleDrive;
class UserDefaults;

enum class PublishAudience { workspace, anyone };

struct PublishedGuide {
    Uuid sessionID;
    std::string format; // the export format's raw value ("pdf", "html", ...)
    std::string name;
    std::string fileID;
    std::optional<std::string> webURL;
    PublishAudience audience = PublishAudience::anyone;
    std::optional<std::string> permissionID;
    std::chrono::system_clock::time_point publishedAt;
    friend bool operator==(const PublishedGuide&, const PublishedGuide&) = default;

    nlohmann::json toJson() const;
    static PublishedGuide fromJson(const nlohmann::json& json); // throws std::runtime_error
};

class PublishError : public std::runtime_error {
public:
    enum class Kind { noStorage, sharing, earlierStillShared };
    PublishError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    static PublishError noStorage();
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class GuidePublisher {
public:
    // The outcome of an operation, on the main thread: the record (publish),
    // the link (copy), or the message the user reads.
    struct Outcome {
        std::optional<PublishedGuide> record;
        std::optional<std::string> link;
        std::optional<std::string> error;
        bool ok() const { return !error; }
    };
    using Done = std::function<void(Outcome)>;

    // Records only: nothing can be published (no storage connections).
    explicit GuidePublisher(UserDefaults& defaults);
    GuidePublisher(IntegrationStore* integrations, UserDefaults& defaults, std::shared_ptr<TaskRunner> runner);
    ~GuidePublisher();

    bool isPublished(const Uuid& sessionID) const { return published_.count(sessionID) > 0; }
    std::optional<PublishedGuide> publishedGuide(const Uuid& sessionID) const;
    std::vector<Uuid> publishedSessionIDs() const;
    bool hasStorage() const;

    void publish(const std::filesystem::path& file, const std::string& name, const std::string& format,
                 const Uuid& sessionID, Done done);
    void uploadCopy(const std::filesystem::path& file, const std::string& name, Done done);
    void unpublish(const Uuid& sessionID, Done done);
    // Drops the records of deleted guides; their public files are trashed
    // in the background, and the user is told (with the link) of any that
    // couldn't be.
    void forget(const std::set<Uuid>& sessionIDs);
    void save();

    static std::string mimeType(const std::filesystem::path& file);
    static std::string driveName(const std::filesystem::path& file, const std::string& name);

    std::function<void()> onChange;
    // Something the user must know that no caller is waiting for (title, message).
    std::function<void(const std::string&, const std::string&)> onNotice;

    // The Drive work of each operation, blocking (runs off the main thread).
    static PublishedGuide publishWith(GoogleDrive& drive, const std::filesystem::path& file, const std::string& name,
                                      const std::string& format, const Uuid& sessionID, const std::string& parent,
                                      const std::optional<PublishedGuide>& earlier,
                                      std::chrono::system_clock::time_point now);
    static void unpublishWith(GoogleDrive& drive, const PublishedGuide& record);

private:
    struct Reach {
        std::shared_ptr<IntegrationAuthorizer> authorizer;
        std::optional<std::string> parent;
    };
    // Throws PublishError::noStorage.
    Reach reachDrive(bool needsFolder) const;
    // The drive (and for an upload, which needs a storage connection, the
    // guides folder); when it can't be reached `done` hears why, and nothing.
    std::optional<Reach> reachOrAnswer(bool upload, const Done& done) const;
    void load();
    void changed();

public:
    // The settings key under which a damaged list of published guides was
    // set aside at start (its value as it was stored), for the user's notice.
    const std::optional<std::string>& setAsideKey() const { return setAsideKey_; }

private:
    void runInBackground(std::function<Outcome()> work, std::function<void(Outcome&)> onMain, Done done);

    IntegrationStore* integrations_ = nullptr;
    UserDefaults& defaults_;
    std::shared_ptr<TaskRunner> runner_;
    std::map<Uuid, PublishedGuide> published_;
    std::vector<nlohmann::json> unreadable_; // kept as stored, written back on save
    std::optional<std::string> setAsideKey_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quorva
