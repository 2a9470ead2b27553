#include "publish/GoogleDrive.h"

#include "model/Uuid.h"

#include <ctime>

namespace quorva {

namespace {
const char* const kFileFields = "id,name,trashed,driveId,webViewLink,appProperties";
const char* const kListFields = "files(id,name,trashed,driveId,webViewLink,appProperties)";
const char* const kAboutFields = "user(displayName,emailAddress),canCreateDrives";
const char* const kFolderType = "application/vnd.google-apps.folder";
const char* const kMetadataType = "application/json; charset=utf-8";
const char* const kUploadMetadataType = "application/json; charset=UTF-8";

std::optional<std::string> optionalString(const nlohmann::json& json, const char* key)
{
    if (json.contains(key) && json[key].is_string())
        return json[key].get<std::string>();
    return std::nullopt;
}

nlohmann::json parseAnswer(const HttpReply& reply)
{
    auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (json.is_discarded())
        throw std::runtime_error("Google Drive’s answer couldn’t be read.");
    return json;
}

std::string withQuery(std::string url, const FormFields& query)
{
    if (!query.empty())
        url += "?" + formEncoded(query);
    return url;
}
} // namespace

std::string driveQueryLiteral(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '\'')
            out += '\\';
        out += c;
    }
    return out;
}

const std::vector<std::string>& GoogleDrive::subfolderNames()
{
    static const std::vector<std::string> names{"config", "members", "invitations", "guides", "assets"};
    return names;
}

GoogleDrive::File GoogleDrive::File::fromJson(const nlohmann::json& json)
{
    if (!json.is_object() || !json.contains("id") || !json["id"].is_string())
        throw std::runtime_error("Google Drive’s answer couldn’t be read.");
    File file;
    file.id = json["id"].get<std::string>();
    file.name = optionalString(json, "name");
    if (json.contains("trashed") && json["trashed"].is_boolean())
        file.trashed = json["trashed"].get<bool>();
    file.driveId = optionalString(json, "driveId");
    file.webViewLink = optionalString(json, "webViewLink");
    if (json.contains("appProperties") && json["appProperties"].is_object()) {
        std::map<std::string, std::string> properties;
        for (const auto& [key, value] : json["appProperties"].items())
            if (value.is_string())
                properties[key] = value.get<std::string>();
        file.appProperties = std::move(properties);
    }
    return file;
}

GoogleDrive::GoogleDrive(GoogleAPI api, GoogleEndpoints endpoints)
    : clock([] { return std::chrono::system_clock::now(); }), api_(std::move(api)), endpoints_(std::move(endpoints))
{
}

HttpRequest GoogleDrive::request(const std::string& path, const FormFields& query) const
{
    HttpRequest request;
    request.url = withQuery(endpoints_.driveAPI + path, query);
    request.timeoutSeconds = 60;
    request.setHeader("Accept", "application/json");
    return request;
}

GoogleDrive::About GoogleDrive::about()
{
    const auto json = parseAnswer(api_.send(request("about", {{"fields", kAboutFields}})));
    About about;
    if (json.contains("user") && json["user"].is_object()) {
        about.hasUser = true;
        about.displayName = optionalString(json["user"], "displayName");
        about.emailAddress = optionalString(json["user"], "emailAddress");
    }
    if (json.contains("canCreateDrives") && json["canCreateDrives"].is_boolean())
        about.canCreateDrives = json["canCreateDrives"].get<bool>();
    return about;
}

GoogleDrive::File GoogleDrive::file(const std::string& id)
{
    return File::fromJson(parseAnswer(
        api_.send(request("files/" + percentEncode(id), {{"fields", kFileFields}, {"supportsAllDrives", "true"}}))));
}

std::vector<GoogleDrive::File> GoogleDrive::list(const std::string& query)
{
    const auto json = parseAnswer(api_.send(request("files", {{"q", query},
                                                              {"fields", kListFields},
                                                              {"spaces", "drive"},
                                                              {"corpora", "user"},
                                                              {"includeItemsFromAllDrives", "true"},
                                                              {"supportsAllDrives", "true"},
                                                              {"pageSize", "100"}})));
    if (!json.is_object() || !json.contains("files") || !json["files"].is_array())
        throw std::runtime_error("Google Drive’s answer couldn’t be read.");
    std::vector<File> files;
    for (const auto& item : json["files"])
        files.push_back(File::fromJson(item));
    return files;
}

GoogleDrive::File GoogleDrive::createFolder(const std::string& name, const std::string& role,
                                            const std::optional<std::string>& parent)
{
    HttpRequest req = request("files", {{"fields", kFileFields}, {"supportsAllDrives", "true"}});
    req.method = "POST";
    nlohmann::json body{{"name", name}, {"mimeType", kFolderType}, {"appProperties", {{kRoleKey, role}}}};
    if (parent)
        body["parents"] = {*parent};
    req.body = body.dump();
    req.setHeader("Content-Type", kMetadataType);
    return File::fromJson(parseAnswer(api_.send(req)));
}

bool GoogleDrive::isTrustedUploadAddress(const std::string& location) const
{
    const auto given = splitUrl(location);
    const auto configured = splitUrl(endpoints_.upload);
    if (!given || !configured)
        return false;
    const bool loopbackTest = configured->scheme == "http" && configured->host == "127.0.0.1";
    if (given->scheme != "https" && !(loopbackTest && given->scheme == "http"))
        return false;
    return given->scheme == configured->scheme && given->host == configured->host && given->port == configured->port;
}

GoogleDrive::File GoogleDrive::uploadFile(const std::filesystem::path& path, const std::string& name,
                                          const std::string& mimeType, const std::string& parent,
                                          const std::optional<std::string>& replacing)
{
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error)
        size = 0;
    HttpRequest start;
    start.timeoutSeconds = 60;
    nlohmann::json metadata{{"name", name}, {"mimeType", mimeType}};
    const FormFields query{{"uploadType", "resumable"}, {"supportsAllDrives", "true"}};
    if (replacing) {
        start.method = "PATCH";
        start.url = withQuery(endpoints_.upload + "/" + percentEncode(*replacing), query);
    } else {
        start.method = "POST";
        start.url = withQuery(endpoints_.upload, query);
        metadata["parents"] = {parent};
        metadata["appProperties"] = {{kRoleKey, "published"}};
    }
    start.setHeader("Content-Type", kUploadMetadataType);
    start.setHeader("X-Upload-Content-Type", mimeType);
    start.setHeader("X-Upload-Content-Length", std::to_string(size));
    start.body = metadata.dump();
    const HttpReply started = api_.send(start);
    const auto location = started.header("location");
    if (!location || !splitUrl(*location))
        throw GoogleAPIError(started.status, "Google Drive didn’t start the upload. Please try again.", "");
    if (!isTrustedUploadAddress(*location))
        // The bearer token only ever goes to Google's upload host.
        throw GoogleAPIError(started.status, "Google Drive didn’t start the upload. Please try again.", "");
    HttpRequest put;
    put.method = "PUT";
    put.url = *location;
    put.timeoutSeconds = 60;
    put.setHeader("Content-Type", mimeType);
    put.bodyFile = path;
    const File sent = File::fromJson(parseAnswer(api_.send(put)));
    return file(sent.id);
}

GoogleDrive::File GoogleDrive::uploadData(const std::string& bytes, const std::string& name,
                                          const std::string& mimeType, const std::string& parent,
                                          const std::optional<std::string>& role,
                                          const std::optional<std::string>& replacing)
{
    HttpRequest req;
    req.timeoutSeconds = 60;
    if (replacing) {
        req.method = "PATCH";
        req.url = withQuery(endpoints_.upload + "/" + percentEncode(*replacing),
                            {{"uploadType", "media"}, {"supportsAllDrives", "true"}, {"fields", kFileFields}});
        req.setHeader("Content-Type", mimeType);
        req.body = bytes;
    } else {
        const std::string boundary = "quorva-" + Uuid::random().toString();
        nlohmann::json metadata{{"name", name}, {"parents", {parent}}, {"mimeType", mimeType}};
        if (role)
            metadata["appProperties"] = {{kRoleKey, *role}};
        req.method = "POST";
        req.url = withQuery(endpoints_.upload,
                            {{"uploadType", "multipart"}, {"supportsAllDrives", "true"}, {"fields", kFileFields}});
        req.setHeader("Content-Type", "multipart/related; boundary=" + boundary);
        req.body = "--" + boundary + "\r\nContent-Type: " + kUploadMetadataType + "\r\n\r\n" + metadata.dump()
                   + "\r\n--" + boundary + "\r\nContent-Type: " + mimeType + "\r\n\r\n" + bytes + "\r\n--" + boundary
                   + "--\r\n";
    }
    return File::fromJson(parseAnswer(api_.send(req)));
}

std::string GoogleDrive::addReader(const std::string& fileID, const std::optional<std::string>& domain)
{
    HttpRequest req = request("files/" + percentEncode(fileID) + "/permissions",
                              {{"supportsAllDrives", "true"}, {"fields", "id"}});
    req.method = "POST";
    nlohmann::json body{{"role", "reader"}, {"allowFileDiscovery", false}};
    if (domain) {
        body["type"] = "domain";
        body["domain"] = *domain;
    } else {
        body["type"] = "anyone";
    }
    req.body = body.dump();
    req.setHeader("Content-Type", kMetadataType);
    const auto json = parseAnswer(api_.send(req));
    if (!json.is_object() || !json.contains("id") || !json["id"].is_string())
        throw std::runtime_error("Google Drive’s answer couldn’t be read.");
    return json["id"].get<std::string>();
}

void GoogleDrive::removePermission(const std::string& fileID, const std::string& permissionID)
{
    HttpRequest req = request("files/" + percentEncode(fileID) + "/permissions/" + percentEncode(permissionID),
                              {{"supportsAllDrives", "true"}});
    req.method = "DELETE";
    api_.send(req);
}

void GoogleDrive::trash(const std::string& fileID)
{
    HttpRequest req = request("files/" + percentEncode(fileID), {{"supportsAllDrives", "true"}, {"fields", "id"}});
    req.method = "PATCH";
    req.body = nlohmann::json{{"trashed", true}}.dump();
    req.setHeader("Content-Type", kMetadataType);
    api_.send(req);
}

std::optional<std::string> GoogleDrive::webURL(const File& file, bool isFolder) const
{
    if (file.webViewLink && splitUrl(*file.webViewLink))
        return file.webViewLink;
    // A file's own page; only folders get the folder page.
    return endpoints_.driveWeb + (isFolder ? "/drive/folders/" : "/file/d/") + percentEncode(file.id)
           + (isFolder ? "" : "/view");
}

std::optional<GoogleDrive::File> GoogleDrive::findWorkspaceRoot(const std::optional<std::string>& savedFolderID)
{
    if (savedFolderID) {
        try {
            File saved = file(*savedFolderID);
            if (!saved.trashed.value_or(false))
                return saved;
        } catch (const GoogleAPIError& error) {
            if (error.status() != 404)
                throw;
        }
    }
    const auto found = list(std::string("appProperties has { key='") + kRoleKey
                            + "' and value='root' } and mimeType='" + kFolderType + "' and trashed=false");
    for (const auto& candidate : found)
        if (candidate.driveId)
            return candidate;
    if (!found.empty())
        return found.front();
    return std::nullopt;
}

GoogleDrive::Workspace GoogleDrive::prepareWorkspace(const std::optional<std::string>& savedFolderID)
{
    Workspace workspace;
    auto root = findWorkspaceRoot(savedFolderID);
    workspace.folder = root ? *root : createFolder("Quorva", "root", std::nullopt);
    const auto children = list("'" + driveQueryLiteral(workspace.folder.id) + "' in parents and mimeType='"
                               + kFolderType + "' and trashed=false");
    for (const auto& name : subfolderNames()) {
        const File* chosen = nullptr;
        for (const auto& child : children)
            if (child.appProperties && child.appProperties->count(kRoleKey) && child.appProperties->at(kRoleKey) == name) {
                chosen = &child;
                break;
            }
        if (!chosen)
            for (const auto& child : children)
                if (child.name && *child.name == name) {
                    chosen = &child;
                    break;
                }
        workspace.subfolders[name] = chosen ? chosen->id : createFolder(name, name, workspace.folder.id).id;
    }
    return workspace;
}

void GoogleDrive::writeWorkspaceFile(const std::string& folderID, const std::optional<std::string>& checkedBy)
{
    const auto now = std::chrono::system_clock::to_time_t(clock());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    const nlohmann::json document{
        {"app", "Quorva"}, {"checkedAt", stamp}, {"checkedBy", checkedBy.value_or("")}, {"schemaVersion", 1}};
    const auto existing =
        list("'" + driveQueryLiteral(folderID) + "' in parents and name='workspace.json' and trashed=false");
    std::optional<std::string> replacing;
    if (!existing.empty())
        replacing = existing.front().id;
    uploadData(document.dump(2), "workspace.json", "application/json", folderID, std::string("workspace"), replacing);
}

StorageFolder GoogleDrive::checkStorage(const std::optional<StorageFolder>& current)
{
    const Workspace workspace = prepareWorkspace(current ? std::optional(current->id) : std::nullopt);
    std::optional<About> account;
    try {
        account = about();
    } catch (const OperationCancelled&) {
        throw;
    } catch (const std::exception&) {
    }
    StorageFolder folder;
    folder.id = workspace.folder.id;
    folder.name = workspace.folder.name.value_or("Quorva");
    folder.webURL = webURL(workspace.folder, true);
    folder.subfolders = workspace.subfolders;
    folder.isOrganizationOwned = workspace.folder.driveId.has_value();
    if (account && account->canCreateDrives)
        folder.canMoveToOrganization = *account->canCreateDrives;
    else
        folder.canMoveToOrganization = current ? current->canMoveToOrganization : false;
    folder.canWrite = true;
    if (workspace.folder.driveId && workspace.subfolders.count("config")) {
        try {
            writeWorkspaceFile(workspace.subfolders.at("config"), account ? account->emailAddress : std::nullopt);
        } catch (const GoogleAPIError& error) {
            if (error.status() != 403)
                throw;
            folder.canWrite = false;
        }
    }
    return folder;
}

} // namespace quorva
