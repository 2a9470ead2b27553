#include "setup/MakerService.h"

#include "setup/IssueReport.h"

#include "model/UserDefaults.h"

#include <QString>
#include <QSysInfo>

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <sys/utsname.h>

#include <cstdio>
#include <cmath>
#include <memory>

namespace quorva {

MakerServiceSettings MakerServiceSettings::load(const UserDefaults& defaults)
{
    MakerServiceSettings s;
    s.baseURL = defaults.string(settings::serviceBaseURL).value_or("");
    s.signingKey = defaults.string(settings::serviceSigningKey).value_or("");
    if (auto address = defaults.string(settings::supportAddress); address && !address->empty())
        s.supportAddress = *address;
    return s;
}

MakerLinks MakerLinks::load(const UserDefaults& defaults)
{
    MakerLinks links;
    const auto take = [&](const char* key, std::string& target) {
        if (auto value = defaults.string(key); value && value->rfind("https://", 0) == 0)
            target = *value;
    };
    take(settings::makerWebSite, links.webSite);
    take(settings::makerPrivacyPolicy, links.privacyPolicy);
    take(settings::makerTerms, links.terms);
    take(settings::makerChangeLog, links.changeLog);
    if (auto address = defaults.string(settings::supportAddress); address && !address->empty())
        links.supportAddress = *address;
    return links;
}

std::optional<std::string> MakerLinks::supportMailto() const
{
    if (!isPlainEmailAddress(supportAddress))
        return std::nullopt;
    return "mailto:" + supportAddress;
}

bool MakerServiceSettings::isValidSigningKey(const std::string& key)
{
    if (key.size() != 64)
        return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool MakerServiceSettings::isAcceptableAddress(const std::string& url) const
{
    const std::string https = "https://";
    if (url.rfind(https, 0) == 0)
        return url.size() > https.size() && url[https.size()] != '/';
    if (!allowLoopbackHttpForTests)
        return false;
    const std::string loopback = "http://127.0.0.1";
    return url.rfind(loopback, 0) == 0 &&
           (url.size() == loopback.size() || url[loopback.size()] == ':' || url[loopback.size()] == '/');
}

bool MakerServiceSettings::canSend() const
{
    return isValidSigningKey(signingKey) && isAcceptableAddress(baseURL);
}

std::string QuorvaAPIError::description() const
{
    if (kind == Kind::server)
        return message;
    return "Couldn’t reach Quorva. Check your internet connection and try again.";
}

std::string hexString(const unsigned char* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

std::string requestSignature(const std::string& signingKey, const std::string& timestamp, const std::string& body)
{
    const std::string message = timestamp + "." + body;
    unsigned char code[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), signingKey.data(), int(signingKey.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), code, &length);
    return hexString(code, length);
}

std::vector<std::string> SignedRequest::headers() const
{
    return {"Content-Type: application/json", "X-Quorva-Timestamp: " + timestamp, "X-Quorva-Signature: " + signature};
}

SignedRequest makeSignedRequest(const MakerServiceSettings& settings, const std::string& path, std::string body,
                                double nowSeconds)
{
    SignedRequest request;
    std::string base = settings.baseURL;
    if (!base.empty() && base.back() != '/')
        base += '/';
    std::string relative = path;
    while (!relative.empty() && relative.front() == '/')
        relative.erase(relative.begin());
    request.url = base + relative;
    request.timestamp = std::to_string(std::int64_t(std::trunc(nowSeconds)));
    request.body = std::move(body);
    request.signature = requestSignature(settings.signingKey, request.timestamp, request.body);
    return request;
}

QuorvaAPIError errorFromResponse(long status, const std::string& body, const std::string& supportAddress)
{
    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    // An empty "error" text tells the user nothing: it gets the fallback too.
    if (parsed.is_object()) {
        const auto it = parsed.find("error");
        if (it != parsed.end() && it->is_string() && !it->get<std::string>().empty())
            return QuorvaAPIError::server(int(status), it->get<std::string>());
    }
    return QuorvaAPIError::server(int(status), "Something went wrong (" + std::to_string(status) +
                                                   "). Please try again, or email " + supportAddress + ".");
}

namespace {

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target)
{
    auto* body = static_cast<std::string*>(target);
    if (body->size() > 1024 * 1024)
        return 0; // answers are small; refuse anything huge
    body->append(data, size * count);
    return size * count;
}

} // namespace

std::variant<std::string, QuorvaAPIError> sendSignedRequest(const SignedRequest& request,
                                                            const MakerServiceSettings& settings)
{
    if (!settings.isAcceptableAddress(request.url))
        return QuorvaAPIError::offline();
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle)
        return QuorvaAPIError::offline();
    CURL* curl = handle.get();
    curl_slist* list = nullptr;
    for (const auto& header : request.headers())
        list = curl_slist_append(list, header.c_str());
    // No "Expect: 100-continue" round trip.
    list = curl_slist_append(list, "Expect:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, curl_slist_free_all);
    const bool plainHttp = request.url.rfind("http://", 0) == 0;
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, plainHttp ? "http" : "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl) != CURLE_OK)
        return QuorvaAPIError::offline();
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299)
        return body;
    return errorFromResponse(status, body, settings.supportAddress);
}

std::string appVersionText(const std::string& version, const std::optional<std::string>& build)
{
    const std::string shortVersion = version.empty() ? "unknown" : version;
    return build ? shortVersion + " (" + *build + ")" : shortVersion;
}

std::string systemVersionText()
{
    int numbers[3] = {0, 0, 0};
    utsname name{};
    if (::uname(&name) == 0)
        std::sscanf(name.release, "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
    return QSysInfo::prettyProductName().toStdString() + ", kernel " + std::to_string(numbers[0]) + "." +
           std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}

} // namespace quorva
