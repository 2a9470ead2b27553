#include "publish/GoogleOAuthClient.h"

#include "publish/LoopbackRedirectServer.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>

namespace quorva {

namespace {
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string trimSpacesAndTabs(std::string text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.erase(0, 1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}
} // namespace

GoogleEndpoints GoogleEndpoints::fromEnvironment()
{
    GoogleEndpoints endpoints;
    auto apply = [](std::string& field, const char* name) {
        if (auto value = environment(name); !value.empty())
            field = value;
    };
    apply(endpoints.authorization, "QUORVA_GOOGLE_AUTH_URL");
    apply(endpoints.token, "QUORVA_GOOGLE_TOKEN_URL");
    apply(endpoints.revocation, "QUORVA_GOOGLE_REVOKE_URL");
    apply(endpoints.driveAPI, "QUORVA_GOOGLE_DRIVE_URL");
    apply(endpoints.upload, "QUORVA_GOOGLE_UPLOAD_URL");
    apply(endpoints.driveWeb, "QUORVA_GOOGLE_DRIVE_WEB_URL");
    return endpoints;
}

std::optional<GoogleOAuthConfig> GoogleOAuthConfig::load(const std::string& builtInID, const std::string& builtInSecret)
{
    std::string id = environment("QUORVA_GOOGLE_CLIENT_ID");
    std::string secret = environment("QUORVA_GOOGLE_CLIENT_SECRET");
    if (id.empty()) {
        id = builtInID;
        secret = builtInSecret;
    }
    if (id.empty())
        return std::nullopt;
    GoogleOAuthConfig config{id, std::nullopt};
    if (auto trimmed = trimSpacesAndTabs(secret); !trimmed.empty())
        config.clientSecret = trimmed;
    return config;
}

std::string percentEncode(const std::string& text)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string formEncoded(const FormFields& fields)
{
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty())
            out += '&';
        out += percentEncode(name) + "=" + percentEncode(value);
    }
    return out;
}

std::string base64Url(const std::string& bytes)
{
    static const char* const table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += table[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
    }
    return out;
}

GoogleOAuthClient::RandomSource& GoogleOAuthClient::randomSource()
{
    static RandomSource source = [](unsigned char* bytes, std::size_t count) {
        return RAND_bytes(bytes, int(count)) == 1;
    };
    return source;
}

std::string randomURLSafeString(std::size_t byteCount)
{
    std::string bytes(byteCount, '\0');
    if (!GoogleOAuthClient::randomSource()(reinterpret_cast<unsigned char*>(bytes.data()), byteCount))
        throw GoogleAuthError(GoogleAuthError::Kind::randomUnavailable);
    return base64Url(bytes);
}

std::string codeChallenge(const std::string& verifier)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64Url(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::set<std::string> scopeSet(const std::string& text)
{
    std::set<std::string> scopes;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(' ', start), text.size());
        if (end > start)
            scopes.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return scopes;
}

GoogleOAuthClient::GoogleOAuthClient(GoogleOAuthConfig config, GoogleEndpoints endpoints,
                                     std::shared_ptr<HttpTransport> transport, Clock clock)
    : config_(std::move(config)), endpoints_(std::move(endpoints)), transport_(std::move(transport)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); }))
{
}

namespace {
std::chrono::system_clock::time_point expiryFrom(std::chrono::system_clock::time_point now, std::optional<double> in)
{
    return now + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                     std::chrono::duration<double>(in.value_or(3600)));
}
} // namespace

GoogleCredential GoogleOAuthClient::authorize(BrowserOpener& browser, const CancelFlagPtr& cancel,
                                              double timeoutSeconds)
{
    using K = GoogleAuthError::Kind;
    LoopbackRedirectServer receiver;
    struct StopOnExit {
        LoopbackRedirectServer& receiver;
        ~StopOnExit() { receiver.stop(); }
    } stopper{receiver};

    const std::string redirectURI = receiver.start();
    const std::string verifier = randomURLSafeString(48);
    const std::string state = randomURLSafeString(24);
    const std::string address = endpoints_.authorization + "?"
                                + formEncoded({{"client_id", config_.clientID},
                                               {"redirect_uri", redirectURI},
                                               {"response_type", "code"},
                                               {"scope", kDriveScope},
                                               {"code_challenge", codeChallenge(verifier)},
                                               {"code_challenge_method", "S256"},
                                               {"state", state},
                                               {"access_type", "offline"},
                                               {"prompt", "select_account consent"}});
    if (onListening)
        onListening(redirectURI);
    if (cancel && cancel->isCancelled())
        throw OperationCancelled();
    if (!browser.open(address))
        throw GoogleAuthError(K::browserUnavailable);
    const QueryItems items = receiver.waitForRedirect(cancel, timeoutSeconds);

    std::map<std::string, std::string> table;
    for (const auto& [name, value] : items)
        table.emplace(name, value.value_or("")); // the first item of a name wins
    const auto stateIt = table.find("state");
    if (stateIt == table.end() || stateIt->second != state)
        throw GoogleAuthError(K::stateMismatch);
    if (const auto error = table.find("error"); error != table.end()) {
        if (error->second == "access_denied")
            throw GoogleAuthError(K::cancelledByUser);
        throw GoogleAuthError(K::server, "Google sign-in failed (" + error->second + ").");
    }
    const auto code = table.find("code");
    if (code == table.end() || code->second.empty())
        throw GoogleAuthError(K::server, "Google didn’t return a sign-in code.");

    const TokenResponse answer = requestToken({{"grant_type", "authorization_code"},
                                               {"code", code->second},
                                               {"redirect_uri", redirectURI},
                                               {"code_verifier", verifier}});
    const auto now = clock_();
    if (!answer.refreshToken || answer.refreshToken->empty())
        throw GoogleAuthError(K::missingRefreshToken);
    const auto granted = answer.scope ? scopeSet(*answer.scope) : std::set<std::string>{};
    if (!granted.count(kDriveScope)) {
        revoke(*answer.refreshToken);
        throw GoogleAuthError(K::scopeNotGranted, kDriveScope);
    }
    GoogleCredential credential;
    credential.refreshToken = *answer.refreshToken;
    credential.accessToken = answer.accessToken;
    credential.accessTokenExpiry = expiryFrom(now, answer.expiresIn);
    credential.scopes = granted;
    return credential;
}

TokenResponse GoogleOAuthClient::requestToken(const FormFields& fields)
{
    FormFields all{{"client_id", config_.clientID}};
    all.insert(all.end(), fields.begin(), fields.end());
    if (config_.clientSecret)
        all.emplace_back("client_secret", *config_.clientSecret);
    HttpRequest request;
    request.method = "POST";
    request.url = endpoints_.token;
    request.timeoutSeconds = 60;
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = formEncoded(all);
    const HttpReply reply = transport_->send(request);

    const auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (reply.status >= 200 && reply.status <= 299) {
        if (!json.is_object() || !json.contains("access_token") || !json["access_token"].is_string())
            throw std::runtime_error("Google’s sign-in answer couldn’t be read.");
        TokenResponse answer;
        answer.accessToken = json["access_token"].get<std::string>();
        if (json.contains("expires_in") && json["expires_in"].is_number())
            answer.expiresIn = json["expires_in"].get<double>();
        if (json.contains("refresh_token") && json["refresh_token"].is_string())
            answer.refreshToken = json["refresh_token"].get<std::string>();
        if (json.contains("scope") && json["scope"].is_string())
            answer.scope = json["scope"].get<std::string>();
        return answer;
    }
    if (!json.is_object() || !json.contains("error") || !json["error"].is_string())
        throw GoogleAuthError(GoogleAuthError::Kind::server,
                              "Google sign-in returned an error (" + std::to_string(reply.status) + ").");
    const std::string error = json["error"].get<std::string>();
    if (error == "invalid_grant")
        throw GoogleAuthError(GoogleAuthError::Kind::reauthorizationRequired);
    if (json.contains("error_description") && json["error_description"].is_string())
        throw GoogleAuthError(GoogleAuthError::Kind::server, json["error_description"].get<std::string>());
    throw GoogleAuthError(GoogleAuthError::Kind::server, error);
}

GoogleCredential GoogleOAuthClient::refresh(const GoogleCredential& credential)
{
    const TokenResponse answer =
        requestToken({{"grant_type", "refresh_token"}, {"refresh_token", credential.refreshToken}});
    GoogleCredential renewed = credential;
    renewed.accessToken = answer.accessToken;
    renewed.accessTokenExpiry = expiryFrom(clock_(), answer.expiresIn);
    if (answer.refreshToken && !answer.refreshToken->empty())
        renewed.refreshToken = *answer.refreshToken;
    if (answer.scope)
        renewed.scopes = scopeSet(*answer.scope);
    return renewed;
}

void GoogleOAuthClient::revoke(const std::string& token) noexcept
{
    try {
        HttpRequest request;
        request.method = "POST";
        request.url = endpoints_.revocation;
        request.setHeader("Content-Type", "application/x-www-form-urlencoded");
        request.body = formEncoded({{"token", token}});
        transport_->send(request);
    } catch (...) {
    }
}

} // namespace quorva
