// Signing and sending requests to the maker's service, and the issue
// report's form and body, against a server on 127.0.0.1.

#include "LocalServer.h"

#include "setup/IssueReport.h"
#include "setup/MakerService.h"

#include "model/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace quorva::test {
namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kBody = R"({"name":"Ann","email":"ann@example.com","description":"It crashed on save"})";

TEST(Signing, KnownKeyBodyAndTimestampGiveKnownSignature)
{
    // HMAC-SHA256 keyed with the 64 bytes of the key text.
    EXPECT_EQ(requestSignature(kKey, "1700000000", kBody),
              "2efd6b8c8aa091c7cedf517e52eea09c127869cca855691cd87ac219ff669f01");
    // Keying with the 32 bytes the digits spell gives another value, never used.
    EXPECT_NE(requestSignature(kKey, "1700000000", kBody),
              "394fe376140d2ba9a5254bd1569f13304658bb3a54868440e89ad35d8d1463f2");
    const unsigned char bytes[] = {0x05, 0x00, 0xab, 0xff};
    EXPECT_EQ(hexString(bytes, 4), "0500abff");
}

TEST(Signing, RequestCarriesTimestampAndSignatureOverTheSentBody)
{
    MakerServiceSettings s;
    s.baseURL = "https://service.example/api";
    s.signingKey = kKey;
    const auto request = makeSignedRequest(s, "v1/reports", kBody, 1700000000.97);
    EXPECT_EQ(request.url, "https://service.example/api/v1/reports");
    EXPECT_EQ(request.timestamp, "1700000000");
    EXPECT_EQ(request.signature, requestSignature(kKey, request.timestamp, request.body));
    EXPECT_EQ(request.headers(), (std::vector<std::string>{"Content-Type: application/json",
                                                           "X-Quorva-Timestamp: 1700000000",
                                                           "X-Quorva-Signature: " + request.signature}));
}

TEST(ServiceSettings, NoKeyNoSendingAndHttpsOnly)
{
    auto defaults = UserDefaults::inMemory();
    auto s = MakerServiceSettings::load(defaults);
    EXPECT_FALSE(s.canSend()); // the build ships no key
    EXPECT_EQ(s.supportAddress, MakerServiceSettings::kDefaultSupportAddress);
    defaults.setString(settings::serviceBaseURL, "https://service.example/");
    defaults.setString(settings::serviceSigningKey, kKey);
    s = MakerServiceSettings::load(defaults);
    EXPECT_TRUE(s.canSend());
    struct Case {
        std::string key;
        bool valid;
    };
    for (const auto& c : {Case{kKey, true}, Case{kKey.substr(1), false}, Case{kKey + "0", false},
                          Case{std::string(64, 'A'), false}, Case{std::string(63, 'a') + "g", false}})
        EXPECT_EQ(MakerServiceSettings::isValidSigningKey(c.key), c.valid) << c.key;
    EXPECT_FALSE(s.isAcceptableAddress("http://service.example/"));
    EXPECT_FALSE(s.isAcceptableAddress("http://127.0.0.1:80/"));
    s.allowLoopbackHttpForTests = true;
    EXPECT_TRUE(s.isAcceptableAddress("http://127.0.0.1:80/"));
    EXPECT_FALSE(s.isAcceptableAddress("http://127.0.0.10/"));
    EXPECT_FALSE(s.isAcceptableAddress("file:///etc/passwd"));
}

TEST(ServiceAnswers, RefusalsTable)
{
    const std::string support = "help@example.com";
    struct Case {
        const char* name;
        long status;
        std::string body;
        std::string message;
    };
    const std::string fallback500 = "Something went wrong (500). Please try again, or email help@example.com.";
    const Case cases[] = {
        {"ServerText", 400, R"({"error":"Too many reports"})", "Too many reports"},
        {"NotJson", 500, "<html>oops</html>", fallback500},
        {"NullError", 500, R"({"error":null})", fallback500},
        {"MissingError", 500, R"({"other":1})", fallback500},
        // An empty text would leave the user with nothing to read.
        {"EmptyErrorGetsFallback", 500, R"({"error":""})", fallback500},
        {"Status199", 199, "", "Something went wrong (199). Please try again, or email help@example.com."},
    };
    for (const auto& c : cases) {
        const auto error = errorFromResponse(c.status, c.body, support);
        EXPECT_EQ(error, QuorvaAPIError::server(int(c.status), c.message)) << c.name;
        EXPECT_EQ(error.description(), c.message) << c.name;
    }
    EXPECT_EQ(QuorvaAPIError::offline().description(),
              "Couldn’t reach Quorva. Check your internet connection and try again.");
}

MakerServiceSettings loopback(const LocalServer& server)
{
    MakerServiceSettings s;
    s.baseURL = server.url();
    s.signingKey = kKey;
    s.supportAddress = "help@example.com";
    s.allowLoopbackHttpForTests = true;
    return s;
}

TEST(ServiceTransfer, ReportReachesTheLocalServerSigned)
{
    LocalServer server(204, "");
    const auto settings = loopback(server);
    IssueReportForm form;
    form.name = "  Ann  ";
    form.email = " ann@example.com ";
    form.details = "Saving a guide freezes the window.\n";
    const auto report = form.report("1.2 (34)", "Debian GNU/Linux 12 (bookworm), kernel 6.1.0");
    const auto request = makeSignedRequest(settings, "v1/reports", report.encode(), 1700000123.5);
    const auto answer = sendSignedRequest(request, settings);
    ASSERT_TRUE(std::holds_alternative<std::string>(answer));
    ASSERT_TRUE(server.received);
    EXPECT_EQ(server.request.method, "POST");
    EXPECT_EQ(server.request.path, "/v1/reports");
    EXPECT_EQ(server.request.headers["content-type"], "application/json");
    EXPECT_EQ(server.request.headers["x-quorva-timestamp"], "1700000123");
    EXPECT_EQ(server.request.headers["x-quorva-signature"],
              requestSignature(kKey, "1700000123", server.request.body));
    const auto body = nlohmann::json::parse(server.request.body);
    EXPECT_EQ(body["name"], "Ann");
    EXPECT_EQ(body["email"], "ann@example.com");
    EXPECT_EQ(body["description"], "Saving a guide freezes the window.");
    EXPECT_EQ(body["appVersion"], "1.2 (34)");
    EXPECT_TRUE(body.contains("macosVersion"));
}

TEST(ServiceTransfer, ServerRefusalAndNoServer)
{
    {
        LocalServer server(422, R"({"error":"Please describe the issue."})");
        const auto settings = loopback(server);
        const auto answer = sendSignedRequest(makeSignedRequest(settings, "v1/reports", kBody, 1), settings);
        ASSERT_TRUE(std::holds_alternative<QuorvaAPIError>(answer));
        EXPECT_EQ(std::get<QuorvaAPIError>(answer), QuorvaAPIError::server(422, "Please describe the issue."));
    }
    int port = 0;
    {
        LocalServer closed(200, "");
        port = closed.port();
    }
    MakerServiceSettings s;
    s.baseURL = "http://127.0.0.1:" + std::to_string(port) + "/";
    s.signingKey = kKey;
    s.allowLoopbackHttpForTests = true;
    EXPECT_EQ(std::get<QuorvaAPIError>(sendSignedRequest(makeSignedRequest(s, "v1/reports", kBody, 1), s)),
              QuorvaAPIError::offline());
    // Plain http elsewhere is never sent.
    s.allowLoopbackHttpForTests = false;
    EXPECT_EQ(std::get<QuorvaAPIError>(sendSignedRequest(makeSignedRequest(s, "v1/reports", kBody, 1), s)),
              QuorvaAPIError::offline());
}

TEST(IssueForm, WhatEnablesSending)
{
    struct Case {
        const char* name;
        std::string nameField, email, details;
        bool canSend;
    };
    const std::string ten = "0123456789";
    const Case cases[] = {
        {"AllValid", "Ann", "ann@example.com", ten, true},
        {"NameOfSpaces", "   ", "ann@example.com", ten, false},
        {"OneLetterTopLevel", "Ann", "ann@example.c", ten, false},
        {"NineCharactersAfterTrim", "Ann", "ann@example.com", "  012345678  ", false},
        {"SpacesAroundAddress", "Ann", "  ann@example.com ", ten, true},
        {"TwoDotsAfterAt", "Ann", "ann@mail.example.com", ten, true},
        {"SpaceInside", "Ann", "ann smith@example.com", ten, false},
        {"TwoAts", "Ann", "ann@@example.com", ten, false},
        {"TenEmoji", "Ann", "ann@example.com", "👍👍👍👍👍👍👍👍👍👍", true},
        {"NothingBeforeAt", "Ann", "@example.com", ten, false},
        {"NothingBetweenAtAndDot", "Ann", "ann@.com", ten, false},
        {"NoDotAfterAt", "Ann", "ann.smith@example", ten, false},
        {"DigitInTopLevel", "Ann", "ann@example.c0m", ten, false},
        {"TabInside", "Ann", "ann@exa\tmple.com", ten, false},
        {"NonAsciiBeforeTopLevel", "Ann", "änn@exämple.com", ten, true},
        {"LongestAddress", "Ann", std::string(242, 'a') + "@example.com", ten, true},
        {"LongerThanAnAddress", "Ann", std::string(243, 'a') + "@example.com", ten, false},
    };
    for (const auto& c : cases) {
        IssueReportForm form;
        form.name = c.nameField;
        form.email = c.email;
        form.details = c.details;
        EXPECT_EQ(form.canSend(), c.canSend) << c.name;
        EXPECT_EQ(form.sendTooltip() == "Send report (Ctrl+Return)", c.canSend) << c.name;
        form.isSending = true;
        EXPECT_FALSE(form.canSend()) << c.name;
    }
}

// A long paste without spaces is answered in one pass: a backtracking match
// ran out of stack on it and ended the application.
TEST(IssueForm, AHugePastedAddressIsRefusedWithoutExhaustingTheStack)
{
    for (const std::string& pasted : {std::string(30000, 'a'), "a@" + std::string(30000, 'b') + ".com",
                                      std::string(200000, 'x') + "@example.com"}) {
        IssueReportForm form;
        form.name = "Ann";
        form.email = pasted;
        form.details = "0123456789";
        EXPECT_FALSE(form.isValidEmail());
        EXPECT_FALSE(form.canSend());
    }
}

TEST(MakerLinks, OnlyAPlainSupportAddressBecomesAMailLink)
{
    struct Case {
        const char* name;
        std::string address;
        bool plain;
    };
    const Case cases[] = {
        {"Plain", "help@example.com", true},
        {"PlusAndDots", "first.last+guides@mail.example.org", true},
        {"AttachmentAfterDomain", "help@example.com?attach=/home/ann/.ssh/id_rsa", false},
        {"AttachmentInLocalPart", "help?attach=/etc/passwd@example.com", false},
        {"SecondRecipient", "help@example.com,other@example.net", false},
        {"Bracketed", "<help@example.com>", false},
        {"SpaceAround", " help@example.com", false},
        {"Encoded", "help%40example.com@example.com", false},
        {"NoAddress", "helpdesk", false},
    };
    for (const auto& c : cases) {
        MakerLinks links;
        links.supportAddress = c.address;
        EXPECT_EQ(isPlainEmailAddress(c.address), c.plain) << c.name;
        if (c.plain)
            EXPECT_EQ(links.supportMailto(), "mailto:" + c.address) << c.name;
        else
            EXPECT_FALSE(links.supportMailto()) << c.name;
    }
}

TEST(IssueForm, DetailsLimitAndBodyKeys)
{
    IssueReportForm form;
    form.details = std::string(1500, 'x');
    EXPECT_TRUE(form.limitDetails());
    EXPECT_EQ(form.details.size(), 1000u);
    EXPECT_FALSE(form.limitDetails());
    form.name = "Ann";
    form.email = "ann@example.com";
    form.includeVersions = false;
    auto body = nlohmann::json::parse(form.report("1", "2").encode());
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"description", "email", "name"}));
    form.includeVersions = true;
    body = nlohmann::json::parse(form.report("1", "2").encode());
    EXPECT_EQ(body.size(), 5u);
    EXPECT_EQ(body["macosVersion"], "2");
}

TEST(VersionTexts, AppVersion)
{
    EXPECT_EQ(appVersionText("2.1", std::string("57")), "2.1 (57)");
    EXPECT_EQ(appVersionText("", std::string("57")), "unknown (57)");
    EXPECT_EQ(appVersionText("", std::nullopt), "unknown");
    const std::string system = systemVersionText();
    EXPECT_NE(system.find(", kernel "), std::string::npos);
}

} // namespace
} // namespace quorva::test
