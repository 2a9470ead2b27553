#pragma once

// A small fake of Google's sign-in and Drive v3 services on 127.0.0.1 for
// the publishing tests: token, revoke, Drive files, folders, uploads,
// permissions and the trash, with faults the tests ask for.

#include "publish/GoogleAuthorizer.h"
#include "publish/GoogleCredential.h"
#include "publish/IntegrationTypes.h"
#include "publish/LoopbackRedirectServer.h"
#include "support/LoopbackHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quorva::test {

struct SeenRequest {
    std::string method;
    std::string target; // path and query as sent
    std::string path;
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers; // lower-case names
    std::string body;
};

struct FakeReply {
    int status = 200;
    std::map<std::string, std::string> headers;
    std::string body;
};

class FakeGoogle {
public:
    struct File {
        std::string name;
        std::string mimeType;
        std::vector<std::string> parents;
        std::map<std::string, std::string> appProperties;
        bool trashed = false;
        std::string content;
        std::map<std::string, std::string> permissions; // id -> type
        std::optional<std::string> driveId;
        static File make(std::string name, std::string mimeType, std::map<std::string, std::string> properties = {})
        {
            File f;
            f.name = std::move(name);
            f.mimeType = std::move(mimeType);
            f.appProperties = std::move(properties);
            return f;
        }
    };
    struct Fault {
        std::string method;
        std::string pathPrefix;
        FakeReply reply;
        int times = 1;
    };

    FakeGoogle() = default;

    std::string base() const { return listener_.base(); }
    GoogleEndpoints endpoints() const
    {
        GoogleEndpoints e;
        e.authorization = base() + "/o/oauth2/v2/auth";
        e.token = base() + "/token";
        e.revocation = base() + "/revoke";
        e.driveAPI = base() + "/drive/v3/";
        e.upload = base() + "/upload/drive/v3/files";
        e.driveWeb = "https://drive.example.test";
        return e;
    }

    // --- what the tests set up and look at (all under the lock) ---
    std::vector<SeenRequest> requests() const
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<SeenRequest> requestsTo(const std::string& method, const std::string& pathPrefix) const
    {
        std::vector<SeenRequest> out;
        for (auto& r : requests())
            if (r.method == method && r.path.rfind(pathPrefix, 0) == 0)
                out.push_back(r);
        return out;
    }
    void fail(Fault fault)
    {
        std::lock_guard lock(mutex_);
        faults_.push_back(std::move(fault));
    }
    std::string addFile(File file, std::string id = {})
    {
        std::lock_guard lock(mutex_);
        if (id.empty())
            id = "file" + std::to_string(++nextID_);
        files_[id] = std::move(file);
        return id;
    }
    std::optional<File> file(const std::string& id) const
    {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(id);
        if (it == files_.end())
            return std::nullopt;
        return it->second;
    }
    void removeFile(const std::string& id)
    {
        std::lock_guard lock(mutex_);
        files_.erase(id);
    }
    void setTrashed(const std::string& id)
    {
        std::lock_guard lock(mutex_);
        files_.at(id).trashed = true;
    }
    std::vector<std::string> fileIDs() const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> ids;
        for (auto& [id, f] : files_)
            ids.push_back(id);
        return ids;
    }
    // Refresh tokens Google accepts; a refresh may rotate it.
    void acceptRefreshToken(const std::string& token)
    {
        std::lock_guard lock(mutex_);
        refreshTokens_.insert(token);
    }
    void rejectAllRefreshTokens()
    {
        std::lock_guard lock(mutex_);
        refreshTokens_.clear();
    }
    void acceptAccessToken(const std::string& token)
    {
        std::lock_guard lock(mutex_);
        accessTokens_.insert(token);
    }
    void expireAccessTokens()
    {
        std::lock_guard lock(mutex_);
        accessTokens_.clear();
    }
    std::atomic<bool> rotateRefreshTokens = false;
    std::atomic<bool> grantDriveScope = true;
    std::atomic<int> tokenDelayMs = 0;
    // Runs (on the server's thread) before each Drive account request is answered; set before use.
    std::function<void()> beforeAbout;
    std::string email = "ada@example.com";
    std::string uploadLocationOverride; // e.g. a foreign host
    std::string authorizationCode = "good-code";

private:
    static std::map<std::string, std::string> formFields(const std::string& text)
    {
        std::map<std::string, std::string> out;
        if (auto items = parseQuery("?" + text))
            for (auto& [k, v] : *items)
                out.emplace(k, v.value_or(""));
        return out;
    }
    static FakeReply json(int status, const nlohmann::json& body) { return {status, {}, body.dump()}; }

    nlohmann::json fileJson(const std::string& id, const File& f) const
    {
        nlohmann::json j{{"id", id}, {"name", f.name}, {"trashed", f.trashed},
                         {"webViewLink", "https://drive.example.test/file/d/" + id + "/view"}};
        if (!f.appProperties.empty())
            j["appProperties"] = f.appProperties;
        if (f.driveId)
            j["driveId"] = *f.driveId;
        return j;
    }

    void handle(int client)
    {
        auto head = readHttpRequest(client);
        if (!head)
            return;
        SeenRequest request;
        request.method = std::move(head->method);
        request.target = std::move(head->target);
        request.path = percentDecode(request.target.substr(0, request.target.find('?')));
        if (auto items = parseQuery(request.target))
            for (auto& [k, v] : *items)
                request.query.emplace(k, v.value_or(""));
        request.headers = std::move(head->headers);
        request.body = std::move(head->body);
        const FakeReply reply = answer(request);
        sendHttpReply(client, reply.status, reply.headers, reply.body);
    }

    FakeReply answer(const SeenRequest& request)
    {
        if (request.path == "/token" && tokenDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(int(tokenDelayMs)));
        if (request.path == "/drive/v3/about" && beforeAbout)
            beforeAbout();
        std::lock_guard lock(mutex_);
        seen_.push_back(request);
        for (auto it = faults_.begin(); it != faults_.end(); ++it)
            if (it->method == request.method && request.path.rfind(it->pathPrefix, 0) == 0) {
                FakeReply reply = it->reply;
                if (--it->times <= 0)
                    faults_.erase(it);
                return reply;
            }
        if (request.path == "/token")
            return token(request);
        if (request.path == "/revoke")
            return {200, {}, ""};
        // Everything else is Drive and needs a valid bearer token.
        const auto auth = request.headers.find("authorization");
        if (auth == request.headers.end() || auth->second.rfind("Bearer ", 0) != 0
            || !accessTokens_.count(auth->second.substr(7)))
            return json(401, {{"error", {{"message", "Invalid Credentials"}, {"errors", {{{"reason", "authError"}}}}}}});
        return drive(request);
    }

    FakeReply token(const SeenRequest& request)
    {
        const auto form = formFields(request.body);
        const auto grant = form.count("grant_type") ? form.at("grant_type") : "";
        const std::string scope = grantDriveScope ? kDriveScope : "openid";
        if (grant == "authorization_code") {
            if (form.count("code") == 0 || form.at("code") != authorizationCode || !form.count("code_verifier"))
                return json(400, {{"error", "invalid_grant"}});
            const std::string access = "at-" + std::to_string(++tokenCounter_);
            accessTokens_.insert(access);
            refreshTokens_.insert("rt-1");
            return json(200, {{"access_token", access}, {"expires_in", 3600}, {"refresh_token", "rt-1"},
                              {"scope", scope}});
        }
        if (grant == "refresh_token") {
            const auto refresh = form.count("refresh_token") ? form.at("refresh_token") : "";
            if (!refreshTokens_.count(refresh))
                return json(400, {{"error", "invalid_grant"}, {"error_description", "Token has been revoked."}});
            const std::string access = "at-" + std::to_string(++tokenCounter_);
            accessTokens_.insert(access);
            nlohmann::json body{{"access_token", access}, {"expires_in", 3600}};
            if (rotateRefreshTokens) {
                const std::string rotated = "rt-rotated-" + std::to_string(tokenCounter_);
                refreshTokens_.erase(refresh);
                refreshTokens_.insert(rotated);
                body["refresh_token"] = rotated;
            }
            return json(200, body);
        }
        return json(400, {{"error", "unsupported_grant_type"}});
    }

    std::vector<std::pair<std::string, File*>> search(const std::string& q)
    {
        std::vector<std::pair<std::string, File*>> out;
        for (auto& [id, f] : files_) {
            if (f.trashed)
                continue;
            bool match = false;
            if (q.rfind("appProperties has", 0) == 0)
                match = f.appProperties.count("quorvaRole") && f.appProperties["quorvaRole"] == "root"
                        && f.mimeType == "application/vnd.google-apps.folder";
            else if (q.rfind("'", 0) == 0) {
                // '<id>' in parents ...: the id is written with \' and \\ escapes.
                std::string parent;
                std::size_t i = 1;
                for (; i < q.size() && q[i] != '\''; ++i) {
                    if (q[i] == '\\' && i + 1 < q.size())
                        ++i;
                    parent += q[i];
                }
                const bool inParent = std::find(f.parents.begin(), f.parents.end(), parent) != f.parents.end();
                if (q.find("name='workspace.json'") != std::string::npos)
                    match = inParent && f.name == "workspace.json";
                else
                    match = inParent && f.mimeType == "application/vnd.google-apps.folder";
            }
            if (match)
                out.emplace_back(id, &f);
        }
        return out;
    }

    FakeReply drive(const SeenRequest& request)
    {
        const std::string& p = request.path;
        const std::string filesPrefix = "/drive/v3/files/";
        if (p == "/drive/v3/about")
            return json(200, {{"user", {{"displayName", "Ada"}, {"emailAddress", email}}}, {"canCreateDrives", true}});
        if (p == "/drive/v3/files" && request.method == "GET") {
            nlohmann::json files = nlohmann::json::array();
            for (auto& [id, f] : search(request.query.at("q")))
                files.push_back(fileJson(id, *f));
            return json(200, {{"files", files}});
        }
        if (p == "/drive/v3/files" && request.method == "POST") {
            const auto body = nlohmann::json::parse(request.body);
            File f;
            f.name = body["name"];
            f.mimeType = body["mimeType"];
            if (body.contains("parents"))
                f.parents = body["parents"].get<std::vector<std::string>>();
            f.appProperties = body["appProperties"].get<std::map<std::string, std::string>>();
            const std::string id = "folder" + std::to_string(++nextID_);
            files_[id] = f;
            return json(200, fileJson(id, f));
        }
        if (p.rfind(filesPrefix, 0) == 0) {
            std::string rest = p.substr(filesPrefix.size());
            const auto slash = rest.find("/permissions");
            const std::string id = rest.substr(0, slash);
            auto it = files_.find(id);
            if (it == files_.end())
                return json(404, {{"error", {{"message", "File not found: " + id + "."}, {"errors", {{{"reason", "notFound"}}}}}}});
            if (slash != std::string::npos) {
                if (request.method == "POST") {
                    const auto body = nlohmann::json::parse(request.body);
                    const std::string pid = "perm" + std::to_string(++nextID_);
                    it->second.permissions[pid] = body["type"];
                    return json(200, {{"id", pid}});
                }
                const std::string pid = rest.substr(slash + std::string("/permissions/").size());
                if (!it->second.permissions.erase(pid))
                    return json(404, {{"error", {{"message", "Permission not found"}}}});
                return {204, {}, ""};
            }
            if (request.method == "PATCH") {
                it->second.trashed = nlohmann::json::parse(request.body).value("trashed", false);
                return json(200, {{"id", id}});
            }
            return json(200, fileJson(id, it->second));
        }
        const std::string upload = "/upload/drive/v3/files";
        if (p.rfind(upload, 0) == 0) {
            const std::string type = request.query.count("uploadType") ? request.query.at("uploadType") : "";
            const std::string id = p.size() > upload.size() ? p.substr(upload.size() + 1) : "";
            if (type == "resumable" && request.method != "PUT") {
                if (!id.empty() && !files_.count(id))
                    return json(404, {{"error", {{"message", "File not found: " + id + "."}}}});
                const std::string session = std::to_string(++nextID_);
                pending_[session] = {id, nlohmann::json::parse(request.body)};
                const std::string location = uploadLocationOverride.empty()
                    ? base() + "/upload/drive/v3/files?uploadType=resumable&upload_id=" + session
                    : uploadLocationOverride;
                return {200, {{"Location", location}}, ""};
            }
            if (request.method == "PUT" && request.query.count("upload_id")) {
                auto& [target, metadata] = pending_.at(request.query.at("upload_id"));
                std::string fileID = target;
                if (fileID.empty()) {
                    fileID = "file" + std::to_string(++nextID_);
                    File f;
                    f.parents = metadata["parents"].get<std::vector<std::string>>();
                    f.appProperties = metadata["appProperties"].get<std::map<std::string, std::string>>();
                    files_[fileID] = f;
                }
                auto& f = files_.at(fileID);
                f.name = metadata["name"];
                f.mimeType = metadata["mimeType"];
                f.content = request.body;
                return json(200, {{"id", fileID}});
            }
            if (type == "multipart") {
                const std::string contentType = request.headers.at("content-type");
                const std::string boundary = contentType.substr(contentType.find("boundary=") + 9);
                const auto metaStart = request.body.find("\r\n\r\n") + 4;
                const auto metaEnd = request.body.find("\r\n--" + boundary, metaStart);
                const auto metadata = nlohmann::json::parse(request.body.substr(metaStart, metaEnd - metaStart));
                const auto dataStart = request.body.find("\r\n\r\n", metaEnd) + 4;
                const auto dataEnd = request.body.rfind("\r\n--" + boundary + "--");
                File f;
                f.name = metadata["name"];
                f.mimeType = metadata["mimeType"];
                f.parents = metadata["parents"].get<std::vector<std::string>>();
                if (metadata.contains("appProperties"))
                    f.appProperties = metadata["appProperties"].get<std::map<std::string, std::string>>();
                f.content = request.body.substr(dataStart, dataEnd - dataStart);
                const std::string fileID = "file" + std::to_string(++nextID_);
                files_[fileID] = f;
                return json(200, fileJson(fileID, f));
            }
            if (type == "media") {
                if (!files_.count(id))
                    return json(404, {{"error", {{"message", "File not found"}}}});
                files_[id].content = request.body;
                return json(200, fileJson(id, files_[id]));
            }
        }
        return json(400, {{"error", {{"message", "Unknown request " + request.method + " " + p}}}});
    }

    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
    std::deque<Fault> faults_;
    std::map<std::string, File> files_;
    std::map<std::string, std::pair<std::string, nlohmann::json>> pending_;
    std::set<std::string> refreshTokens_;
    std::set<std::string> accessTokens_;
    int nextID_ = 0;
    int tokenCounter_ = 0;
    // Last, so that it stops before the rest goes; connections are served at once.
    LoopbackListener listener_{[this](int client) { handle(client); }, LoopbackListener::Threads::perConnection};
};

// Secrets in memory, with a switch that makes the keyring fail like a locked one.
class MemorySecretStore final : public SecretStore {
public:
    std::string service() const override { return "test.google-oauth"; }
    std::optional<std::string> read(const std::string& account) override
    {
        std::lock_guard lock(mutex);
        if (locked)
            throw KeychainError("the keyring is locked");
        const auto it = items.find(account);
        if (it == items.end())
            return std::nullopt;
        return it->second;
    }
    ItemStatus itemStatus(const std::string& account) override
    {
        std::lock_guard lock(mutex);
        if (locked)
            return ItemStatus::unavailable;
        return items.count(account) ? ItemStatus::present : ItemStatus::absent;
    }
    void write(const std::string& account, const std::string& data) override
    {
        std::lock_guard lock(mutex);
        if (locked || refuseWrites)
            throw KeychainError("the keyring is locked");
        items[account] = data;
        ++writes;
    }
    void remove(const std::string& account) override
    {
        std::lock_guard lock(mutex);
        items.erase(account);
        ++removals;
    }
    std::mutex mutex;
    std::map<std::string, std::string> items;
    bool locked = false;
    bool refuseWrites = false;
    int writes = 0;
    int removals = 0;
};

// Plays the user's browser: reads the sign-in address and sends the
// redirect back, its request line split over two writes.
class TestBrowser final : public BrowserOpener {
public:
    bool open(const std::string& url) override
    {
        opened.push_back(url);
        if (!answer)
            return opens;
        const auto items = parseQuery(url);
        std::map<std::string, std::string> query;
        for (auto& [k, v] : *items)
            query.emplace(k, v.value_or(""));
        const std::string target = answer(query);
        if (target.empty())
            return opens;
        const std::string redirect = query["redirect_uri"];
        const int port = std::stoi(redirect.substr(redirect.rfind(':') + 1));
        threads.emplace_back([port, target] { redirectTo(port, target); });
        return opens;
    }
    // Sends "GET <target> HTTP/1.1" in two pieces; answers the full reply.
    static std::string redirectTo(int port, const std::string& target, bool split = true)
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(s);
            return {};
        }
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        const std::size_t half = split ? request.size() / 3 : request.size();
        ::send(s, request.data(), half, MSG_NOSIGNAL);
        if (split) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ::send(s, request.data() + half, request.size() - half, MSG_NOSIGNAL);
        }
        std::string reply;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, std::size_t(n));
        ::close(s);
        return reply;
    }
    ~TestBrowser()
    {
        for (auto& t : threads)
            t.join();
    }
    // Given the sign-in query, the redirect target to send ("" sends nothing).
    std::function<std::string(const std::map<std::string, std::string>&)> answer;
    bool opens = true;
    std::vector<std::string> opened;
    std::vector<std::thread> threads;
};

// Background work on threads; main-thread work queued until the test drains it.
class TestRunner final : public TaskRunner {
public:
    ~TestRunner()
    {
        for (auto& t : threads)
            t.join();
    }
    void background(std::function<void()> work) override { threads.emplace_back(std::move(work)); }
    void post(std::function<void()> action) override
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(action));
        changed.notify_all();
    }
    // Runs posted actions until `done` holds (or 10 s pass); false on time-out.
    bool runUntil(const std::function<bool()>& done, double seconds = 10)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (!done()) {
            std::function<void()> action;
            {
                std::unique_lock lock(mutex);
                if (!changed.wait_until(lock, deadline, [&] { return !queue.empty(); }))
                    return false;
                action = std::move(queue.front());
                queue.pop_front();
            }
            action();
        }
        return true;
    }
    void joinAll()
    {
        for (auto& t : threads)
            t.join();
        threads.clear();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> threads;
};

// A runner the test owns, handed over without ownership.
template <class Runner>
std::shared_ptr<TaskRunner> borrowed(Runner& runner)
{
    return std::shared_ptr<TaskRunner>(std::shared_ptr<TaskRunner>{}, &runner);
}

} // namespace quorva::test
