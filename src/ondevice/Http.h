#pragma once

#include "ondevice/Cancellation.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorva {

// Which addresses a transfer may reach. Production transfers are https only,
// with certificate checks; tests may also reach plain http on 127.0.0.1.
struct TransferPolicy {
    bool allowLoopbackHttp = false; // tests only
};

// A failure of the network layer (libcurl), standing in for the URL loading
// errors: `code` is the libcurl code, 0 for an address that may not be used.
class NetworkError : public std::runtime_error {
public:
    NetworkError(int code, std::string description, bool transient)
        : std::runtime_error(std::move(description)), code_(code), transient_(transient)
    {
    }
    int code() const { return code_; }
    bool transient() const { return transient_; }

private:
    int code_;
    bool transient_;
};

// The connectivity failures after which a transfer waits for the network and
// tries again: no route, lost connection, time-out, host not found or not
// reachable, failed secure handshake.
bool isTransientNetworkError(const std::exception& error);
bool isTransientCurlCode(int code);

// Throws NetworkError when `url` may not be fetched under `policy`.
void checkTransferAddress(const std::string& url, const TransferPolicy& policy);

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// One GET whose whole body is kept in memory (small documents only). Throws
// NetworkError on a transfer failure, CancelledError when `cancel` fires.
HttpAnswer httpGet(const std::string& url, const std::map<std::string, std::string>& headers,
                   double timeoutSeconds, const TransferPolicy& policy, const CancelToken* cancel);

// Whether a non-loopback interface is up and running with an address (true
// when the interfaces can't be read: the transfer finds out then).
bool networkPathAvailable();

// Waits until the machine has a usable network path. Gives up after
// `limitSeconds` (false) or when `cancel` fires (false); true when connected.
class NetworkMonitor {
public:
    virtual ~NetworkMonitor() = default;
    virtual bool waitForNetwork(const CancelToken* cancel, double limitSeconds) = 0;

    // Polls the interfaces: a non-loopback interface that is up and running
    // with an address counts as a path.
    static std::shared_ptr<NetworkMonitor> system();
};

} // namespace quorva
