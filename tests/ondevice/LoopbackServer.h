#pragma once

#include "ondevice/ContinuousClock.h"
#include "ondevice/Http.h"
#include "support/LoopbackHttp.h"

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

    explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {}

    std::string url(const std::string& path) const { return listener_.base() + path; }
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
    void handle(int client)
    {
        const auto head = readHttpRequest(client);
        if (!head)
            return;
        const Request request{head->method, head->target, head->headers};
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const Response response = handler_(request);
        const std::string_view body = request.method == "HEAD"
                                          ? std::string_view()
                                          : std::string_view(response.body).substr(0, response.cutAfter);
        sendHttpReply(client, response.status, response.headers, body, response.body.size());
    }

    Handler handler_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    LoopbackListener listener_{[this](int client) { handle(client); }}; // last: stops first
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
