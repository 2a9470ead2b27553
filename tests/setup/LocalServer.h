#pragma once

#include "support/LoopbackHttp.h"

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace quorva::test {

// An HTTP/1.1 server on 127.0.0.1 that takes one request (with its body),
// keeps it, and answers with a fixed status and body.
class LocalServer {
public:
    struct Request {
        std::string method, path, body;
        std::map<std::string, std::string> headers; // lower-case names
    };

    LocalServer(int status, std::string body, int delayMs = 0)
        : status_(status), body_(std::move(body)), delayMs_(delayMs)
    {
    }
    std::string url() const { return listener_.base() + "/"; }
    int port() const { return listener_.port(); }

    Request request;
    std::atomic<bool> received{false};

private:
    void serve(int client)
    {
        if (received)
            return; // one request only
        auto head = readHttpRequest(client);
        if (head)
            request = Request{std::move(head->method), std::move(head->target), std::move(head->body),
                              std::move(head->headers)};
        received = true;
        if (delayMs_ > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
        sendHttpReply(client, status_, {}, body_);
    }

    int status_;
    std::string body_;
    int delayMs_;
    LoopbackListener listener_{[this](int client) { serve(client); }}; // last: stops first
};

} // namespace quorva::test
