// Google sign-in, session and request sender against the fake Google server.

#include "FakeGoogle.h"

#include "publish/GoogleAuthorizer.h"
#include "publish/GoogleOAuthClient.h"
#include "publish/GoogleSession.h"
#include "publish/LoopbackRedirectServer.h"

#include <gtest/gtest.h>

#include <future>

namespace quorva::test {
namespace {

struct GoogleFixture : ::testing::Test {
    FakeGoogle google;
    std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
    std::shared_ptr<TestBrowser> browser = std::make_shared<TestBrowser>();
    std::shared_ptr<CurlHttpTransport> transport = std::make_shared<CurlHttpTransport>(true);
    std::mutex sleepMutex;
    std::vector<double> sleeps;
    std::vector<std::string> saveFailures;

    GoogleAuthorizer::Services services()
    {
        GoogleAuthorizer::Services s;
        s.config = GoogleOAuthConfig{"client-123", std::string("secret-456")};
        s.endpoints = google.endpoints();
        s.keychain = keyring;
        s.transport = transport;
        s.browser = browser;
        s.sleeper = [this](double seconds) {
            std::lock_guard lock(sleepMutex);
            sleeps.push_back(seconds);
        };
        s.signInTimeoutSeconds = 10;
        s.onCredentialSaveFailure = [this](const std::string& m) { saveFailures.push_back(m); };
        return s;
    }

    // The browser answers with the state it was given and a code.
    void browserSignsIn()
    {
        browser->answer = [](const std::map<std::string, std::string>& q) {
            return "/?state=" + q.at("state") + "&code=good-code&scope=x";
        };
    }

    GoogleCredential storedCredential()
    {
        return GoogleCredential::decode(keyring->items.at("drive"));
    }

    std::shared_ptr<GoogleSession> sessionWith(std::string access, std::chrono::seconds left)
    {
        GoogleCredential credential;
        credential.refreshToken = "rt-1";
        credential.accessToken = std::move(access);
        credential.accessTokenExpiry = std::chrono::system_clock::now() + left;
        credential.scopes = {kDriveScope};
        google.acceptRefreshToken("rt-1");
        keyring->items["drive"] = credential.encode();
        auto oauth = std::make_shared<GoogleOAuthClient>(*services().config, google.endpoints(), transport);
        auto session = std::make_shared<GoogleSession>(GoogleAccess::drive, credential, oauth,
                                                       GoogleCredentialStore(keyring));
        session->onSaveFailure = [this](const std::string& m) { saveFailures.push_back(m); };
        return session;
    }

    GoogleAPI api(std::shared_ptr<GoogleSession> session)
    {
        return GoogleAPI(std::move(session), transport, services().sleeper);
    }

    HttpRequest aboutRequest() const
    {
        HttpRequest r;
        r.url = google.base() + "/drive/v3/about";
        return r;
    }
};

TEST_F(GoogleFixture, SignInEndToEndThroughTheLoopbackReceiverStoresTheCredential)
{
    browserSignsIn();
    auto s = services();
    int broughtToFront = 0;
    s.onBackFromBrowser = [&] { ++broughtToFront; };
    GoogleAuthorizer authorizer(s);
    const auto account = authorizer.connect(IntegrationProvider::googleDrive, std::make_shared<CancelFlag>());
    EXPECT_EQ(account, "ada@example.com");
    EXPECT_EQ(broughtToFront, 1);

    // The authorization address carries exactly the nine parameters, in order.
    ASSERT_EQ(browser->opened.size(), 1u);
    const auto items = parseQuery(browser->opened[0]);
    std::vector<std::string> names;
    for (auto& [name, value] : *items)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                               "code_challenge_method", "state", "access_type", "prompt"}));
    EXPECT_NE(browser->opened[0].find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos);
    EXPECT_NE(browser->opened[0].find("prompt=select_account%20consent"), std::string::npos);

    // The code exchange sent the verifier whose digest was the challenge.
    const auto exchange = google.requestsTo("POST", "/token");
    ASSERT_EQ(exchange.size(), 1u);
    const auto form = parseQuery("?" + exchange[0].body);
    std::map<std::string, std::string> fields;
    for (auto& [k, v] : *form)
        fields.emplace(k, v.value_or(""));
    std::map<std::string, std::string> auth;
    for (auto& [k, v] : *items)
        auth.emplace(k, v.value_or(""));
    EXPECT_EQ(codeChallenge(fields["code_verifier"]), auth["code_challenge"]);
    EXPECT_EQ(fields["code_verifier"].size(), 64u);
    EXPECT_EQ(auth["state"].size(), 32u);
    EXPECT_EQ(exchange[0].body.substr(0, 20), "client_id=client-123");
    EXPECT_NE(exchange[0].body.rfind("&client_secret=secret-456"), std::string::npos);

    const auto stored = storedCredential();
    EXPECT_EQ(stored.refreshToken, "rt-1");
    EXPECT_EQ(stored.email, "ada@example.com");
    EXPECT_EQ(stored.displayName, "Ada");
    EXPECT_TRUE(authorizer.hasSession());
}

TEST_F(GoogleFixture, RedirectFailuresBecomeTheSentenceTheUserReads)
{
    struct Case {
        std::string name;
        std::function<std::string(const std::map<std::string, std::string>&)> answer;
        GoogleAuthError::Kind kind;
    };
    const std::vector<Case> cases{
        {"wrong state", [](auto&) { return std::string("/?state=other&code=good-code"); },
         GoogleAuthError::Kind::stateMismatch},
        {"error without state", [](auto&) { return std::string("/?error=access_denied"); },
         GoogleAuthError::Kind::stateMismatch},
        {"access denied", [](auto& q) { return "/?state=" + q.at("state") + "&error=access_denied"; },
         GoogleAuthError::Kind::cancelledByUser},
        {"other error", [](auto& q) { return "/?state=" + q.at("state") + "&error=server_error"; },
         GoogleAuthError::Kind::server},
        {"empty code", [](auto& q) { return "/?state=" + q.at("state") + "&code="; }, GoogleAuthError::Kind::server},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser->answer = c.answer;
        GoogleAuthorizer authorizer(services());
        try {
            authorizer.connect(IntegrationProvider::googleDrive, std::make_shared<CancelFlag>());
            ADD_FAILURE() << "sign-in succeeded";
        } catch (const GoogleAuthError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
        }
        EXPECT_TRUE(keyring->items.empty());
    }
}

TEST_F(GoogleFixture, ScopeNotGrantedRevokesTheNewRefreshToken)
{
    browserSignsIn();
    google.grantDriveScope = false;
    GoogleAuthorizer authorizer(services());
    EXPECT_THROW(authorizer.connect(IntegrationProvider::googleDrive, std::make_shared<CancelFlag>()), GoogleAuthError);
    const auto revokes = google.requestsTo("POST", "/revoke");
    ASSERT_EQ(revokes.size(), 1u);
    EXPECT_EQ(revokes[0].body, "token=rt-1");
}

TEST_F(GoogleFixture, AccountRequestFailureAfterSignInDeletesAndRevokes)
{
    browserSignsIn();
    google.fail({"GET", "/drive/v3/about", {403, {}, R"({"error":{"message":"No access"}})"}, 1});
    GoogleAuthorizer authorizer(services());
    try {
        authorizer.connect(IntegrationProvider::googleDrive, std::make_shared<CancelFlag>());
        ADD_FAILURE();
    } catch (const GoogleAPIError& error) {
        EXPECT_EQ(error.status(), 403);
        EXPECT_STREQ(error.what(), "No access");
    }
    EXPECT_TRUE(keyring->items.empty());
    EXPECT_EQ(google.requestsTo("POST", "/revoke").size(), 1u);
    EXPECT_FALSE(authorizer.hasSession());
}

// A sign-in cancelled while its account request was still running, then a
// newer sign-in that succeeded meanwhile: when the old request finally
// answers, the old sign-in stores nothing, deletes nothing, and abandoning it
// leaves the newer credential and session alone.
TEST_F(GoogleFixture, ACancelledSignInAnsweredLateNeverTouchesANewerOne)
{
    browserSignsIn();
    std::promise<void> firstArrived, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> accountRequests = 0;
    google.beforeAbout = [&] {
        if (accountRequests++ == 0) {
            firstArrived.set_value();
            released.wait();
        }
    };
    GoogleAuthorizer authorizer(services());
    auto stale = std::make_shared<CancelFlag>();
    auto first = std::async(std::launch::async, [&] { return authorizer.connect(IntegrationProvider::googleDrive, stale); });
    ASSERT_EQ(firstArrived.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    stale->cancel();
    auto newer = std::make_shared<CancelFlag>();
    EXPECT_EQ(authorizer.connect(IntegrationProvider::googleDrive, newer), "ada@example.com");
    const std::string newerCredential = keyring->items.at("drive");
    const int writes = keyring->writes;
    release.set_value();
    ASSERT_EQ(first.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_THROW(first.get(), OperationCancelled);
    ASSERT_TRUE(keyring->items.count("drive")) << "the newer sign-in's credential was deleted";
    EXPECT_EQ(keyring->items.at("drive"), newerCredential) << "the old sign-in wrote over the newer one";
    EXPECT_EQ(keyring->writes, writes);
    // The store abandons the cancelled sign-in: the newer one stays in use.
    authorizer.abandon(IntegrationProvider::googleDrive, stale);
    EXPECT_EQ(keyring->items.at("drive"), newerCredential);
    EXPECT_TRUE(authorizer.hasSession());
    EXPECT_EQ(authorizer.driveSession()->credential().refreshToken, GoogleCredential::decode(newerCredential).refreshToken);
    // Abandoning the newer sign-in itself does forget it.
    authorizer.abandon(IntegrationProvider::googleDrive, newer);
    EXPECT_FALSE(keyring->items.count("drive"));
    EXPECT_FALSE(authorizer.hasSession());
}

// The sign-in wait has its own time-out and honours Cancel (the receiver has none).
TEST_F(GoogleFixture, SignInWaitTimesOutAndCancels)
{
    browser->answer = [](auto&) { return std::string(); }; // the user never comes back
    auto s = services();
    s.signInTimeoutSeconds = 0.3;
    GoogleAuthorizer authorizer(s);
    try {
        authorizer.connect(IntegrationProvider::googleDrive, std::make_shared<CancelFlag>());
        ADD_FAILURE();
    } catch (const GoogleAuthError& error) {
        EXPECT_EQ(error.kind(), GoogleAuthError::Kind::timedOut);
    }

    s.signInTimeoutSeconds = 30;
    GoogleAuthorizer patient(s);
    auto cancel = std::make_shared<CancelFlag>();
    auto waiting = std::async(std::launch::async, [&] { patient.connect(IntegrationProvider::googleDrive, cancel); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel->cancel();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_THROW(waiting.get(), OperationCancelled);
}

// No weaker random source stands in when the secure one fails.
TEST_F(GoogleFixture, SecureRandomFailureFailsSignIn)
{
    browserSignsIn();
    auto saved = GoogleOAuthClient::randomSource();
    GoogleOAuthClient::randomSource() = [](unsigned char*, std::size_t) { return false; };
    GoogleAuthorizer authorizer(services());
    try {
        authorizer.connect(IntegrationProvider::googleDrive, std::make_shared<CancelFlag>());
        ADD_FAILURE();
    } catch (const GoogleAuthError& error) {
        EXPECT_EQ(error.kind(), GoogleAuthError::Kind::randomUnavailable);
    }
    GoogleOAuthClient::randomSource() = saved;
    EXPECT_TRUE(browser->opened.empty());
}

TEST_F(GoogleFixture, WithoutClientConfigurationNothingOpensAndNoSessionIsMade)
{
    auto s = services();
    s.config.reset();
    keyring->items["drive"] = GoogleCredential{"rt", "at", {}, {}, {}, {}}.encode();
    GoogleAuthorizer authorizer(s);
    EXPECT_THROW(authorizer.connect(IntegrationProvider::googleDrive, std::make_shared<CancelFlag>()), GoogleAuthError);
    EXPECT_TRUE(browser->opened.empty());
    EXPECT_EQ(authorizer.driveSession(), nullptr);
    EXPECT_EQ(authorizer.unavailableReason(), "Google sign-in isn’t set up in this build of Quorva.");
}

TEST_F(GoogleFixture, TokenIsRenewedOnlyWhenAMinuteOrLessIsLeft)
{
    google.acceptAccessToken("fresh");
    auto fresh = sessionWith("fresh", std::chrono::seconds(61));
    EXPECT_EQ(fresh->validAccessToken(), "fresh");
    EXPECT_EQ(fresh->refreshCount(), 0);

    auto expiring = sessionWith("old", std::chrono::seconds(60));
    EXPECT_NE(expiring->validAccessToken(), "old");
    EXPECT_EQ(expiring->refreshCount(), 1);

    auto empty = sessionWith("", std::chrono::hours(5));
    EXPECT_FALSE(empty->validAccessToken().empty());
    EXPECT_EQ(empty->refreshCount(), 1);
}

TEST_F(GoogleFixture, ConcurrentCallersShareOneRefreshAndARotatedTokenIsKept)
{
    google.rotateRefreshTokens = true;
    google.tokenDelayMs = 200;
    auto session = sessionWith("old", std::chrono::seconds(0));
    const int writesBefore = keyring->writes;
    auto a = std::async(std::launch::async, [&] { return session->validAccessToken(); });
    auto b = std::async(std::launch::async, [&] { return session->validAccessToken(); });
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(google.requestsTo("POST", "/token").size(), 1u);
    EXPECT_EQ(keyring->writes, writesBefore + 1);
    EXPECT_EQ(storedCredential().refreshToken.rfind("rt-rotated-", 0), 0u);
}

TEST_F(GoogleFixture, A401RenewsOnceThenTheRequestSucceeds)
{
    google.acceptAccessToken("stale-but-unexpired");
    auto session = sessionWith("stale-but-unexpired", std::chrono::hours(1));
    google.expireAccessTokens();
    const auto reply = api(session).send(aboutRequest());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(session->refreshCount(), 1);
    EXPECT_EQ(storedCredential().accessToken, session->credential().accessToken);
    const auto abouts = google.requestsTo("GET", "/drive/v3/about");
    ASSERT_EQ(abouts.size(), 2u);
    EXPECT_EQ(abouts[1].headers.at("authorization"), "Bearer " + session->credential().accessToken);
}

TEST_F(GoogleFixture, TwoAnswers401AskForANewSignInButKeepTheCredential)
{
    google.acceptAccessToken("t");
    auto session = sessionWith("t", std::chrono::hours(1));
    google.fail({"GET", "/drive/v3/about", {401, {}, ""}, 2});
    try {
        api(session).send(aboutRequest());
        ADD_FAILURE();
    } catch (const GoogleAuthError& error) {
        EXPECT_EQ(error.kind(), GoogleAuthError::Kind::reauthorizationRequired);
    }
    EXPECT_TRUE(keyring->items.count("drive"));
}

TEST_F(GoogleFixture, ServerErrorsAndRateLimitsBackOffThenFail)
{
    google.acceptAccessToken("t");
    auto session = sessionWith("t", std::chrono::hours(1));
    google.fail({"GET", "/drive/v3/about", {503, {}, R"({"error":{"message":"Backend Error"}})"}, 4});
    try {
        api(session).send(aboutRequest());
        ADD_FAILURE();
    } catch (const GoogleAPIError& error) {
        EXPECT_EQ(error.status(), 503);
        EXPECT_STREQ(error.what(), "Backend Error");
    }
    EXPECT_EQ(sleeps, (std::vector<double>{0.8, 1.6, 2.4}));

    sleeps.clear();
    google.fail({"GET", "/drive/v3/about", {429, {{"Retry-After", "3"}}, ""}, 1});
    EXPECT_EQ(api(session).send(aboutRequest()).status, 200);
    EXPECT_EQ(sleeps, (std::vector<double>{3}));

    sleeps.clear();
    google.fail({"GET", "/drive/v3/about", {501, {}, "<html>"}, 1});
    try {
        api(session).send(aboutRequest());
        ADD_FAILURE();
    } catch (const GoogleAPIError& error) {
        EXPECT_EQ(error.status(), 501);
        EXPECT_STREQ(error.what(), "Google returned an error (501).");
    }
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(GoogleFixture, NetworkFailuresAreRetriedThreeTimes)
{
    google.acceptAccessToken("t");
    auto session = sessionWith("t", std::chrono::hours(1));
    HttpRequest nowhere;
    nowhere.url = "http://127.0.0.1:1/drive/v3/about"; // nothing listens: cannot connect
    EXPECT_THROW(api(session).send(nowhere), TransportError);
    EXPECT_EQ(sleeps, (std::vector<double>{0.4, 0.8, 1.2}));
}

TEST_F(GoogleFixture, RefusedRefreshDeletesTheCredentialAndFailsEveryWaiter)
{
    auto session = sessionWith("old", std::chrono::seconds(0));
    google.rejectAllRefreshTokens();
    try {
        session->validAccessToken();
        ADD_FAILURE();
    } catch (const GoogleAuthError& error) {
        EXPECT_EQ(error.kind(), GoogleAuthError::Kind::reauthorizationRequired);
    }
    EXPECT_FALSE(keyring->items.count("drive"));
}

// A renewed credential the keyring refuses is reported and saved again at
// the next use, so a rotated refresh token survives to the next launch.
TEST_F(GoogleFixture, UnsavedRenewalIsReportedAndSavedLater)
{
    google.rotateRefreshTokens = true;
    auto session = sessionWith("old", std::chrono::seconds(0));
    keyring->refuseWrites = true;
    const auto token = session->validAccessToken();
    EXPECT_EQ(saveFailures.size(), 1u);
    ASSERT_TRUE(session->unsavedCredentialProblem());
    EXPECT_EQ(storedCredential().refreshToken, "rt-1");

    keyring->refuseWrites = false;
    EXPECT_EQ(session->validAccessToken(), token);
    EXPECT_FALSE(session->unsavedCredentialProblem());
    EXPECT_EQ(storedCredential().refreshToken, session->credential().refreshToken);
    EXPECT_NE(storedCredential().refreshToken, "rt-1");
}

TEST_F(GoogleFixture, SignOutDeletesAndRevokesOnlyWhenAsked)
{
    auto session = sessionWith("t", std::chrono::hours(1));
    session->signOut(false);
    EXPECT_FALSE(keyring->items.count("drive"));
    EXPECT_TRUE(google.requestsTo("POST", "/revoke").empty());
    session->signOut(true);
    EXPECT_EQ(google.requestsTo("POST", "/revoke").size(), 1u);
}

TEST(OAuthHelpers, EncodingChallengeAndScopes)
{
    EXPECT_EQ(formEncoded({{"a b", "x+y/z:"}, {"c", "é"}}), "a%20b=x%2By%2Fz%3A&c=%C3%A9");
    EXPECT_EQ(formEncoded({}), "");
    // SHA-256 as unpadded base64url (value from an independent implementation).
    EXPECT_EQ(codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r7wW1gFWFOEjXk"), "bwWFMyPfdG9qreDhH2lmftFx_dFeLDalzcT1gb_j68g");
    const auto verifier = randomURLSafeString(48);
    EXPECT_EQ(verifier.size(), 64u);
    EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(scopeSet("a  b a"), (std::set<std::string>{"a", "b"}));
}

TEST(OAuthConfig, ClientFromBuildSettingsOrEnvironment)
{
    ::unsetenv("QUORVA_GOOGLE_CLIENT_ID");
    EXPECT_FALSE(GoogleOAuthConfig::load("", ""));
    auto config = GoogleOAuthConfig::load(" id ", "  ");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->clientID, " id ");
    EXPECT_FALSE(config->clientSecret);
    ::setenv("QUORVA_GOOGLE_CLIENT_ID", "env-id", 1);
    ::setenv("QUORVA_GOOGLE_CLIENT_SECRET", "\tshh ", 1);
    config = GoogleOAuthConfig::load("built", "");
    ::unsetenv("QUORVA_GOOGLE_CLIENT_ID");
    ::unsetenv("QUORVA_GOOGLE_CLIENT_SECRET");
    EXPECT_EQ(config->clientID, "env-id");
    EXPECT_EQ(config->clientSecret, "shh");
}

TEST(GoogleCredentialForm, ReferenceDateAndOptionalFields)
{
    const auto c = GoogleCredential::decode(R"({"refreshToken":"r","accessToken":"a","accessTokenExpiry":0.5,"scopes":["s"]})");
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(c.accessTokenExpiry.time_since_epoch()).count(),
              978307200500);
    EXPECT_FALSE(c.email);
    EXPECT_EQ(GoogleCredential::decode(c.encode()), c);
    EXPECT_THROW(GoogleCredential::decode(R"({"refreshToken":"r","accessToken":"a","accessTokenExpiry":0})"),
                 std::runtime_error);
    // Nested without end (parsing it would recurse once per level): refused as unreadable.
    EXPECT_THROW(GoogleCredential::decode(R"({"refreshToken":"r","accessToken":"a","accessTokenExpiry":0.5,"scopes":["s"],"x":)"
                                          + std::string(200'000, '[') + std::string(200'000, ']') + "}"),
                 std::runtime_error);
}

// A locked keyring is an error the user reads, never "signed out".
TEST(GoogleCredentialForm, LockedKeyringIsAnErrorNotNoCredential)
{
    auto keyring = std::make_shared<MemorySecretStore>();
    keyring->locked = true;
    GoogleCredentialStore store(keyring);
    try {
        store.load();
        ADD_FAILURE();
    } catch (const KeychainError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Quorva couldn’t use the keyring (", 0), 0u);
    }
    keyring->locked = false;
    keyring->items["drive"] = "not json";
    EXPECT_FALSE(store.load());
}

} // namespace
} // namespace quorva::test
