#include "ondevice/ResumableDownload.h"

#include "ondevice/CurlHandle.h"
#include "ondevice/ModelDownloadError.h"
#include "model/Logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>

namespace quorva {

namespace {

const Logger& resumableDownloadLog()
{
    static const Logger log("ModelDownload");
    return log;
}

} // namespace

struct ResumableDownloadCallbacks {
    static size_t write(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<ResumableDownload*>(user);
        const size_t bytes = size * count;
        if (!self->headSeen_) {
            long status = 0;
            // The write callback only sees the final answer's body, so its
            // status is the one that counts.
            CURL* easy = static_cast<CURL*>(self->easy_);
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            if (!self->onHead(status))
                return 0; // ends the transfer with CURLE_WRITE_ERROR
        }
        return self->onChunk(data, bytes) ? bytes : 0;
    }
    static int info(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<ResumableDownload*>(user);
        return self->environment_.cancel && self->environment_.cancel->isCancelled() ? 1 : 0;
    }
};

std::int64_t fileSizeOrZero(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > std::uintmax_t(std::numeric_limits<std::int64_t>::max()))
        return 0;
    return std::int64_t(size);
}

ResumableDownload::ResumableDownload(std::string url, std::filesystem::path part, std::int64_t expectedSize,
                                     ByteProgress progress, const DownloadEnvironment& environment)
    : url_(std::move(url)), part_(std::move(part)), expectedSize_(expectedSize), progress_(std::move(progress)),
      environment_(environment)
{
}

bool ResumableDownload::onHead(long status)
{
    headSeen_ = true;
    if (status == 200) {
        restartFromZero_ = written_ > 0;
        if (restartFromZero_) {
            // The server ignored the range: start the part file over. A failed
            // truncation is caught later by the checksum.
            if (::ftruncate(fd_, 0) == 0)
                ::lseek(fd_, 0, SEEK_SET);
            written_ = 0;
        }
        return true;
    }
    if (status == 206)
        return true;
    if (status == 416) {
        finishedEarly_ = true;
        return false;
    }
    serverStatus_ = int(status);
    return false;
}

bool ResumableDownload::onChunk(const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            writeErrno_ = errno;
            return false;
        }
        done += std::size_t(n);
    }
    written_ += std::int64_t(size);
    if (progress_)
        progress_(written_);
    return true;
}

void ResumableDownload::start()
{
    checkTransferAddress(url_, environment_.policy);
    fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "Couldn't open " + part_.string());
    struct Closer {
        int& fd;
        ~Closer()
        {
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
                fd = -1;
            }
        }
    } closer{fd_};
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0)
        throw std::system_error(errno, std::generic_category(), "Couldn't position " + part_.string());
    written_ = std::int64_t(end);

    CurlEasy easy = makeCurlEasy();
    CURL* h = easy.get();
    easy_ = h;
    const char* allowed = environment_.policy.allowLoopbackHttp ? "https,http" : "https";
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, allowed);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, allowed);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(environment_.stallSeconds * 1000));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, long(environment_.stallSeconds)));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, ResumableDownloadCallbacks::write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, ResumableDownloadCallbacks::info);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    const std::string range = std::to_string(written_) + "-";
    if (written_ > 0)
        curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());

    const CURLcode code = curl_easy_perform(h);
    easy_ = nullptr;
    if (!headSeen_ && code == CURLE_OK) {
        // An answer without a body never reached the write callback.
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        onHead(status);
    }
    if (finishedEarly_)
        return;
    if (serverStatus_ >= 0)
        throw ModelDownloadError::server(serverStatus_);
    if (writeErrno_ != 0)
        throw std::system_error(writeErrno_, std::generic_category(), "Couldn't write " + part_.string());
    if (code == CURLE_ABORTED_BY_CALLBACK && environment_.cancel && environment_.cancel->isCancelled())
        throw CancelledError();
    if (code == CURLE_UNSUPPORTED_PROTOCOL)
        throw NetworkError(code, errorText[0] ? errorText : curl_easy_strerror(code), false);
    if (code != CURLE_OK)
        throw NetworkError(code, errorText[0] ? errorText : curl_easy_strerror(code), isTransientCurlCode(code));
}

void downloadWithRetry(const std::string& url, const std::filesystem::path& part, std::int64_t expectedSize,
                       const ByteProgress& progress, const DownloadEnvironment& environment)
{
    const CancelToken* cancel = environment.cancel.get();
    int stallCount = 0;
    int serverRetries = 0;
    for (;;) {
        if (cancel)
            cancel->throwIfCancelled();
        std::int64_t before = fileSizeOrZero(part);
        if (before == expectedSize)
            return;
        if (before > expectedSize) {
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            before = 0;
        }
        try {
            ResumableDownload download(url, part, expectedSize, progress, environment);
            download.start();
            return;
        } catch (const ModelDownloadError& error) {
            if (error.kind() != ModelDownloadError::Kind::server || serverRetries >= 4)
                throw;
            serverRetries += 1;
            resumableDownloadLog().error("Server error {} \u2014 retry {}", error.status(), serverRetries);
            environment.clock->sleep(3.0 * serverRetries * serverRetries, cancel);
        } catch (const NetworkError& error) {
            if (!error.transient())
                throw;
            if (fileSizeOrZero(part) > before) {
                stallCount = 0;
            } else if (++stallCount >= 10) {
                throw;
            }
            resumableDownloadLog().info("Download paused ({}); waiting for the network", error.what());
            if (!environment.network->waitForNetwork(cancel, environment.networkWaitLimitSeconds)) {
                if (cancel)
                    cancel->throwIfCancelled();
                throw; // offline for too long: give up with the connectivity error
            }
            environment.clock->sleep(2.0, cancel);
        }
    }
}

} // namespace quorva
