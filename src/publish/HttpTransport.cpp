#include "publish/HttpTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

namespace quorva {

namespace {
std::string httpLower(std::string text)
{
    for (auto& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

void HttpRequest::setHeader(const std::string& name, const std::string& value)
{
    for (auto& [n, v] : headers)
        if (httpLower(n) == httpLower(name)) {
            v = value;
            return;
        }
    headers.emplace_back(name, value);
}

std::optional<std::string> HttpRequest::header(const std::string& name) const
{
    for (const auto& [n, v] : headers)
        if (httpLower(n) == httpLower(name))
            return v;
    return std::nullopt;
}

std::optional<std::string> HttpReply::header(const std::string& name) const
{
    const auto it = headers.find(httpLower(name));
    if (it == headers.end())
        return std::nullopt;
    return it->second;
}

std::optional<UrlParts> splitUrl(const std::string& url)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0)
        return std::nullopt;
    UrlParts parts;
    parts.scheme = httpLower(url.substr(0, schemeEnd));
    const auto authorityStart = schemeEnd + 3;
    const auto pathStart = url.find_first_of("/?#", authorityStart);
    std::string authority = url.substr(authorityStart, pathStart == std::string::npos ? std::string::npos
                                                                                        : pathStart - authorityStart);
    if (authority.empty() || authority.find('@') != std::string::npos
        || authority.find_first_of(" \t\r\n\\") != std::string::npos)
        return std::nullopt;
    const auto colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
        parts.port = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
        if (parts.port.empty() || !std::all_of(parts.port.begin(), parts.port.end(), ::isdigit))
            return std::nullopt;
    }
    parts.host = httpLower(authority);
    parts.pathAndQuery = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    return parts;
}

CurlHttpTransport::CurlHttpTransport(bool allowLoopbackHttpForTests) : allowLoopbackHttp_(allowLoopbackHttpForTests)
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

bool CurlHttpTransport::accepts(const std::string& url) const
{
    const auto parts = splitUrl(url);
    if (!parts)
        return false;
    if (parts->scheme == "https")
        return true;
    return allowLoopbackHttp_ && parts->scheme == "http" && parts->host == "127.0.0.1";
}

namespace {
size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

size_t appendHeader(char* data, size_t size, size_t count, void* target)
{
    std::string line(data, size * count);
    auto* headers = static_cast<std::map<std::string, std::string>*>(target);
    if (line.rfind("HTTP/", 0) == 0) {
        headers->clear(); // a new response (after a 100 Continue) starts afresh
        return size * count;
    }
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.pop_back();
        (*headers)[httpLower(line.substr(0, colon))] = value;
    }
    return size * count;
}

size_t readUploadChunk(char* buffer, size_t size, size_t count, void* source)
{
    return std::fread(buffer, size, count, static_cast<std::FILE*>(source)) * size;
}

TransportError::Kind kindOf(CURLcode code)
{
    using K = TransportError::Kind;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return K::timedOut;
    case CURLE_COULDNT_CONNECT: return K::cannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST: return K::cannotFindHost;
    case CURLE_COULDNT_RESOLVE_PROXY: return K::dnsFailed;
    case CURLE_SSL_CONNECT_ERROR: return K::secureConnectionFailed;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return K::connectionLost;
    case CURLE_ABORTED_BY_CALLBACK: return K::cancelled;
    default: return K::other;
    }
}
} // namespace

HttpReply CurlHttpTransport::send(const HttpRequest& request)
{
    if (!accepts(request.url))
        throw TransportError(TransportError::Kind::refused, "Quorva only talks to Google over a secure connection.");
    CURL* curl = curl_easy_init();
    if (!curl)
        throw TransportError(TransportError::Kind::other, "The network library couldn't start.");
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl, curl_easy_cleanup);
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers)
        list = curl_slist_append(list, (name + ": " + value).c_str());
    list = curl_slist_append(list, "Expect:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, curl_slist_free_all);

    HttpReply reply;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, allowLoopbackHttp_ ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The time limit is a stall limit, not a cap on the whole transfer: an
    // upload of a large guide over a slow line takes as long as it needs while
    // bytes keep moving, and fails once nothing moved for the limit (or the
    // connection isn't made within it).
    const long stallSeconds = std::max(1L, std::lround(request.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(std::min(request.timeoutSeconds, 30.0) * 1000));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);

    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(nullptr, std::fclose);
    if (request.bodyFile) {
        file.reset(std::fopen(request.bodyFile->c_str(), "rb"));
        if (!file)
            throw TransportError(TransportError::Kind::other, "The file to upload couldn't be read.");
        std::error_code error;
        const auto size = std::filesystem::file_size(*request.bodyFile, error);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUploadChunk);
        curl_easy_setopt(curl, CURLOPT_READDATA, file.get());
        if (!error)
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK)
        throw TransportError(kindOf(code), curl_easy_strerror(code));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

} // namespace quorva
