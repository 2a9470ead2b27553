#pragma once

// Google sign-in for installed applications: the authorization-code flow
// with a proof key (PKCE S256) and a loopback redirect, token refresh and
// revocation.

#include "publish/GoogleCredential.h"
#include "publish/HttpTransport.h"
#include "publish/IntegrationTypes.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorva {

// Every Google address, one setting each, the real one by default.
struct GoogleEndpoints {
    std::string authorization = "https://accounts.google.com/o/oauth2/v2/auth";
    std::string token = "https://oauth2.googleapis.com/token";
    std::string revocation = "https://oauth2.googleapis.com/revoke";
    std::string driveAPI = "https://www.googleapis.com/drive/v3/";
    std::string upload = "https://www.googleapis.com/upload/drive/v3/files";
    std::string driveWeb = "https://drive.google.com";

    // The defaults with QUORVA_GOOGLE_AUTH_URL, _TOKEN_URL, _REVOKE_URL,
    // _DRIVE_URL, _UPLOAD_URL and _DRIVE_WEB_URL applied when set.
    static GoogleEndpoints fromEnvironment();
};

inline const std::string kDriveScope = "https://www.googleapis.com/auth/drive.file";

struct GoogleOAuthConfig {
    std::string clientID;
    std::optional<std::string> clientSecret;
    // From the build settings (QUORVA_GOOGLE_CLIENT_ID / _SECRET compiled in)
    // or the environment variables of the same names; nothing when no client
    // id is given.
    static std::optional<GoogleOAuthConfig> load(const std::string& builtInID, const std::string& builtInSecret);
};

// Opens an address in the user's web browser; false when it couldn't.
class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;
    virtual bool open(const std::string& url) = 0;
};

struct TokenResponse {
    std::string accessToken;
    std::optional<double> expiresIn;
    std::optional<std::string> refreshToken;
    std::optional<std::string> scope;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

std::string formEncoded(const FormFields& fields);
std::string percentEncode(const std::string& text);
// Secure random bytes as unpadded base64url; throws GoogleAuthError when the
// secure source fails (there is no weaker fallback).
std::string randomURLSafeString(std::size_t byteCount);
std::string base64Url(const std::string& bytes);
std::string codeChallenge(const std::string& verifier);
std::set<std::string> scopeSet(const std::string& text);

class GoogleOAuthClient {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Fills `bytes` with secure random bytes; false when the source failed.
    using RandomSource = std::function<bool(unsigned char* bytes, std::size_t count)>;

    GoogleOAuthClient(GoogleOAuthConfig config, GoogleEndpoints endpoints, std::shared_ptr<HttpTransport> transport,
                      Clock clock = {});

    // The whole browser sign-in and code exchange. Blocks; throws
    // GoogleAuthError, OperationCancelled or TransportError.
    GoogleCredential authorize(BrowserOpener& browser, const CancelFlagPtr& cancel, double timeoutSeconds = 300);
    GoogleCredential refresh(const GoogleCredential& credential);
    void revoke(const std::string& token) noexcept;
    TokenResponse requestToken(const FormFields& fields);

    const GoogleOAuthConfig& config() const { return config_; }
    const GoogleEndpoints& endpoints() const { return endpoints_; }
    // Tests replace the secure source to show that its failure fails sign-in.
    static RandomSource& randomSource();

    // Told the redirect address once the receiver listens (tests play the browser).
    std::function<void(const std::string&)> onListening;

private:
    GoogleOAuthConfig config_;
    GoogleEndpoints endpoints_;
    std::shared_ptr<HttpTransport> transport_;
    Clock clock_;
};

} // namespace quorva
