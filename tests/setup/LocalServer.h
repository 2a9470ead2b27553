#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <string>
#include <thread>

namespace quorva::test {

// An HTTP/1.1 server on 127.0.0.1 that takes one request (with its body),
// keeps it, and answers with a fixed status and body.
class LocalServer {
public:
    struct Request {
        std::string method, path, body;
        std::map<std::string, std::string> headers; // lower-case names
    };

    LocalServer(int status, std::string body, int delayMs = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::listen(fd_, 1);
        thread_ = std::thread([this, status, body, delayMs] { serve(status, body, delayMs); });
    }
    ~LocalServer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    int port = 0;
    Request request;
    std::atomic<bool> received{false};

private:
    void serve(int status, const std::string& body, int delayMs)
    {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0)
            return;
        std::string data;
        char buffer[4096];
        std::size_t headerEnd = std::string::npos;
        std::size_t wanted = 0;
        while (true) {
            const auto n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            data.append(buffer, std::size_t(n));
            if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                parseHead(data.substr(0, headerEnd));
                const auto it = request.headers.find("content-length");
                wanted = it == request.headers.end() ? 0 : std::stoul(it->second);
            }
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + wanted)
                break;
        }
        if (headerEnd != std::string::npos)
            request.body = data.substr(headerEnd + 4, wanted);
        received = true;
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(client);
    }
    void parseHead(const std::string& head)
    {
        std::size_t start = 0;
        bool first = true;
        while (start < head.size()) {
            auto end = head.find("\r\n", start);
            if (end == std::string::npos)
                end = head.size();
            const std::string line = head.substr(start, end - start);
            if (first) {
                const auto a = line.find(' '), b = line.find(' ', a + 1);
                request.method = line.substr(0, a);
                request.path = line.substr(a + 1, b - a - 1);
                first = false;
            } else if (const auto colon = line.find(':'); colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.headers[name] = value;
            }
            start = end + 2;
        }
    }

    int fd_ = -1;
    std::thread thread_;
};

} // namespace quorva::test
