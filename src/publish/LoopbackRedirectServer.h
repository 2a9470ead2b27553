#pragma once

// Receives the browser's return from Google sign-in on 127.0.0.1 at a port
// the system picks, answers it with a small page and hands the request's
// query to the caller. One per sign-in attempt.

#include "publish/IntegrationTypes.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorva {

using QueryItems = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Percent-decodes `text` ("+" stays "+").
std::string percentDecode(const std::string& text);
// The query of a request target, split into items; nothing when it has none.
std::optional<QueryItems> parseQuery(const std::string& target);

class LoopbackRedirectServer {
public:
    static constexpr std::size_t kRequestCap = 65536;

    LoopbackRedirectServer();
    ~LoopbackRedirectServer();
    LoopbackRedirectServer(const LoopbackRedirectServer&) = delete;
    LoopbackRedirectServer& operator=(const LoopbackRedirectServer&) = delete;

    // Starts listening; answers "http://127.0.0.1:<port>". Throws with the
    // message the user reads when no port could be opened.
    std::string start();
    // Blocks until the redirect arrives. Throws OperationCancelled when stopped or
    // cancelled, GoogleAuthError(timedOut) after `timeoutSeconds`.
    QueryItems waitForRedirect(const CancelFlagPtr& cancel, double timeoutSeconds);
    void stop();
    void cancel();

    // How long one connection may take to send its request line.
    double connectionDeadlineSeconds = 10;

    static std::string page(bool success);

private:
    enum class Outcome { none, redirect, cancelled };
    void run();
    void handle(int client);
    void finish(Outcome outcome, QueryItems items = {});

    int listener_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Outcome outcome_ = Outcome::none;
    QueryItems items_;
    bool listening_ = false;
};

} // namespace quorva
