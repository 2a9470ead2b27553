// The integrations store's connection state machine and its saved settings,
// and the loopback redirect receiver.

#include "FakeGoogle.h"

#include "model/UserDefaults.h"
#include "publish/IntegrationStore.h"
#include "publish/LoopbackRedirectServer.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace quorva::test {
namespace {

// An authorizer whose answers the test releases one at a time.
class ScriptedAuthorizer final : public IntegrationAuthorizer {
public:
    std::optional<std::string> connect(IntegrationProvider, const CancelFlagPtr&) override
    {
        ++connects;
        return connectFuture.get();
    }
    std::optional<StorageFolder> prepareStorage(IntegrationProvider, const std::optional<StorageFolder>&) override
    {
        std::shared_future<std::optional<StorageFolder>> answer;
        {
            std::lock_guard lock(mutex);
            answer = prepareAnswers.at(prepares++).get_future().share();
        }
        return answer.get();
    }
    void disconnect(IntegrationProvider, bool revoke) override
    {
        std::lock_guard lock(mutex);
        disconnects.push_back(revoke);
    }
    void abandon(IntegrationProvider, const CancelFlagPtr& signIn) override
    {
        std::lock_guard lock(mutex);
        abandoned.push_back(signIn);
    }
    bool credentialIsGone(IntegrationProvider) override
    {
        {
            std::lock_guard lock(mutex);
            keyringAskedOn.push_back(std::this_thread::get_id());
        }
        return gone;
    }

    std::promise<std::optional<std::string>> connectAnswer;
    std::shared_future<std::optional<std::string>> connectFuture = connectAnswer.get_future().share();
    int preparesStarted()
    {
        std::lock_guard lock(mutex);
        return prepares;
    }
    std::vector<std::promise<std::optional<StorageFolder>>> prepareAnswers = std::vector<std::promise<std::optional<StorageFolder>>>(4);
    std::atomic<int> connects = 0;
    int prepares = 0;
    std::mutex mutex;
    std::vector<bool> disconnects;
    std::vector<CancelFlagPtr> abandoned;
    std::atomic<bool> gone = false;
    std::vector<std::thread::id> keyringAskedOn;
};

StorageFolder folderNamed(const std::string& id)
{
    return StorageFolder{id, "Quorva", "https://drive.example.test/drive/folders/" + id, {{"guides", "g-" + id}}, false,
                         false, true};
}

struct StoreFixture : ::testing::Test {
    UserDefaults defaults = UserDefaults::inMemory();
    std::shared_ptr<ScriptedAuthorizer> authorizer = std::make_shared<ScriptedAuthorizer>();
    TestRunner runner;
    using K = IntegrationConnection::Kind;
    static constexpr auto drive = IntegrationProvider::googleDrive;

    void TearDown() override
    {
        // Release whatever still waits so the worker threads end.
        try {
            authorizer->connectAnswer.set_value(std::nullopt);
        } catch (...) {
        }
        for (auto& p : authorizer->prepareAnswers)
            try {
                p.set_value(std::nullopt);
            } catch (...) {
            }
        runner.joinAll();
    }
};

TEST_F(StoreFixture, SignInConnectsSavesAndRestores)
{
    {
        IntegrationStore store(authorizer, defaults, borrowed(runner));
        store.connect(drive);
        EXPECT_EQ(store.connection(drive).kind, K::authorizing);
        store.connect(drive); // ignored while authorizing
        authorizer->connectAnswer.set_value("ada@example.com");
        authorizer->prepareAnswers[0].set_value(folderNamed("f1"));
        ASSERT_TRUE(runner.runUntil([&] { return store.connection(drive).isConnected(); }));
        EXPECT_EQ(authorizer->connects, 1);
        EXPECT_EQ(store.connection(drive).text, "ada@example.com");
        EXPECT_EQ(store.storageFolder(drive), folderNamed("f1"));
        store.connect(IntegrationProvider::box); // only Google Drive connects
        EXPECT_EQ(store.connection(IntegrationProvider::box).kind, K::notConnected);
    }
    EXPECT_EQ(defaults.object("integrations.connected"), nlohmann::json({{"googleDrive", "ada@example.com"}}));
    IntegrationStore restored(authorizer, defaults, borrowed(runner));
    EXPECT_EQ(restored.connection(drive), IntegrationConnection::connected("ada@example.com"));
    EXPECT_EQ(restored.storageFolder(drive), folderNamed("f1"));
}

TEST_F(StoreFixture, RestoreRulesForSavedSettings)
{
    struct Case {
        std::string name;
        nlohmann::json connected;
        std::optional<std::string> folders;
        bool gone;
        IntegrationConnection expected;
        bool folderExpected;
    };
    const std::string goodFolders =
        nlohmann::json{{"googleDrive", folderNamed("f").toJson()}, {"other", folderNamed("o").toJson()}}.dump();
    auto noSubfolders = folderNamed("f").toJson();
    noSubfolders.erase("subfolders");
    const std::vector<Case> cases{
        {"empty account", {{"googleDrive", ""}}, goodFolders, false, IntegrationConnection::connected(std::nullopt), true},
        {"other provider", {{"oneDrive", "x"}}, std::nullopt, false, {}, false},
        {"a non-text value", {{"googleDrive", "a"}, {"box", 3}}, goodFolders, false, {}, false},
        {"credential gone", {{"googleDrive", "a"}}, goodFolders, true, {}, false},
        {"folder missing subfolders", {{"googleDrive", "a"}},
         nlohmann::json{{"googleDrive", noSubfolders}}.dump(), false, IntegrationConnection::connected("a"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = UserDefaults::inMemory();
        fresh.setObject("integrations.connected", c.connected);
        if (c.folders)
            fresh.setData("integrations.storageFolders", *c.folders);
        authorizer->gone = c.gone;
        IntegrationStore store(authorizer, fresh, borrowed(runner));
        // The keyring is asked on a worker; a gone credential is dropped
        // once its answer is back on this thread.
        if (c.gone) {
            EXPECT_TRUE(runner.runUntil([&] { return store.connection(drive) == c.expected; }, 60));
        }
        EXPECT_EQ(store.connection(drive), c.expected);
        EXPECT_EQ(store.storageFolder(drive).has_value(), c.folderExpected);
        if (c.gone) { // the dropped connection is written away
            EXPECT_EQ(fresh.object("integrations.connected"), nlohmann::json::object());
        }
    }
}

// The keyring probe at start-up used to run on the interface thread: it is
// asked on a worker, and the saved connection shows until the answer says
// the credential is gone.
TEST_F(StoreFixture, TheKeyringIsAskedOffTheInterfaceThread)
{
    auto fresh = UserDefaults::inMemory();
    fresh.setObject("integrations.connected", nlohmann::json{{"googleDrive", "a"}});
    authorizer->gone = true;
    IntegrationStore store(authorizer, fresh, borrowed(runner));
    EXPECT_EQ(store.connection(drive).kind, K::connected) << "shown as saved until the keyring answers";
    ASSERT_TRUE(runner.runUntil([&] { return store.connection(drive).kind != K::connected; }, 60));
    std::lock_guard lock(authorizer->mutex);
    ASSERT_EQ(authorizer->keyringAskedOn.size(), 1u);
    EXPECT_NE(authorizer->keyringAskedOn[0], std::this_thread::get_id());
}

TEST_F(StoreFixture, CancelLeavesSavedSettingsAndTheLateResultIsDropped)
{
    IntegrationStore store(authorizer, defaults, borrowed(runner));
    store.connect(drive);
    store.cancel(drive);
    EXPECT_EQ(store.connection(drive).kind, K::notConnected);
    authorizer->connectAnswer.set_value("ada@example.com");
    authorizer->prepareAnswers[0].set_value(folderNamed("late"));
    runner.runUntil([&] { return false; }, 0.5);
    EXPECT_EQ(store.connection(drive).kind, K::notConnected);
    EXPECT_FALSE(store.storageFolder(drive));
    EXPECT_FALSE(defaults.contains("integrations.connected"));
    runner.joinAll();
    runner.runUntil([&] { return false; }, 0.2);
    std::lock_guard lock(authorizer->mutex);
    // The late result is abandoned as this sign-in's own; a plain disconnect
    // would sign out whatever sign-in is current by then, a newer one too.
    EXPECT_TRUE(authorizer->disconnects.empty());
    ASSERT_EQ(authorizer->abandoned.size(), 1u);
    EXPECT_TRUE(authorizer->abandoned[0] && authorizer->abandoned[0]->isCancelled());
}

// A storage check that answers after a newer sign-in or a disconnect changes nothing.
TEST_F(StoreFixture, StaleStorageCheckCannotUndoANewerStateEver)
{
    defaults.setObject("integrations.connected", {{"googleDrive", "old@example.com"}});
    IntegrationStore store(authorizer, defaults, borrowed(runner));
    store.checkStorage(drive);
    store.checkStorage(drive); // one at a time
    EXPECT_EQ(store.storageChecks(), 1);
    store.disconnect(drive);
    // The old check now finds the sign-in expired.
    authorizer->prepareAnswers[0].set_exception(
        std::make_exception_ptr(GoogleAuthError(GoogleAuthError::Kind::reauthorizationRequired)));
    ASSERT_TRUE(runner.runUntil([&] { return store.checkingStorage().empty(); }));
    EXPECT_EQ(store.connection(drive).kind, K::notConnected); // not turned into "failed"

    // A new sign-in, then a check started before it answers "expired": the new sign-in stays.
    authorizer->connectAnswer.set_value("new@example.com");
    store.connect(drive);
    authorizer->prepareAnswers[1].set_value(folderNamed("new"));
    ASSERT_TRUE(runner.runUntil([&] { return store.connection(drive).isConnected(); }));
    store.checkStorage(drive);
    while (authorizer->preparesStarted() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    store.connect(drive); // the user signs in once more while the check runs
    authorizer->prepareAnswers[2].set_exception(
        std::make_exception_ptr(GoogleAuthError(GoogleAuthError::Kind::reauthorizationRequired)));
    ASSERT_TRUE(runner.runUntil([&] { return store.checkingStorage().empty(); }));
    EXPECT_EQ(store.connection(drive).kind, K::authorizing);
    std::lock_guard lock(authorizer->mutex);
    // Only the user's disconnect (with revoke) reached the authorizer; the stale check disconnected nothing.
    EXPECT_EQ(authorizer->disconnects, std::vector<bool>{true});
}

TEST_F(StoreFixture, CheckFindingAnExpiredSignInFailsTheConnection)
{
    defaults.setObject("integrations.connected", {{"googleDrive", "a@example.com"}});
    IntegrationStore store(authorizer, defaults, borrowed(runner));
    store.checkStorage(drive);
    authorizer->prepareAnswers[0].set_exception(
        std::make_exception_ptr(GoogleAuthError(GoogleAuthError::Kind::reauthorizationRequired)));
    ASSERT_TRUE(runner.runUntil([&] { return store.connection(drive).kind == K::failed; }));
    EXPECT_EQ(store.connection(drive).text, "Your Google sign-in has expired or was removed. Set up Google Drive again.");
    EXPECT_EQ(defaults.object("integrations.connected"), nlohmann::json::object());

    // Another failure keeps the connection and only sets the issue.
    defaults.setObject("integrations.connected", {{"googleDrive", "a@example.com"}});
    IntegrationStore second(authorizer, defaults, borrowed(runner));
    second.checkStorage(drive);
    authorizer->prepareAnswers[1].set_exception(std::make_exception_ptr(std::runtime_error("Offline")));
    ASSERT_TRUE(runner.runUntil([&] { return second.checkingStorage().empty(); }));
    EXPECT_TRUE(second.connection(drive).isConnected());
    EXPECT_EQ(second.storageIssue(drive), "Offline");
}

TEST_F(StoreFixture, WithoutSignInConfiguredConnectFailsWithTheReason)
{
    IntegrationStore store(nullptr, defaults, borrowed(runner));
    store.connect(drive);
    EXPECT_EQ(store.connection(drive), IntegrationConnection::failed("Google sign-in isn’t set up in this build of Quorva."));
}

struct ReceiverCase {
    std::string name;
    std::string request;
    std::string status; // "" when no answer is expected
};
void PrintTo(const ReceiverCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoopbackReceiver : public ::testing::TestWithParam<ReceiverCase> {};

std::string sendRaw(int port, const std::string& bytes)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(s, SHUT_WR);
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, std::size_t(n));
    ::close(s);
    return reply;
}

TEST_P(LoopbackReceiver, AnswersOnlyTheRedirect)
{
    LoopbackRedirectServer server;
    server.connectionDeadlineSeconds = 1;
    const std::string address = server.start();
    ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u);
    const int port = std::stoi(address.substr(17));
    const std::string reply = sendRaw(port, GetParam().request);
    if (GetParam().status.empty()) {
        EXPECT_EQ(reply, "");
    } else {
        EXPECT_EQ(reply.rfind("HTTP/1.1 " + GetParam().status + "\r\n", 0), 0u) << reply;
    }
    if (GetParam().status == "404 Not Found") {
        EXPECT_NE(reply.find("Content-Length: 0\r\n"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, LoopbackReceiver,
    ::testing::Values(ReceiverCase{"Favicon", "GET /favicon.ico HTTP/1.1\r\n\r\n", "404 Not Found"},
                      ReceiverCase{"NoQuery", "GET / HTTP/1.1\r\n\r\n", "404 Not Found"},
                      ReceiverCase{"NeitherCodeNorError", "GET /?state=s HTTP/1.1\r\n\r\n", "404 Not Found"},
                      ReceiverCase{"OtherPathWithCode", "GET /x?code=c HTTP/1.1\r\n\r\n", "404 Not Found"},
                      ReceiverCase{"PostWithCode", "POST /?code=c HTTP/1.1\r\n\r\n", "404 Not Found"},
                      ReceiverCase{"Success", "GET /?state=s&code=c HTTP/1.1\r\n\r\n", "200 OK"},
                      ReceiverCase{"ManySpaces", "GET    /?code=c   HTTP/1.1\r\n\r\n", "200 OK"},
                      ReceiverCase{"EmptyPathWithCode", "GET ?code=c HTTP/1.1\r\n\r\n", "200 OK"},
                      ReceiverCase{"NoLineEnd", "GET /?code=c HTTP/1.1", ""},
                      ReceiverCase{"NotUtf8", "GET /?code=\xff HTTP/1.1\r\n\r\n", ""}),
    [](const auto& info) { return info.param.name; });

TEST(LoopbackRedirect, SuccessPageCountsBytesAndTheWaitReturnsTheQuery)
{
    LoopbackRedirectServer server;
    const std::string address = server.start();
    const int port = std::stoi(address.substr(17));
    const std::string reply = TestBrowser::redirectTo(port, "/?state=s&code=c%2F1&scope=a%20b");
    const std::string page = LoopbackRedirectServer::page(true);
    EXPECT_NE(reply.find("Content-Length: " + std::to_string(page.size()) + "\r\n"), std::string::npos);
    EXPECT_EQ(reply.substr(reply.size() - page.size()), page);
    const auto items = server.waitForRedirect(nullptr, 5);
    EXPECT_EQ(items, (QueryItems{{"state", "s"}, {"code", "c/1"}, {"scope", "a b"}}));
    EXPECT_EQ(server.waitForRedirect(nullptr, 5), items); // kept for a second wait
    // A later request finds nobody listening.
    EXPECT_EQ(TestBrowser::redirectTo(port, "/?code=again", false), "");
}

TEST(LoopbackRedirect, ErrorGetsTheFailurePageAndStopEndsTheWait)
{
    LoopbackRedirectServer server;
    const int port = std::stoi(server.start().substr(17));
    const std::string reply = TestBrowser::redirectTo(port, "/?state=s&code=c&error=access_denied");
    EXPECT_NE(reply.find("Sign-in didn’t finish"), std::string::npos);

    LoopbackRedirectServer stopped;
    stopped.start();
    auto waiting = std::async(std::launch::async, [&] { return stopped.waitForRedirect(nullptr, 30); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stopped.stop();
    EXPECT_THROW(waiting.get(), OperationCancelled);
    EXPECT_THROW(stopped.waitForRedirect(nullptr, 30), OperationCancelled);
}

// A client that never finishes its request line can't hold the receiver up.
TEST(LoopbackRedirect, SlowClientIsCutOffAtTheDeadline)
{
    LoopbackRedirectServer server;
    server.connectionDeadlineSeconds = 0.2;
    const int port = std::stoi(server.start().substr(17));
    const int slow = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    ::connect(slow, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::send(slow, "GET /?co", 8, MSG_NOSIGNAL);
    const std::string reply = TestBrowser::redirectTo(port, "/?code=c");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK", 0), 0u);
    ::close(slow);
}

} // namespace
} // namespace quorva::test
