#pragma once

#include <curl/curl.h>

#include <memory>

namespace quorva {

// Owning wrappers of libcurl handles; libcurl is initialised once per process.
struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// A new easy handle with the settings every transfer of ours shares.
CurlEasy makeCurlEasy();

} // namespace quorva
