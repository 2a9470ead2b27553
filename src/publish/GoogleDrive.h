#pragma once

// The Google Drive v3 client: account, files, folders, resumable and
// multipart uploads, permissions and the trash, and the application's
// workspace folder on Drive.

#include "publish/GoogleSession.h"
#include "publish/IntegrationTypes.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

class GoogleDrive {
public:
    struct File {
        std::string id;
        std::optional<std::string> name;
        std::optional<bool> trashed;
        std::optional<std::string> driveId;
        std::optional<std::string> webViewLink;
        std::optional<std::map<std::string, std::string>> appProperties;
        static File fromJson(const nlohmann::json& json); // throws without "id"
    };
    struct About {
        std::optional<std::string> displayName;
        std::optional<std::string> emailAddress;
        bool hasUser = false;
        std::optional<bool> canCreateDrives;
    };
    struct Workspace {
        File folder;
        std::map<std::string, std::string> subfolders;
    };

    GoogleDrive(GoogleAPI api, GoogleEndpoints endpoints);

    HttpRequest request(const std::string& path, const FormFields& query) const;
    About about();
    File file(const std::string& id);
    std::vector<File> list(const std::string& query);
    File createFolder(const std::string& name, const std::string& role, const std::optional<std::string>& parent);
    File uploadFile(const std::filesystem::path& file, const std::string& name, const std::string& mimeType,
                    const std::string& parent, const std::optional<std::string>& replacing);
    File uploadData(const std::string& bytes, const std::string& name, const std::string& mimeType,
                    const std::string& parent, const std::optional<std::string>& role,
                    const std::optional<std::string>& replacing);
    std::string addReader(const std::string& fileID, const std::optional<std::string>& domain);
    void removePermission(const std::string& fileID, const std::string& permissionID);
    void trash(const std::string& fileID);
    // The file's own link, else the address built from its id (never a folder page for a file).
    std::optional<std::string> webURL(const File& file, bool isFolder = false) const;

    // The workspace folder and its five subfolders.
    Workspace prepareWorkspace(const std::optional<std::string>& savedFolderID);
    std::optional<File> findWorkspaceRoot(const std::optional<std::string>& savedFolderID);
    void writeWorkspaceFile(const std::string& folderID, const std::optional<std::string>& checkedBy);
    // The storage check: the folder record the connections keep.
    StorageFolder checkStorage(const std::optional<StorageFolder>& current);

    // Whether `location` is an upload address on the configured upload host
    // (https unless the configured host is the loopback test server).
    bool isTrustedUploadAddress(const std::string& location) const;

    std::function<std::chrono::system_clock::time_point()> clock;
    static constexpr const char* kRoleKey = "quorvaRole";
    static const std::vector<std::string>& subfolderNames();

private:
    GoogleAPI api_;
    GoogleEndpoints endpoints_;
};

// A text inside single quotes of a Drive search expression.
std::string driveQueryLiteral(const std::string& text);

} // namespace quorva
