// The accessibility bus check against a bus that takes connections and never
// answers them (a bus daemon that stopped): the caller waits its deadline, not
// the bus.

#include "platform/AtspiAccessibility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorva {
namespace {

// A listening socket nobody ever reads from, named by a D-Bus address.
class SilentBus {
public:
    SilentBus()
    {
        path_ = (std::filesystem::temp_directory_path() / ("quorva-silent-bus-" + std::to_string(::getpid()))).string();
        ::unlink(path_.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof(address.sun_path) - 1);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 16) == 0;
    }
    ~SilentBus()
    {
        if (fd_ >= 0)
            ::close(fd_);
        ::unlink(path_.c_str());
    }
    bool ok() const { return ok_; }
    std::string address() const { return "unix:path=" + path_; }

private:
    std::string path_;
    int fd_ = -1;
    bool ok_ = false;
};

// Points the check at `address` for the life of the object.
class BusAddress {
public:
    explicit BusAddress(const std::string& address)
    {
        if (const char* old = std::getenv("AT_SPI_BUS_ADDRESS"))
            old_ = old;
        ::setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
    }
    ~BusAddress()
    {
        if (old_)
            ::setenv("AT_SPI_BUS_ADDRESS", old_->c_str(), 1);
        else
            ::unsetenv("AT_SPI_BUS_ADDRESS");
    }

private:
    std::optional<std::string> old_;
};

TEST(AccessibilityBus, ABusThatNeverAnswersCostsTheCallerOnlyItsDeadline)
{
    SilentBus bus;
    ASSERT_TRUE(bus.ok());
    BusAddress address(bus.address());
    // Without a deadline of its own the check waits on the silent bus for
    // good (or libdbus's 25 s); 10 s is far beyond the half-second asked for.
    for (int call = 0; call < 3; ++call) {
        auto answer = std::async(std::launch::async, [] { return accessibilityBusReachable(0.5); });
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "call " << call;
        EXPECT_FALSE(answer.get()) << "a bus that never answered is not reachable";
    }
}

TEST(AccessibilityBus, NoBusAtAllIsUnreachable)
{
    BusAddress address("unix:path=/nonexistent/quorva-no-bus");
    EXPECT_FALSE(accessibilityBusReachable(1.0));
}

} // namespace
} // namespace quorva
