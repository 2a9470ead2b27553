#pragma once

// Signed requests to the maker's service: a compact JSON body posted under
// the service's base address with a timestamp and an HMAC-SHA256 signature
// over "<timestamp>.<body>". The base address, the signing key and the
// support address are settings; this build ships no key, and without one
// nothing is sent.

#include "model/SettingsKeys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorva {

class UserDefaults;


// The maker's addresses the About page and the reports link to.
struct MakerLinks {
    std::string webSiteName = "quorva.app";
    std::string webSite = "https://quorva.app";
    std::string privacyPolicy = "https://quorva.app/privacy";
    std::string terms = "https://quorva.app/terms";
    std::string changeLog = "https://quorva.app/changelog";
    std::string supportAddress = "support@quorva.app";

    static MakerLinks load(const UserDefaults& defaults);
    // "mailto:" and the support address, only when it is a plain address;
    // otherwise nothing is opened and the user reads supportAddressRefused.
    std::optional<std::string> supportMailto() const;
    static inline const std::string supportAddressRefused =
        "The support address set for this build isn\u2019t a plain email address, so Quorva doesn\u2019t open it.";
};

struct MakerServiceSettings {
    static inline const std::string kDefaultSupportAddress = "support@quorva.app";

    std::string baseURL;
    std::string signingKey;
    std::string supportAddress = kDefaultSupportAddress;
    // Plain http to 127.0.0.1 only, for the tests' local server.
    bool allowLoopbackHttpForTests = false;

    static MakerServiceSettings load(const UserDefaults& defaults);
    // Exactly 64 characters 0-9 and a-f.
    static bool isValidSigningKey(const std::string& key);
    // https (or http://127.0.0.1 when allowed for tests).
    bool isAcceptableAddress(const std::string& url) const;
    // A valid key and an acceptable base address.
    bool canSend() const;
};

// The failure of a request, with the sentence the user reads.
struct QuorvaAPIError {
    enum class Kind { server, offline };
    Kind kind = Kind::offline;
    int status = 0;
    std::string message;

    static QuorvaAPIError offline() { return {}; }
    static QuorvaAPIError server(int status, std::string message) { return {Kind::server, status, std::move(message)}; }
    std::string description() const;
    friend bool operator==(const QuorvaAPIError&, const QuorvaAPIError&) = default;
};

// Lower-case hexadecimal, two digits per byte.
std::string hexString(const unsigned char* bytes, std::size_t count);
// HMAC-SHA256 of "<timestamp>.<body>" keyed with the bytes of the key text
// itself (64 bytes), as 64 hexadecimal digits.
std::string requestSignature(const std::string& signingKey, const std::string& timestamp, const std::string& body);

struct SignedRequest {
    std::string url;
    std::string timestamp;
    std::string signature;
    std::string body;
    // "Content-Type", "X-Quorva-Timestamp", "X-Quorva-Signature", in this order.
    std::vector<std::string> headers() const;
};

// The request for `path` under the base address at `nowSeconds` (the
// fraction is cut off).
SignedRequest makeSignedRequest(const MakerServiceSettings& settings, const std::string& path, std::string body,
                                double nowSeconds);

// The error a refusal with this status and body means: the body's "error"
// text when it is a JSON object holding one (a non-empty one), else the
// fallback sentence naming the status and the support address.
QuorvaAPIError errorFromResponse(long status, const std::string& body, const std::string& supportAddress);

// Blocking (never on the interface thread): posts the request with libcurl
// (20-second time-out) and answers the response body for a 2xx status, else
// the error.
std::variant<std::string, QuorvaAPIError> sendSignedRequest(const SignedRequest& request,
                                                            const MakerServiceSettings& settings);

// "2.1 (57)": the application's version and build.
std::string appVersionText(const std::string& version, const std::optional<std::string>& build);
// The running system: its name and the kernel's major.minor.patch, e.g.
// "Debian GNU/Linux 12 (bookworm), kernel 6.1.0".
std::string systemVersionText();

} // namespace quorva
