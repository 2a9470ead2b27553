#include "ondevice/ModelHub.h"
#include "model/PrivateFiles.h"

#include "ondevice/CurlHandle.h"
#include "ondevice/ModelDownloadError.h"

#include <algorithm>
#include <system_error>

namespace quorva {

ModelHub::ModelHub(std::string baseAddress, DownloadEnvironment environment)
    : baseAddress_(std::move(baseAddress)), environment_(std::move(environment))
{
    while (!baseAddress_.empty() && baseAddress_.back() == '/')
        baseAddress_.pop_back();
}

bool ModelHub::isValidRepositoryId(const std::string& repository)
{
    const auto slash = repository.find('/');
    if (slash == std::string::npos)
        return false;
    return isSafePathComponent(repository.substr(0, slash)) && isSafePathComponent(repository.substr(slash + 1));
}

namespace {

// The size the server announces for a file (after redirects), or -1.
std::int64_t announcedSize(const std::string& url, const DownloadEnvironment& environment)
{
    checkTransferAddress(url, environment.policy);
    CurlEasy easy = makeCurlEasy();
    CURL* h = easy.get();
    const char* allowed = environment.policy.allowLoopbackHttp ? "https,http" : "https";
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, allowed);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, allowed);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK)
        throw NetworkError(code, curl_easy_strerror(code), isTransientCurlCode(code));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        throw ModelDownloadError::server(int(status));
    curl_off_t length = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return std::int64_t(length);
}

} // namespace

void ModelHub::downloadFile(const std::string& repository, const std::string& revision, const std::string& file,
                            const std::filesystem::path& target, const FractionProgress& progress) const
{
    const std::string url = baseAddress_ + "/" + repository + "/resolve/" + revision + "/" + file;
    const std::int64_t size = announcedSize(url, environment_);
    if (size < 0)
        throw ModelDownloadError::server(0);
    createPrivateFolders(target.parent_path());
    std::filesystem::path part = target;
    part += ".part";
    downloadWithRetry(url, part, size,
                      [&](std::int64_t written) {
                          if (progress)
                              progress(std::min(double(written) / double(std::max<std::int64_t>(size, 1)), 0.99));
                      },
                      environment_);
    if (fileSizeOrZero(part) != size)
        throw ModelDownloadError::incomplete(file);
    std::filesystem::rename(part, target);
    if (progress)
        progress(1.0);
}

} // namespace quorva
