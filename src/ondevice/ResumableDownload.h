#pragma once

#include "ondevice/Cancellation.h"
#include "ondevice/ContinuousClock.h"
#include "ondevice/Http.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quorva {

// What a transfer needs of its surroundings; tests replace the clock and the
// network monitor, and allow plain http to 127.0.0.1.
struct DownloadEnvironment {
    std::shared_ptr<ContinuousClock> clock = ContinuousClock::system();
    std::shared_ptr<NetworkMonitor> network = NetworkMonitor::system();
    std::shared_ptr<CancelToken> cancel; // optional
    TransferPolicy policy;
    // How long one wait for the network may last before the download gives up.
    double networkWaitLimitSeconds = 600;
    // A transfer that receives nothing for this long counts as timed out.
    double stallSeconds = 60;
};

// Receives the number of bytes now in the part file; called on the
// transferring thread.
using ByteProgress = std::function<void(std::int64_t written)>;

// One attempt to fetch `url` into the part file `part`, resuming after the
// bytes already there with an open-ended byte range.
class ResumableDownload {
public:
    ResumableDownload(std::string url, std::filesystem::path part, std::int64_t expectedSize,
                      ByteProgress progress, const DownloadEnvironment& environment = {});
    ResumableDownload(const ResumableDownload&) = delete;
    ResumableDownload& operator=(const ResumableDownload&) = delete;

    // Returns when the answer has been written completely or the server says
    // the requested range is already complete (416). Throws the file error,
    // NetworkError, ModelDownloadError::server or CancelledError.
    void start();

    // True when the server answered a ranged request with the whole file, so
    // the part file was emptied and filled again from its start.
    bool restartFromZero() const { return restartFromZero_; }
    std::int64_t written() const { return written_; }

private:
    friend struct ResumableDownloadCallbacks;
    bool onHead(long status);
    bool onChunk(const char* data, std::size_t size);

    std::string url_;
    std::filesystem::path part_;
    std::int64_t expectedSize_;
    ByteProgress progress_;
    DownloadEnvironment environment_;
    int fd_ = -1;
    std::int64_t written_ = 0;
    bool restartFromZero_ = false;
    bool headSeen_ = false;
    bool finishedEarly_ = false; // a 416: nothing more to fetch
    int serverStatus_ = -1;      // set when the answer's status ends the attempt
    int writeErrno_ = 0;
    void* easy_ = nullptr; // the running transfer's handle
};

// Fetches `url` into `part` until it holds the complete answer, resuming after
// interruptions, waiting for the network after connectivity failures (ten in
// a row without growth of the part file end it) and retrying server failures
// four times after 3, 12, 27 and 48 seconds.
void downloadWithRetry(const std::string& url, const std::filesystem::path& part, std::int64_t expectedSize,
                       const ByteProgress& progress, const DownloadEnvironment& environment = {});

// The size of a file in bytes, 0 when it is missing or can't be read.
std::int64_t fileSizeOrZero(const std::filesystem::path& path);

} // namespace quorva
