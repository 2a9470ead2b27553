// The transport's time limit is a stall limit: a long upload that keeps
// moving finishes, a connection where nothing moves fails.

#include "publish/HttpTransport.h"
#include "support/LoopbackHttp.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace quorva::test {
namespace {

void sendText(int client, const std::string& text)
{
    ::send(client, text.data(), text.size(), MSG_NOSIGNAL);
}

// Answers every request by trickling `chunks` bytes of body, one each
// `pause`, after the head; with chunks = 0 it sends the head and then nothing
// until `release`.
struct TricklingServer {
    int chunks = 0;
    std::chrono::milliseconds pause{0};
    std::atomic<bool> release = false;
    std::size_t receivedBody = 0;
    LoopbackListener listener{[this](int client) {
        const auto request = readHttpRequest(client);
        if (!request)
            return;
        receivedBody = request->body.size();
        sendText(client, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(chunks == 0 ? 1 : chunks) + "\r\n\r\n");
        if (chunks == 0) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        for (int i = 0; i < chunks; ++i) {
            std::this_thread::sleep_for(pause);
            sendText(client, "x");
        }
    }};
};

TEST(HttpTransport, AnUploadLongerThanTheLimitThatKeepsMovingFinishes)
{
    TempDir dir;
    const auto file = dir.path() / "guide.pdf";
    std::ofstream(file, std::ios::binary) << std::string(200000, 'p');
    TricklingServer server;
    server.chunks = 25;
    server.pause = std::chrono::milliseconds(200); // five seconds in all, never a second without bytes
    CurlHttpTransport transport(true);
    HttpRequest request;
    request.method = "PUT";
    request.url = server.listener.base() + "/upload";
    request.bodyFile = file;
    request.timeoutSeconds = 2;
    const auto started = std::chrono::steady_clock::now();
    HttpReply reply;
    ASSERT_NO_THROW(reply = transport.send(request)) << "a moving transfer was cut by a total time cap";
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, std::string(25, 'x'));
    EXPECT_EQ(server.receivedBody, 200000u);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "the transfer outlasted the limit";
}

TEST(HttpTransport, ATransferWhereNothingMovesFailsAsTimedOut)
{
    TricklingServer server; // the head, then silence
    CurlHttpTransport transport(true);
    HttpRequest request;
    request.url = server.listener.base() + "/about";
    request.timeoutSeconds = 1;
    try {
        transport.send(request);
        ADD_FAILURE() << "a stalled transfer succeeded";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::timedOut);
    }
    server.release = true;
}

} // namespace
} // namespace quorva::test
