#include "app/RemoteConfig.h"

#include "model/JsonCoding.h"
#include "model/Logger.h"
#include "model/UserDefaults.h"
#include "publish/GuidePublisher.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <stdexcept>

namespace quorva {

namespace {

const char* const kCacheKey = "remoteConfig.cache";
const char* const kSeenNoticeKey = "remoteConfig.seenNotice";

const Logger& remoteConfigLog()
{
    static const Logger logger("RemoteConfig");
    return logger;
}

std::optional<std::string> optionalString(const nlohmann::json& object, const char* key, const char* what)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::runtime_error(std::string("The value of \"") + what + "\" is not text.");
    return it->get<std::string>();
}

std::int64_t versionPiece(std::string_view piece)
{
    std::string_view digits = piece;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty())
        return 0;
    for (char c : digits)
        if (c < '0' || c > '9')
            return 0;
    std::int64_t value = 0;
    const char* begin = piece.data() + (piece.front() == '+' ? 1 : 0);
    const auto result = std::from_chars(begin, piece.data() + piece.size(), value);
    if (result.ec != std::errc() || result.ptr != piece.data() + piece.size())
        return 0;
    return value;
}

std::vector<std::int64_t> versionNumbers(std::string_view text)
{
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto dot = text.find('.', start);
        const auto piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!piece.empty())
            numbers.push_back(versionPiece(piece));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return numbers;
}

} // namespace

RemoteSettings RemoteSettings::decode(std::string_view bytes)
{
    nlohmann::json json;
    try {
        json = parseJsonText(bytes); // bounded nesting: a cached value nested without end can't run the stack out
    } catch (const DecodingError&) {
        throw std::runtime_error("The data isn't valid JSON.");
    }
    if (!json.is_object())
        throw std::runtime_error("The document is not a JSON object.");
    RemoteSettings settings;
    const auto schema = json.find("schemaVersion");
    if (schema == json.end() || schema->is_null())
        throw std::runtime_error("The key \"schemaVersion\" is missing.");
    if (!schema->is_number_integer())
        throw std::runtime_error("The value of \"schemaVersion\" is not an integer.");
    settings.schemaVersion = schema->get<std::int64_t>();
    if (const auto it = json.find("integrations"); it != json.end() && !it->is_null()) {
        if (!it->is_object())
            throw std::runtime_error("The value of \"integrations\" is not an object.");
        std::map<std::string, bool> map;
        for (const auto& [key, value] : it->items()) {
            if (!value.is_boolean())
                throw std::runtime_error("The value of \"integrations." + key + "\" is not a Boolean.");
            map[key] = value.get<bool>();
        }
        settings.integrations = std::move(map);
    }
    if (const auto it = json.find("notice"); it != json.end() && !it->is_null()) {
        if (!it->is_object())
            throw std::runtime_error("The value of \"notice\" is not an object.");
        Notice notice;
        auto id = optionalString(*it, "id", "notice.id");
        auto text = optionalString(*it, "text", "notice.text");
        if (!id)
            throw std::runtime_error("The key \"notice.id\" is missing.");
        if (!text)
            throw std::runtime_error("The key \"notice.text\" is missing.");
        notice.id = *id;
        notice.text = *text;
        notice.title = optionalString(*it, "title", "notice.title");
        settings.notice = std::move(notice);
    }
    settings.minimumVersion = optionalString(json, "minimumVersion", "minimumVersion");
    return settings;
}

bool compareVersions(std::string_view a, std::string_view b)
{
    const auto left = versionNumbers(a);
    const auto right = versionNumbers(b);
    const std::size_t count = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t x = i < left.size() ? left[i] : 0;
        const std::int64_t y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x < y;
    }
    return false;
}

std::vector<IntegrationProvider> offeredProviders(const UserDefaults& defaults)
{
    std::optional<RemoteSettings> kept = RemoteConfig::loadCachedSettings(defaults);
    std::vector<IntegrationProvider> offered;
    for (auto provider : kAllIntegrationProviders) {
        bool hidden = false;
        if (kept && kept->integrations) {
            const auto it = kept->integrations->find(providerIdentifier(provider));
            hidden = it != kept->integrations->end() && !it->second;
        }
        if (!hidden && providerIsOfferedHere(provider))
            offered.push_back(provider);
    }
    return offered;
}

// ---------------------------------------------------------------------------

CurlHttpFetcher::CurlHttpFetcher(AppRuntime& runtime, bool allowLoopbackHttpForTests)
    : runtime_(runtime), allowLoopbackHttp_(allowLoopbackHttpForTests)
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

bool CurlHttpFetcher::accepts(const std::string& url) const
{
    if (url.rfind("https://", 0) == 0)
        return true;
    if (!allowLoopbackHttp_)
        return false;
    const std::string prefix = "http://127.0.0.1";
    return url.rfind(prefix, 0) == 0 && (url.size() == prefix.size() || url[prefix.size()] == ':' ||
                                         url[prefix.size()] == '/');
}

namespace {
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target)
{
    auto* body = static_cast<std::string*>(target);
    if (body->size() > 1024 * 1024)
        return 0; // a configuration document is small; refuse anything huge
    body->append(data, size * count);
    return size * count;
}
} // namespace

void CurlHttpFetcher::get(const std::string& url, const std::vector<std::string>& headers, double timeoutSeconds,
                          std::function<void(std::optional<HttpResponse>, std::string)> done)
{
    if (!accepts(url)) {
        runtime_.post([done] { done(std::nullopt, "Only secure (https) addresses are allowed."); });
        return;
    }
    const bool allowHttp = allowLoopbackHttp_ && url.rfind("http://", 0) == 0;
    AppRuntime* runtime = &runtime_;
    runtime_.network([runtime, url, headers, timeoutSeconds, allowHttp, done] {
        std::optional<HttpResponse> response;
        std::string error;
        CURL* curl = curl_easy_init();
        if (!curl) {
            error = "The network library couldn't start.";
        } else {
            std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl, curl_easy_cleanup);
            curl_slist* list = nullptr;
            for (const auto& header : headers)
                list = curl_slist_append(list, header.c_str());
            std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, curl_slist_free_all);
            std::string body;
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, allowHttp ? "http,https" : "https");
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeoutSeconds * 1000));
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
            const CURLcode code = curl_easy_perform(curl);
            if (code != CURLE_OK) {
                error = curl_easy_strerror(code);
            } else {
                long status = 0;
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
                response = HttpResponse{status, std::move(body)};
            }
        }
        runtime->post([done, response = std::move(response), error] { done(response, error); });
    });
}

// ---------------------------------------------------------------------------

RemoteConfig::RemoteConfig(UserDefaults& defaults, AppRuntime& runtime, std::shared_ptr<HttpFetcher> fetcher,
                           std::string baseURL, std::string runningVersion, QObject* parent)
    : QObject(parent), defaults_(defaults), runtime_(runtime), fetcher_(std::move(fetcher)),
      baseURL_(std::move(baseURL)), runningVersion_(std::move(runningVersion))
{
    if (auto cached = loadCachedSettings(defaults_))
        settings_ = std::move(*cached);
}

std::optional<RemoteSettings> RemoteConfig::loadCachedSettings(const UserDefaults& defaults)
{
    const auto data = defaults.data(kCacheKey);
    if (!data)
        return std::nullopt;
    try {
        return RemoteSettings::decode(*data);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void RemoteConfig::start()
{
    std::weak_ptr<bool> alive = alive_;
    runtime_.post([this, alive] {
        if (alive.lock())
            fetch();
    });
    timer_ = runtime_.schedule(kRefreshSeconds, true, [this, alive] {
        if (alive.lock())
            fetch();
    });
}

void RemoteConfig::fetchIfStale()
{
    const double elapsed = lastFetch_ ? std::chrono::duration<double>(runtime_.now() - *lastFetch_).count()
                                      : std::numeric_limits<double>::infinity();
    if (elapsed > kStaleSeconds) {
        std::weak_ptr<bool> alive = alive_;
        runtime_.post([this, alive] {
            if (alive.lock())
                fetch();
        });
    }
}

void RemoteConfig::fetch()
{
    lastFetch_ = runtime_.now();
    if (!fetcher_ || baseURL_.empty())
        return;
    std::string base = baseURL_;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    std::weak_ptr<bool> alive = alive_;
    fetcher_->get(base + kPath, {"Accept: application/json"}, 15,
                  [this, alive](std::optional<HttpResponse> response, std::string error) {
                      if (alive.lock())
                          received(std::move(response), error);
                  });
}

void RemoteConfig::received(std::optional<HttpResponse> response, const std::string& error)
{
    if (!response) {
        remoteConfigLog().info("config.json not read: {}", error);
        return;
    }
    if (response->status != 200)
        return;
    RemoteSettings decoded;
    try {
        decoded = RemoteSettings::decode(response->body);
    } catch (const std::exception& failure) {
        remoteConfigLog().info("config.json not read: {}", failure.what());
        return;
    }
    if (decoded.schemaVersion != 1)
        return;
    defaults_.setData(kCacheKey, response->body);
    if (!(decoded == settings_)) {
        settings_ = std::move(decoded);
        emit settingsChanged();
    }
    apply();
}

void RemoteConfig::apply()
{
    if (settings_.minimumVersion && compareVersions(runningVersion_, *settings_.minimumVersion) && onMinimumVersion)
        onMinimumVersion();
    if (!settings_.notice)
        return;
    const auto& notice = *settings_.notice;
    if (defaults_.string(kSeenNoticeKey) == notice.id)
        return;
    defaults_.setString(kSeenNoticeKey, notice.id);
    if (onNotice)
        onNotice(notice.title.value_or("Quorva"), notice.text);
}

} // namespace quorva
