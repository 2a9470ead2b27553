#include "publish/GuidePublisher.h"

#include "model/JsonCoding.h"
#include "model/Logger.h"
#include "model/UserDefaults.h"
#include "publish/GoogleAuthorizer.h"
#include "publish/GoogleDrive.h"

#include <algorithm>
#include <cctype>

namespace quorva {

namespace {
const char* const kPublishedKey = "published.guides";

const Logger& log()
{
    static const Logger logger("Publishing");
    return logger;
}

std::string publisherLower(std::string text)
{
    for (auto& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isNotFound(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const GoogleAPIError& apiError) {
        return apiError.status() == 404;
    } catch (...) {
        return false;
    }
}
} // namespace

PublishError PublishError::noStorage()
{
    return {Kind::noStorage, "Connect Google Drive in Settings › Cloud Storage to save guides there."};
}

nlohmann::json PublishedGuide::toJson() const
{
    nlohmann::json json{{"sessionID", sessionID.toString()},
                        {"format", format},
                        {"name", name},
                        {"fileID", fileID},
                        {"audience", audience == PublishAudience::anyone ? "anyone" : "workspace"},
                        {"publishedAt", secondsSinceReferenceDate(publishedAt)}};
    if (webURL)
        json["webURL"] = *webURL;
    if (permissionID)
        json["permissionID"] = *permissionID;
    return json;
}

PublishedGuide PublishedGuide::fromJson(const nlohmann::json& json)
{
    auto bad = [] { return std::runtime_error("A published guide's record is not readable."); };
    if (!json.is_object())
        throw bad();
    auto text = [&](const char* key) {
        if (!json.contains(key) || !json[key].is_string())
            throw bad();
        return json[key].get<std::string>();
    };
    auto optionalText = [&](const char* key) -> std::optional<std::string> {
        if (!json.contains(key) || json[key].is_null())
            return std::nullopt;
        if (!json[key].is_string())
            throw bad();
        return json[key].get<std::string>();
    };
    PublishedGuide record;
    const auto id = Uuid::fromString(text("sessionID"));
    if (!id)
        throw bad();
    record.sessionID = *id;
    record.format = text("format");
    record.name = text("name");
    record.fileID = text("fileID");
    record.webURL = optionalText("webURL");
    const std::string audience = text("audience");
    if (audience == "anyone")
        record.audience = PublishAudience::anyone;
    else if (audience == "workspace")
        record.audience = PublishAudience::workspace;
    else
        throw bad();
    record.permissionID = optionalText("permissionID");
    if (!json.contains("publishedAt") || !json["publishedAt"].is_number())
        throw bad();
    record.publishedAt = dateFromReferenceSeconds(json["publishedAt"].get<double>());
    return record;
}

GuidePublisher::GuidePublisher(UserDefaults& defaults) : GuidePublisher(nullptr, defaults, {}) {}

GuidePublisher::GuidePublisher(IntegrationStore* integrations, UserDefaults& defaults, std::shared_ptr<TaskRunner> runner)
    : integrations_(integrations), defaults_(defaults), runner_(std::move(runner))
{
    load();
}

GuidePublisher::~GuidePublisher()
{
    *alive_ = false;
}

void GuidePublisher::load()
{
    const std::optional<nlohmann::json> stored = defaults_.object(kPublishedKey);
    if (!stored)
        return;
    std::optional<nlohmann::json> list = stored;
    if (list->is_object() && list->contains("@data")) { // stored as raw bytes
        list.reset();
        if (const auto bytes = defaults_.data(kPublishedKey)) {
            try {
                list = parseJsonText(*bytes);
            } catch (const DecodingError&) {
                list.reset();
            }
        }
    }
    if (!list || !list->is_array()) {
        // Not a list of records: the value is set aside under a key of its own
        // (never over an earlier one) before anything writes the key again,
        // so no record of a public link is lost, and the user is told.
        std::string key = std::string(kPublishedKey) + ".corrupt";
        for (int n = 2; defaults_.contains(key); ++n)
            key = std::string(kPublishedKey) + ".corrupt-" + std::to_string(n);
        defaults_.setObject(key, *stored);
        defaults_.remove(kPublishedKey);
        setAsideKey_ = key;
        log().error("The published guides in the settings are not a list; set aside as \"{}\"", key);
        return;
    }
    std::vector<PublishedGuide> records;
    for (const auto& item : *list) {
        try {
            records.push_back(PublishedGuide::fromJson(item));
        } catch (const std::exception&) {
            unreadable_.push_back(item); // only this record is lost to the list; its value is kept
        }
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.publishedAt < b.publishedAt; });
    for (auto& record : records)
        published_[record.sessionID] = std::move(record);
}

void GuidePublisher::save()
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [id, record] : published_)
        list.push_back(record.toJson());
    for (const auto& raw : unreadable_)
        list.push_back(raw);
    defaults_.setObject(kPublishedKey, std::move(list));
}

void GuidePublisher::changed()
{
    save();
    if (onChange)
        onChange();
}

std::optional<PublishedGuide> GuidePublisher::publishedGuide(const Uuid& sessionID) const
{
    const auto it = published_.find(sessionID);
    if (it == published_.end())
        return std::nullopt;
    return it->second;
}

std::vector<Uuid> GuidePublisher::publishedSessionIDs() const
{
    std::vector<Uuid> ids;
    for (const auto& [id, record] : published_)
        ids.push_back(id);
    return ids;
}

namespace {
std::optional<IntegrationProvider> firstConnected(const IntegrationStore& store)
{
    for (auto provider : kAllIntegrationProviders)
        if (store.connection(provider).isConnected())
            return provider;
    return std::nullopt;
}
} // namespace

bool GuidePublisher::hasStorage() const
{
    if (!integrations_)
        return false;
    const auto provider = firstConnected(*integrations_);
    if (provider != IntegrationProvider::googleDrive)
        return false;
    const auto folder = integrations_->storageFolder(*provider);
    return folder && folder->subfolders.count("guides");
}

GuidePublisher::Reach GuidePublisher::reachDrive(bool needsFolder) const
{
    if (!integrations_)
        throw PublishError::noStorage();
    const auto provider = firstConnected(*integrations_);
    if (!provider)
        throw PublishError::noStorage();
    Reach reach;
    if (needsFolder) {
        const auto folder = integrations_->storageFolder(*provider);
        if (!folder || !folder->subfolders.count("guides"))
            throw PublishError::noStorage();
        reach.parent = folder->subfolders.at("guides");
    }
    if (*provider != IntegrationProvider::googleDrive
        || !dynamic_cast<GoogleAuthorizer*>(integrations_->authorizer()) || !runner_)
        throw PublishError::noStorage();
    reach.authorizer = integrations_->authorizerPointer();
    return reach;
}

namespace {
GoogleDrive driveFor(const std::shared_ptr<IntegrationAuthorizer>& authorizer)
{
    auto& google = dynamic_cast<GoogleAuthorizer&>(*authorizer);
    auto session = google.driveSession(); // a keyring failure reaches the user as it is
    if (!session)
        throw PublishError::noStorage();
    return google.drive(session);
}
} // namespace

std::string GuidePublisher::driveName(const std::filesystem::path& file, const std::string& name)
{
    std::string extension = file.extension().string();
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    return extension.empty() ? name : name + "." + extension;
}

std::string GuidePublisher::mimeType(const std::filesystem::path& file)
{
    std::string extension = publisherLower(file.extension().string());
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    static const std::pair<const char*, const char*> table[] = {
        {"pdf", "application/pdf"}, {"zip", "application/zip"}, {"gif", "image/gif"},
        {"mp4", "video/mp4"},       {"png", "image/png"},       {"html", "text/html"}};
    for (const auto& [ext, type] : table)
        if (extension == ext)
            return type;
    return "application/octet-stream";
}

PublishedGuide GuidePublisher::publishWith(GoogleDrive& drive, const std::filesystem::path& file,
                                           const std::string& name, const std::string& format, const Uuid& sessionID,
                                           const std::string& parent, const std::optional<PublishedGuide>& earlier,
                                           std::chrono::system_clock::time_point now)
{
    const std::string fileName = driveName(file, name);
    const std::string type = mimeType(file);
    std::optional<PublishedGuide> sameFormat;
    if (earlier && earlier->format == format)
        sameFormat = earlier;

    // An earlier publication in another format is unshared before its record
    // is replaced, so no public file is left behind without a record.
    if (earlier && !sameFormat) {
        try {
            if (earlier->permissionID)
                drive.removePermission(earlier->fileID, *earlier->permissionID);
            else
                drive.trash(earlier->fileID);
        } catch (...) {
            if (!isNotFound(std::current_exception()))
                throw PublishError(PublishError::Kind::earlierStillShared,
                                   "The guide’s earlier published file couldn’t be unshared, so nothing was "
                                   "published. It is still shared at "
                                       + earlier->webURL.value_or("its Google Drive link") + ".");
        }
    }

    std::optional<GoogleDrive::File> result;
    if (sameFormat) {
        bool gone = false;
        try {
            gone = drive.file(sameFormat->fileID).trashed.value_or(false);
        } catch (...) {
            // Only a file that is gone leads to a new one; any other failure
            // fails the republish and keeps the record.
            if (!isNotFound(std::current_exception()))
                throw;
            gone = true;
        }
        if (!gone) {
            try {
                result = drive.uploadFile(file, fileName, type, parent, sameFormat->fileID);
            } catch (...) {
                if (!isNotFound(std::current_exception()))
                    throw;
            }
        }
    }
    const bool inPlace = result.has_value();
    if (!result)
        result = drive.uploadFile(file, fileName, type, parent, std::nullopt);

    std::string permission;
    try {
        permission = drive.addReader(result->id, std::nullopt);
    } catch (const std::exception& error) {
        const auto link = drive.webURL(*result).value_or("");
        if (inPlace && sameFormat->permissionID)
            throw PublishError(PublishError::Kind::sharing,
                               std::string("The guide’s file was updated, but its sharing couldn’t be renewed (")
                                   + error.what() + "). It is still shared at " + link + " as before.");
        throw PublishError(PublishError::Kind::sharing,
                           std::string("The guide was uploaded, but it couldn’t be shared (") + error.what()
                               + "). It is not shared yet; it is in your Quorva “guides” folder on Google Drive.");
    }
    if (inPlace && sameFormat->permissionID && *sameFormat->permissionID != permission) {
        try {
            drive.removePermission(result->id, *sameFormat->permissionID);
        } catch (...) {
        }
    }
    PublishedGuide record;
    record.sessionID = sessionID;
    record.format = format;
    record.name = fileName;
    record.fileID = result->id;
    record.webURL = drive.webURL(*result);
    record.audience = PublishAudience::anyone;
    record.permissionID = permission;
    record.publishedAt = now;
    return record;
}

void GuidePublisher::unpublishWith(GoogleDrive& drive, const PublishedGuide& record)
{
    try {
        drive.trash(record.fileID);
    } catch (...) {
        if (!isNotFound(std::current_exception()))
            throw;
    }
}

void GuidePublisher::runInBackground(std::function<Outcome()> work, std::function<void(Outcome&)> onMain, Done done)
{
    std::weak_ptr<bool> alive = alive_;
    auto runner = runner_; // kept alive by the work that uses it
    runner_->background([this, alive, runner, work = std::move(work), onMain = std::move(onMain),
                         done = std::move(done)]() mutable {
        Outcome outcome;
        try {
            outcome = work();
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        runner->post([this, alive, outcome = std::move(outcome), onMain = std::move(onMain),
                      done = std::move(done)]() mutable {
            if (!alive.lock())
                return;
            if (onMain && outcome.ok())
                onMain(outcome);
            if (done)
                done(std::move(outcome));
        });
    });
}

std::optional<GuidePublisher::Reach> GuidePublisher::reachOrAnswer(bool upload, const Done& done) const
{
    try {
        if (upload && !hasStorage())
            throw PublishError::noStorage();
        return reachDrive(upload);
    } catch (const std::exception& error) {
        if (done)
            done(Outcome{std::nullopt, std::nullopt, error.what()});
        return std::nullopt;
    }
}

void GuidePublisher::publish(const std::filesystem::path& file, const std::string& name, const std::string& format,
                             const Uuid& sessionID, Done done)
{
    const auto reached = reachOrAnswer(true, done);
    if (!reached)
        return;
    const Reach reach = *reached;
    const auto earlier = publishedGuide(sessionID);
    runInBackground(
        [reach, file, name, format, sessionID, earlier] {
            GoogleDrive drive = driveFor(reach.authorizer);
            Outcome outcome;
            outcome.record = publishWith(drive, file, name, format, sessionID, *reach.parent, earlier,
                                         std::chrono::system_clock::now());
            outcome.link = outcome.record->webURL;
            return outcome;
        },
        [this, sessionID](Outcome& outcome) {
            published_[sessionID] = *outcome.record;
            changed();
        },
        std::move(done));
}

void GuidePublisher::uploadCopy(const std::filesystem::path& file, const std::string& name, Done done)
{
    const auto reached = reachOrAnswer(true, done);
    if (!reached)
        return;
    const Reach reach = *reached;
    runInBackground(
        [reach, file, name] {
            GoogleDrive drive = driveFor(reach.authorizer);
            const auto uploaded = drive.uploadFile(file, driveName(file, name), mimeType(file), *reach.parent,
                                                   std::nullopt);
            Outcome outcome;
            outcome.link = drive.webURL(uploaded);
            return outcome;
        },
        {}, std::move(done));
}

void GuidePublisher::unpublish(const Uuid& sessionID, Done done)
{
    const auto record = publishedGuide(sessionID);
    if (!record) {
        if (done)
            done(Outcome{});
        return;
    }
    const auto reached = reachOrAnswer(false, done);
    if (!reached)
        return;
    const Reach reach = *reached;
    runInBackground(
        [reach, record] {
            GoogleDrive drive = driveFor(reach.authorizer);
            unpublishWith(drive, *record);
            return Outcome{};
        },
        [this, sessionID, fileID = record->fileID](Outcome&) {
            // Only the record that was unpublished goes (a newer publish keeps its own).
            if (const auto it = published_.find(sessionID); it != published_.end() && it->second.fileID == fileID) {
                published_.erase(it);
                changed();
            }
        },
        std::move(done));
}

void GuidePublisher::forget(const std::set<Uuid>& sessionIDs)
{
    std::vector<PublishedGuide> gone;
    for (const auto& id : sessionIDs)
        if (const auto it = published_.find(id); it != published_.end()) {
            gone.push_back(it->second);
            published_.erase(it);
        }
    changed();
    if (gone.empty())
        return;
    // The deleted guides' public files are trashed; whatever can't be is
    // told to the user with its link, never left shared in silence.
    auto tell = [this](const std::vector<PublishedGuide>& left, const std::string& why) {
        if (!onNotice || left.empty())
            return;
        std::string links;
        for (const auto& record : left)
            links += "\n" + record.webURL.value_or(record.name);
        onNotice("Published guides are still shared",
                 "Quorva couldn’t remove the published copies of the deleted guides (" + why
                     + "). Anyone with these links can still open them:" + links);
    };
    Reach reach;
    try {
        reach = reachDrive(false);
    } catch (const std::exception& error) {
        tell(gone, error.what());
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    auto runner = runner_; // kept alive by the work that uses it
    runner_->background([this, alive, runner, reach, gone, tell] {
        std::vector<PublishedGuide> left;
        std::string why;
        try {
            GoogleDrive drive = driveFor(reach.authorizer);
            for (const auto& record : gone) {
                try {
                    unpublishWith(drive, record);
                } catch (const std::exception& error) {
                    left.push_back(record);
                    why = error.what();
                }
            }
        } catch (const std::exception& error) {
            left = gone;
            why = error.what();
        }
        runner->post([alive, tell, left, why] {
            if (alive.lock())
                tell(left, why);
        });
    });
}

} // namespace quorva
