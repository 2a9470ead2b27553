#include "publish/LoopbackRedirectServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

namespace quorva {

namespace {
const char* const kNoPort = "Quorva couldn’t open a local port to finish the sign-in. Please try again.";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool validUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + std::size_t(extra) >= text.size() + (extra == 0 ? 1 : 0))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + std::size_t(k)]) >> 6) != 2)
                return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}

void sendAll(int socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += std::size_t(n);
    }
}

std::string answer(const std::string& status, const std::string& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
           + std::to_string(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

std::string percentDecode(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<QueryItems> parseQuery(const std::string& target)
{
    const auto mark = target.find('?');
    if (mark == std::string::npos)
        return std::nullopt;
    std::string query = target.substr(mark + 1);
    if (const auto hash = query.find('#'); hash != std::string::npos)
        query.resize(hash);
    QueryItems items;
    std::size_t start = 0;
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string piece = query.substr(start, end - start);
        if (!piece.empty()) {
            const auto equals = piece.find('=');
            if (equals == std::string::npos)
                items.emplace_back(percentDecode(piece), std::nullopt);
            else
                items.emplace_back(percentDecode(piece.substr(0, equals)), percentDecode(piece.substr(equals + 1)));
        }
        start = end + 1;
    }
    return items;
}

std::string LoopbackRedirectServer::page(bool success)
{
    const std::string heading = success ? "You’re signed in" : "Sign-in didn’t finish";
    const std::string message = success
        ? "Quorva is connected to your Google account. You can close this tab and go back to Quorva."
        : "Google sign-in was cancelled or failed. Close this tab and try again in Quorva.";
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Quorva · " + heading + "</title>\n"
           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
           "<style>\n"
           "body{margin:0;min-height:100vh;display:grid;place-items:center;font:16px/1.5 "
           "-apple-system,BlinkMacSystemFont,sans-serif;background:#F7F7F9;color:#1D1D1F}\n"
           "main{max-width:420px;padding:32px;text-align:center}\n"
           "h1{font-size:22px;margin:0 0 8px}\n"
           "p{margin:0;color:#5E5E66}\n"
           "@media (prefers-color-scheme:dark){body{background:#1C1C1E;color:#F2F2F5}p{color:#A0A0A8}}\n"
           "</style></head><body><main><h1>" + heading + "</h1><p>" + message + "</p></main></body></html>";
}

LoopbackRedirectServer::LoopbackRedirectServer() = default;

LoopbackRedirectServer::~LoopbackRedirectServer()
{
    stop();
}

std::string LoopbackRedirectServer::start()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw std::runtime_error(kNoPort);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // never any other interface
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ntohs(address.sin_port) == 0
        || ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        ::close(listener_);
        listener_ = -1;
        throw std::runtime_error(kNoPort);
    }
    const int port = ntohs(address.sin_port);
    {
        std::lock_guard lock(mutex_);
        listening_ = true;
    }
    thread_ = std::thread([this] { run(); });
    return "http://127.0.0.1:" + std::to_string(port);
}

void LoopbackRedirectServer::run()
{
    struct CloseOnExit {
        int& socket;
        ~CloseOnExit()
        {
            ::close(socket); // a request after the redirect finds nobody listening
            socket = -1;
        }
    } closer{listener_};
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        {
            std::lock_guard lock(mutex_);
            if (!listening_)
                return;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        handle(client);
        ::close(client);
        std::lock_guard lock(mutex_);
        if (!listening_)
            return;
    }
}

void LoopbackRedirectServer::handle(int client)
{
    // Read until the end of the request line (a browser may send it in
    // pieces), up to the cap and within the deadline.
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now()
                          + std::chrono::milliseconds(long(connectionDeadlineSeconds * 1000));
    char buffer[4096];
    while (bytes.find("\r\n") == std::string::npos && bytes.size() < kRequestCap) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                                - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd fds[2] = {{client, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, int(left.count())) <= 0 || fds[1].revents)
            break;
        const ssize_t n = ::recv(client, buffer, std::min(sizeof buffer, kRequestCap - bytes.size()), 0);
        if (n <= 0)
            break;
        bytes.append(buffer, std::size_t(n));
    }
    const auto lineEnd = bytes.find("\r\n");
    if (lineEnd == std::string::npos)
        return; // cut short, over the cap or too slow: closed without an answer
    const std::string line = bytes.substr(0, lineEnd);
    if (!validUtf8(line))
        return;
    std::vector<std::string> pieces;
    std::istringstream split(line);
    for (std::string piece; split >> piece;)
        pieces.push_back(piece);
    auto notFound = [&] { sendAll(client, answer("404 Not Found", "")); };
    if (pieces.size() < 2 || pieces[0] != "GET")
        return notFound();
    const std::string& target = pieces[1];
    const std::string path = target.substr(0, target.find_first_of("?#"));
    if (!(path.empty() || path == "/"))
        return notFound();
    const auto items = parseQuery(target);
    if (!items || items->empty())
        return notFound();
    bool hasCode = false, hasError = false;
    for (const auto& [name, value] : *items) {
        hasCode = hasCode || name == "code";
        hasError = hasError || name == "error";
    }
    if (!hasCode && !hasError)
        return notFound();
    sendAll(client, answer("200 OK", page(!hasError)));
    finish(Outcome::redirect, *items);
    std::lock_guard lock(mutex_);
    listening_ = false; // a later request finds nobody listening
}

void LoopbackRedirectServer::finish(Outcome outcome, QueryItems items)
{
    std::lock_guard lock(mutex_);
    if (outcome_ != Outcome::none)
        return; // the first outcome wins
    outcome_ = outcome;
    items_ = std::move(items);
    changed_.notify_all();
}

QueryItems LoopbackRedirectServer::waitForRedirect(const CancelFlagPtr& cancel, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(timeoutSeconds * 1000));
    std::unique_lock lock(mutex_);
    for (;;) {
        if (outcome_ == Outcome::redirect)
            return items_;
        if (outcome_ == Outcome::cancelled)
            throw OperationCancelled();
        if (cancel && cancel->isCancelled()) {
            lock.unlock();
            this->cancel();
            lock.lock();
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw GoogleAuthError(GoogleAuthError::Kind::timedOut);
        changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
}

void LoopbackRedirectServer::cancel()
{
    finish(Outcome::cancelled);
}

void LoopbackRedirectServer::stop()
{
    {
        std::lock_guard lock(mutex_);
        listening_ = false;
    }
    if (wakePipe_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] auto n = ::write(wakePipe_[1], &byte, 1);
    }
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
    listener_ = -1;
    for (int& fd : wakePipe_)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    finish(Outcome::cancelled);
}

} // namespace quorva
