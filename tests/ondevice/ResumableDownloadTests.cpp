#include "LoopbackServer.h"

#include "ondevice/ModelDownloadError.h"
#include "ondevice/ResumableDownload.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quorva {
namespace {

using test::LoopbackServer;

std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 13) % 26);
    return bytes;
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string downloadedBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct DownloadFixture : ::testing::Test {
    test::TempDir dir;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::CountingNetwork> network = std::make_shared<test::CountingNetwork>();
    DownloadEnvironment environment()
    {
        DownloadEnvironment env;
        env.clock = clock;
        env.network = network;
        env.policy.allowLoopbackHttp = true;
        env.stallSeconds = 5;
        return env;
    }
    std::filesystem::path part() const { return dir.path() / ".model-v1.tar.part"; }
};

TEST(ModelDownloadErrorTest, DescriptionsAreTheUsersSentences)
{
    struct Case {
        ModelDownloadError error;
        std::string text;
    };
    const Case cases[] = {
        {ModelDownloadError::notEnoughSpace(3.8),
         "Not enough free space. Quorva needs about 3.8 GB free for this download \u2014 free up some space, then "
         "try again."},
        {ModelDownloadError::incomplete("a language model file"),
         "The download is incomplete (a language model file is missing). Try again \u2014 Quorva downloads it "
         "fresh."},
        {ModelDownloadError::server(503), "The download server returned an error (503). Try again in a moment."},
        {ModelDownloadError::cdnUnavailable(), "Quorva\u2019s download server isn\u2019t available."},
        {ModelDownloadError::checksumMismatch(), "The download was damaged on the way. Quorva will download it again."},
        {ModelDownloadError::unpackFailed(), "The downloaded files couldn\u2019t be unpacked. Try again."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.what(), c.text);
    EXPECT_EQ(ModelDownloadError::server(404), ModelDownloadError::server(404));
    EXPECT_FALSE(ModelDownloadError::server(404) == ModelDownloadError::server(500));
}

TEST(TransferAddressTest, OnlyHttpsOrExplicitLoopbackHttp)
{
    TransferPolicy production;
    TransferPolicy loopback{true};
    struct Case {
        const char* url;
        bool production;
        bool loopback;
    };
    const Case cases[] = {
        {"https://example.com/a.tar", true, true},
        {"http://example.com/a.tar", false, false},
        {"http://127.0.0.1:8080/a.tar", false, true},
        {"http://localhost:8080/a.tar", false, false},
        {"ftp://127.0.0.1/a.tar", false, false},
        {"not a url", false, false},
    };
    for (const auto& c : cases) {
        auto allowed = [&](const TransferPolicy& policy) {
            try {
                checkTransferAddress(c.url, policy);
                return true;
            } catch (const NetworkError& error) {
                EXPECT_FALSE(error.transient());
                return false;
            }
        };
        EXPECT_EQ(allowed(production), c.production) << c.url;
        EXPECT_EQ(allowed(loopback), c.loopback) << c.url;
    }
}

TEST_F(DownloadFixture, CompletePartFileSendsNoRequest)
{
    LoopbackServer server([](const auto& r) { return LoopbackServer::file("x", r); });
    writeBytes(part(), pattern(100));
    downloadWithRetry(server.url("/a"), part(), 100, nullptr, environment());
    EXPECT_EQ(server.requestCount(), 0u);
    // Expected size 0 without a part file also returns at once.
    downloadWithRetry(server.url("/a"), dir.path() / "none.part", 0, nullptr, environment());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DownloadFixture, FreshDownloadReportsProgressAndWritesEverything)
{
    const std::string body = pattern(300000);
    LoopbackServer server([&](const auto& r) { return LoopbackServer::file(body, r); });
    std::vector<std::int64_t> progress;
    downloadWithRetry(server.url("/a"), part(), std::int64_t(body.size()),
                      [&](std::int64_t n) { progress.push_back(n); }, environment());
    EXPECT_EQ(downloadedBytes(part()), body);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::int64_t(body.size()));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].headers.count("range"), 0u);
}

TEST_F(DownloadFixture, PartFileLargerThanExpectedStartsOver)
{
    const std::string body = pattern(500);
    LoopbackServer server([&](const auto& r) { return LoopbackServer::file(body, r); });
    writeBytes(part(), pattern(800));
    downloadWithRetry(server.url("/a"), part(), 500, nullptr, environment());
    EXPECT_EQ(downloadedBytes(part()), body);
    EXPECT_EQ(server.requests().at(0).headers.count("range"), 0u);
}

TEST_F(DownloadFixture, ResumesWithOpenEndedRangeAndAppends)
{
    const std::string body = pattern(5000);
    LoopbackServer server([&](const auto& r) { return LoopbackServer::file(body, r); });
    writeBytes(part(), body.substr(0, 1000));
    ResumableDownload download(server.url("/a"), part(), 5000, nullptr, environment());
    download.start();
    EXPECT_EQ(server.requests().at(0).headers.at("range"), "bytes=1000-");
    EXPECT_EQ(downloadedBytes(part()), body);
    EXPECT_FALSE(download.restartFromZero());
}

TEST_F(DownloadFixture, WholeFileAnswerToRangedRequestTruncatesAndRestarts)
{
    const std::string body = pattern(5000);
    LoopbackServer server([&](const auto&) { return LoopbackServer::Response{200, {}, body}; });
    writeBytes(part(), std::string(1000, 'Z'));
    ResumableDownload download(server.url("/a"), part(), 5000, nullptr, environment());
    download.start();
    EXPECT_TRUE(download.restartFromZero());
    EXPECT_EQ(downloadedBytes(part()), body);
}

TEST_F(DownloadFixture, RangeNotSatisfiableSucceedsWithoutWriting)
{
    LoopbackServer server([](const auto&) { return LoopbackServer::Response{416, {}, "no"}; });
    writeBytes(part(), pattern(1000));
    ResumableDownload download(server.url("/a"), part(), 2000, nullptr, environment());
    download.start();
    EXPECT_EQ(downloadedBytes(part()), pattern(1000));
}

TEST_F(DownloadFixture, ServerErrorsAreRetriedFourTimesThenThrown)
{
    LoopbackServer server([](const auto&) { return LoopbackServer::Response{503, {}, "busy"}; });
    try {
        downloadWithRetry(server.url("/a"), part(), 100, nullptr, environment());
        FAIL() << "expected a server error";
    } catch (const ModelDownloadError& error) {
        EXPECT_EQ(error, ModelDownloadError::server(503));
    }
    EXPECT_EQ(server.requestCount(), 5u);
    EXPECT_EQ(clock->sleeps(), (std::vector<double>{3, 12, 27, 48}));
}

TEST_F(DownloadFixture, ServerRecoversAfterRetries)
{
    const std::string body = pattern(2000);
    std::atomic<int> calls = 0;
    LoopbackServer server([&](const auto& r) {
        if (++calls <= 2)
            return LoopbackServer::Response{500, {}, "oops"};
        return LoopbackServer::file(body, r);
    });
    downloadWithRetry(server.url("/a"), part(), 2000, nullptr, environment());
    EXPECT_EQ(downloadedBytes(part()), body);
    EXPECT_EQ(clock->sleeps(), (std::vector<double>{3, 12}));
}

TEST_F(DownloadFixture, NotFoundIsRetriedLikeEveryServerStatus)
{
    LoopbackServer server([](const auto&) { return LoopbackServer::Response{404, {}, "missing"}; });
    EXPECT_THROW(downloadWithRetry(server.url("/a"), part(), 100, nullptr, environment()), ModelDownloadError);
    EXPECT_EQ(server.requestCount(), 5u);
    EXPECT_EQ(std::filesystem::file_size(part()), 0u); // nothing of the error page is kept
}

TEST_F(DownloadFixture, CutTransferResumesFromTheBytesOnDisk)
{
    const std::string body = pattern(200000);
    std::atomic<int> calls = 0;
    LoopbackServer server([&](const auto& r) {
        auto response = LoopbackServer::file(body, r);
        if (++calls == 1)
            response.cutAfter = 70000; // the connection drops mid-body
        return response;
    });
    downloadWithRetry(server.url("/a"), part(), 200000, nullptr, environment());
    EXPECT_EQ(downloadedBytes(part()), body);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers.at("range"), "bytes=70000-");
    EXPECT_EQ(network->waits, 1);
    EXPECT_EQ(clock->sleeps(), (std::vector<double>{2}));
}

TEST_F(DownloadFixture, TenConnectivityFailuresWithoutGrowthGiveUp)
{
    // A port nobody listens on: every attempt fails to connect.
    std::string url;
    {
        LoopbackServer closed([](const auto&) { return LoopbackServer::Response{}; });
        url = closed.url("/a");
    }
    try {
        downloadWithRetry(url, part(), 100, nullptr, environment());
        FAIL() << "expected a network error";
    } catch (const NetworkError& error) {
        EXPECT_TRUE(error.transient());
    }
    EXPECT_EQ(network->waits, 9);
    EXPECT_EQ(clock->sleeps().size(), 9u);
}

TEST_F(DownloadFixture, OfflineForTooLongGivesUpInsteadOfWaitingForever)
{
    std::string url;
    {
        LoopbackServer closed([](const auto&) { return LoopbackServer::Response{}; });
        url = closed.url("/a");
    }
    network->available = false; // the wait for the network times out
    EXPECT_THROW(downloadWithRetry(url, part(), 100, nullptr, environment()), NetworkError);
    EXPECT_EQ(network->waits, 1);
}

TEST_F(DownloadFixture, CancellationDuringTheServerSleepIsThrownAndKeepsThePartFile)
{
    LoopbackServer server([](const auto&) { return LoopbackServer::Response{503, {}, ""}; });
    writeBytes(part(), pattern(10));
    auto env = environment();
    env.cancel = CancelToken::make();
    clock->onSleep = [token = env.cancel] { token->cancel(); };
    EXPECT_THROW(downloadWithRetry(server.url("/a"), part(), 100, nullptr, env), CancelledError);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(downloadedBytes(part()), pattern(10));
}

TEST_F(DownloadFixture, AnHttpAddressIsRefusedOutsideTests)
{
    auto env = environment();
    env.policy.allowLoopbackHttp = false;
    LoopbackServer server([](const auto& r) { return LoopbackServer::file("abc", r); });
    EXPECT_THROW(downloadWithRetry(server.url("/a"), part(), 3, nullptr, env), NetworkError);
    EXPECT_EQ(server.requestCount(), 0u);
}

} // namespace
} // namespace quorva
