#pragma once

// Plain HTTP/1.1 over 127.0.0.1 for the tests' fake servers: a listener on a
// free port that hands each connection to the test's code, and the reading
// of one request and the writing of one reply.

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace quorva::test {

struct ReceivedRequest {
    std::string method;
    std::string target; // path and query as sent
    std::map<std::string, std::string> headers; // names in lower case
    std::string body; // as long as its Content-Length says, or what came before the peer closed
};

// Reads one request from a connected socket; nothing when the peer closed
// before the end of the head.
std::optional<ReceivedRequest> readHttpRequest(int client);

// Writes a reply with "Connection: close" and a Content-Length of
// `contentLength`; `body` may be shorter (a cut transfer) or empty (HEAD).
void sendHttpReply(int client, int status, const std::map<std::string, std::string>& headers, std::string_view body,
                   std::size_t contentLength);
inline void sendHttpReply(int client, int status, const std::map<std::string, std::string>& headers,
                          std::string_view body)
{
    sendHttpReply(client, status, headers, body, body.size());
}

// Listens on 127.0.0.1 at a free port. Each connection goes to `serve`, on
// the listener's own thread (one at a time) or on a thread of its own, and is
// closed afterwards. Declare it last among its owner's members, so that it
// stops before what `serve` uses goes away.
class LoopbackListener {
public:
    enum class Threads { one, perConnection };
    explicit LoopbackListener(std::function<void(int client)> serve, Threads threads = Threads::one);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void run();

    std::function<void(int)> serve_;
    Threads threads_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace quorva::test
