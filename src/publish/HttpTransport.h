#pragma once

// One blocking HTTP exchange for the Google requests, behind a small
// interface. The real one is libcurl: https only, certificates checked;
// plain http to 127.0.0.1 only when the test switch allows it.

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorva {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::filesystem::path> bodyFile; // streamed from disk instead of `body`
    // How long the transfer may stand still (and the most the connection may
    // take to be made, up to 30 s); a transfer that keeps moving has no cap.
    double timeoutSeconds = 60;

    void setHeader(const std::string& name, const std::string& value);
    std::optional<std::string> header(const std::string& name) const;
};

struct HttpReply {
    long status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::optional<std::string> header(const std::string& name) const;
};

// A failure of the transfer itself (no HTTP answer).
class TransportError : public std::runtime_error {
public:
    enum class Kind { connectionLost, timedOut, cannotConnect, cannotFindHost, dnsFailed, secureConnectionFailed,
                      refused, cancelled, other };
    TransportError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }
    // One of the network failures worth sending again.
    bool isTransient() const { return kind_ != Kind::refused && kind_ != Kind::cancelled && kind_ != Kind::other; }

private:
    Kind kind_;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Throws TransportError when no HTTP answer arrived.
    virtual HttpReply send(const HttpRequest& request) = 0;
};

class CurlHttpTransport final : public HttpTransport {
public:
    explicit CurlHttpTransport(bool allowLoopbackHttpForTests = false);
    HttpReply send(const HttpRequest& request) override;
    // Whether this transport would send to `url` at all.
    bool accepts(const std::string& url) const;

private:
    bool allowLoopbackHttp_;
};

// "https", or "http" for 127.0.0.1 under the test switch; host and port split out.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
    std::string pathAndQuery;
};
std::optional<UrlParts> splitUrl(const std::string& url);

} // namespace quorva
