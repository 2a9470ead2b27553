#pragma once

// The small configuration document on the maker's server: fetched at
// launch, every four hours and on activation after an hour; the last
// accepted document (schema 1 only) is kept as received and applied.

#include "app/AppRuntime.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

class UserDefaults;
enum class IntegrationProvider;

struct RemoteSettings {
    struct Notice {
        std::string id;
        std::optional<std::string> title;
        std::string text;
        friend bool operator==(const Notice&, const Notice&) = default;
    };

    std::int64_t schemaVersion = 1;
    std::optional<std::map<std::string, bool>> integrations;
    std::optional<Notice> notice;
    std::optional<std::string> minimumVersion;

    friend bool operator==(const RemoteSettings&, const RemoteSettings&) = default;

    // Throws std::runtime_error naming what is wrong.
    static RemoteSettings decode(std::string_view bytes);
};

// True when version `a` is older than `b` (dotted numbers; other pieces count as 0).
bool compareVersions(std::string_view a, std::string_view b);

// The providers offered, in order: all but those the kept document maps to false.
std::vector<IntegrationProvider> offeredProviders(const UserDefaults& defaults);

struct HttpResponse {
    long status = 0;
    std::string body;
};

// One GET; `done` runs on the main thread with the response, or none and
// the transport error's description.
class HttpFetcher {
public:
    virtual ~HttpFetcher() = default;
    virtual void get(const std::string& url, const std::vector<std::string>& headers, double timeoutSeconds,
                     std::function<void(std::optional<HttpResponse>, std::string)> done) = 0;
};

// libcurl, https only with certificate checks; plain http is accepted only
// for 127.0.0.1 and only when `allowLoopbackHttpForTests` is set.
class CurlHttpFetcher final : public HttpFetcher {
public:
    explicit CurlHttpFetcher(AppRuntime& runtime, bool allowLoopbackHttpForTests = false);
    void get(const std::string& url, const std::vector<std::string>& headers, double timeoutSeconds,
             std::function<void(std::optional<HttpResponse>, std::string)> done) override;

    // Whether this fetcher may ask `url` at all.
    bool accepts(const std::string& url) const;

private:
    AppRuntime& runtime_;
    bool allowLoopbackHttp_;
};

class RemoteConfig : public QObject {
    Q_OBJECT
public:
    static inline const std::string kPath = "/application/config.json";
    static constexpr double kRefreshSeconds = 14400;
    static constexpr double kStaleSeconds = 3600;

    RemoteConfig(UserDefaults& defaults, AppRuntime& runtime, std::shared_ptr<HttpFetcher> fetcher,
                 std::string baseURL, std::string runningVersion, QObject* parent = nullptr);

    const RemoteSettings& settings() const { return settings_; }
    std::function<void()> onMinimumVersion;
    std::function<void(std::string title, std::string text)> onNotice;
    const std::optional<Date>& lastFetch() const { return lastFetch_; }

    static std::optional<RemoteSettings> loadCachedSettings(const UserDefaults& defaults);
    void start();
    void fetch();
    void fetchIfStale();
    // The application became active.
    void noteActivated() { fetchIfStale(); }
    void apply();

signals:
    void settingsChanged();

private:
    void received(std::optional<HttpResponse> response, const std::string& error);

    UserDefaults& defaults_;
    AppRuntime& runtime_;
    std::shared_ptr<HttpFetcher> fetcher_;
    std::string baseURL_;
    std::string runningVersion_;
    RemoteSettings settings_;
    std::optional<Date> lastFetch_;
    std::unique_ptr<TimerToken> timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quorva
