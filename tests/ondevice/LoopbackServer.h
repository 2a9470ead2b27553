#pragma once

#include "ondevice/ContinuousClock.h"
#include "ondevice/Http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorva::test {

// A tiny HTTP/1.1 server on 127.0.0.1 for transfer tests: one request per
// connection, answered by a handler the test gives.
class LoopbackServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers; // names in lower case
    };
    struct Response {
        int status = 200;
        std::map<std::string, std::string> headers;
        std::string body;
        // Close the connection after this many body bytes (a cut transfer).
        std::size_t cutAfter = std::string::npos;
    };
    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackServer(Handler handler) : handler_(std::move(handler))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackServer()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<Request> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t requestCount() const { return requests().size(); }

    // Serves `bytes` honouring an open-ended "Range: bytes=N-" with 206 (416
    // when N is at or past the end).
    static Response file(const std::string& bytes, const Request& request)
    {
        auto range = request.headers.find("range");
        if (range == request.headers.end())
            return {200, {}, bytes};
        const std::size_t from = std::stoull(range->second.substr(6));
        if (from >= bytes.size())
            return {416, {}, ""};
        return {206, {{"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(bytes.size() - 1) + "/"
                                             + std::to_string(bytes.size())}},
                bytes.substr(from)};
    }

private:
    void run()
    {
        while (!stopping_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            handle(client);
            ::close(client);
        }
    }

    void handle(int client)
    {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && ::read(client, &c, 1) == 1)
            head += c;
        Request request;
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const auto space1 = first.find(' '), space2 = first.rfind(' ');
        request.method = first.substr(0, space1);
        request.path = first.substr(space1 + 1, space2 - space1 - 1);
        std::size_t pos = lineEnd + 2;
        while (pos < head.size()) {
            const std::size_t end = head.find("\r\n", pos);
            if (end == std::string::npos || end == pos)
                break;
            const std::string line = head.substr(pos, end - pos);
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (auto& ch : name)
                    ch = char(std::tolower(static_cast<unsigned char>(ch)));
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ')
                    value.erase(0, 1);
                request.headers[name] = value;
            }
            pos = end + 2;
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const Response response = handler_(request);
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " X\r\nConnection: close\r\n";
        for (const auto& [name, value] : response.headers)
            out += name + ": " + value + "\r\n";
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n\r\n";
        if (request.method != "HEAD")
            out += response.body.substr(0, response.cutAfter);
        std::size_t sent = 0;
        while (sent < out.size()) {
            const ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += std::size_t(n);
        }
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

// A clock whose sleeps return at once and are written down.
class ManualClock final : public ContinuousClock {
public:
    double now() const override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleep(double seconds, const CancelToken* token) override
    {
        if (token)
            token->throwIfCancelled();
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            sleeps_.push_back(seconds);
            now_ += seconds;
            hook = onSleep;
        }
        if (hook)
            hook();
        if (token)
            token->throwIfCancelled();
    }
    std::vector<double> sleeps() const
    {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }
    std::function<void()> onSleep;

private:
    mutable std::mutex mutex_;
    double now_ = 1000;
    std::vector<double> sleeps_;
};

// A network that is always there; counts the waits.
class CountingNetwork final : public NetworkMonitor {
public:
    bool waitForNetwork(const CancelToken* cancel, double) override
    {
        waits += 1;
        return !(cancel && cancel->isCancelled()) && available;
    }
    std::atomic<int> waits = 0;
    std::atomic<bool> available = true;
};

// Delayed jobs that run when the test moves time forward.
class ManualScheduler final : public DelayScheduler {
public:
    struct Task final : DelayedTask {
        void cancel() override { cancelled = true; }
        bool isCancelled() const override { return cancelled; }
        std::atomic<bool> cancelled = false;
        double due = 0;
        std::function<void()> job;
        bool ran = false;
    };
    std::shared_ptr<DelayedTask> after(double seconds, std::function<void()> job) override
    {
        std::lock_guard lock(mutex_);
        auto task = std::make_shared<Task>();
        task->due = now_ + seconds;
        task->job = std::move(job);
        tasks_.push_back(task);
        return task;
    }
    void advance(double seconds)
    {
        std::vector<std::shared_ptr<Task>> due;
        {
            std::lock_guard lock(mutex_);
            now_ += seconds;
            for (auto& task : tasks_)
                if (!task->ran && !task->cancelled && task->due <= now_) {
                    task->ran = true;
                    due.push_back(task);
                }
        }
        for (auto& task : due)
            task->job();
    }
    std::size_t pending() const
    {
        std::lock_guard lock(mutex_);
        std::size_t count = 0;
        for (auto& task : tasks_)
            count += !task->ran && !task->cancelled;
        return count;
    }

private:
    mutable std::mutex mutex_;
    double now_ = 0;
    std::vector<std::shared_ptr<Task>> tasks_;
};

} // namespace quorva::test
