#include "ondevice/Http.h"

#include "ondevice/CurlHandle.h"

#include <fmt/format.h>

#include <chrono>
#include <ifaddrs.h>
#include <net/if.h>
#include <thread>

namespace quorva {

namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string urlPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text)
        return {};
    std::string result(text);
    curl_free(text);
    return result;
}

class SystemNetworkMonitor final : public NetworkMonitor {
public:
    bool waitForNetwork(const CancelToken* cancel, double limitSeconds) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
        for (;;) {
            if (cancel && cancel->isCancelled())
                return false;
            if (networkPathAvailable())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            if (cancel) {
                if (cancel->waitFor(std::chrono::seconds(1)))
                    return false;
            } else {
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
    }

};

size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

int abortWhenCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* cancel = static_cast<const CancelToken*>(user);
    return cancel && cancel->isCancelled() ? 1 : 0;
}

} // namespace

CurlEasy makeCurlEasy()
{
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
    CurlEasy easy(curl_easy_init());
    if (!easy)
        throw NetworkError(CURLE_FAILED_INIT, "The network layer couldn\u2019t be started.", false);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, "Quorva");
    return easy;
}

bool isTransientCurlCode(int code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return true;
    default:
        return false;
    }
}

bool isTransientNetworkError(const std::exception& error)
{
    auto* network = dynamic_cast<const NetworkError*>(&error);
    return network && network->transient();
}

void checkTransferAddress(const std::string& address, const TransferPolicy& policy)
{
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        throw NetworkError(0, fmt::format("The address \u201c{}\u201d is not valid.", address), false);
    const std::string scheme = urlPart(url.get(), CURLUPART_SCHEME);
    const std::string host = urlPart(url.get(), CURLUPART_HOST);
    if (scheme == "https")
        return;
    if (scheme == "http" && policy.allowLoopbackHttp && host == "127.0.0.1")
        return;
    throw NetworkError(0, fmt::format("The address \u201c{}\u201d is not a secure (https) address.", address),
                       false);
}

namespace {

void restrictProtocols(CURL* easy, const TransferPolicy& policy)
{
    const char* allowed = policy.allowLoopbackHttp ? "https,http" : "https";
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, allowed);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, allowed);
}

} // namespace

HttpAnswer httpGet(const std::string& url, const std::map<std::string, std::string>& headers,
                   double timeoutSeconds, const TransferPolicy& policy, const CancelToken* cancel)
{
    checkTransferAddress(url, policy);
    CurlEasy easy = makeCurlEasy();
    CURL* h = easy.get();
    restrictProtocols(h, policy);
    HttpAnswer answer;
    char errorText[CURL_ERROR_SIZE] = {};
    CurlList list;
    for (const auto& [name, value] : headers) {
        curl_slist* grown = curl_slist_append(list.get(), fmt::format("{}: {}", name, value).c_str());
        if (grown) {
            (void)list.release();
            list.reset(grown);
        }
    }
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(timeoutSeconds * 1000));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, cancel);
    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_ABORTED_BY_CALLBACK && cancel && cancel->isCancelled())
        throw CancelledError();
    if (code != CURLE_OK)
        throw NetworkError(code, errorText[0] ? errorText : curl_easy_strerror(code), isTransientCurlCode(code));
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

bool networkPathAvailable()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return true; // can't tell: let the transfer find out
    bool found = false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        if ((entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING)
            && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)) {
            found = true;
            break;
        }
    }
    freeifaddrs(list);
    return found;
}

std::shared_ptr<NetworkMonitor> NetworkMonitor::system()
{
    static auto monitor = std::make_shared<SystemNetworkMonitor>();
    return monitor;
}

} // namespace quorva
