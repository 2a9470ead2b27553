#include "platform/ServerEventClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quorva {
namespace {

struct Read {
    std::uint32_t serverMillis;
    double readAt;
    double expected;
};

struct Case {
    const char* name;
    std::vector<Read> reads;
};

// The server's clock is 1000 s behind the uptime clock in every case.
TEST(ServerEventClockTest, EventsAreStampedWhenTheyHappenedNotWhenTheyWereRead)
{
    const Case cases[] = {
        {"read at once: the read time",
         {{5000, 1005.0, 1005.0}, {5100, 1005.1, 1005.1}}},
        // The Tab that moved the focus was read 0.4 s late, behind a busy
        // thread: it is stamped when it was pressed, before the change it made.
        {"a key read late keeps its own time",
         {{5000, 1005.0, 1005.0}, {5100, 1005.5, 1005.1}, {5200, 1005.5, 1005.2}}},
        // The first events came late; a later prompt read shows how late.
        // How late the first read was shows only once a later one comes at once.
        {"the first read late, a later one prompt",
         {{5000, 1005.5, 1005.5}, {5600, 1005.6, 1005.6}, {5700, 1006.0, 1005.7}}},
        {"a stamp older than the last one does not go back",
         {{5000, 1005.3, 1005.3}, {4990, 1005.31, 1005.3}}},
        {"the stamp wraps after 49 days",
         {{4294967000u, 4295967.0, 4295967.0}, {704, 4295968.4, 4295968.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerEventClock clock;
        for (const Read& read : c.reads)
            EXPECT_NEAR(clock.uptimeOf(read.serverMillis, read.readAt), read.expected, 1e-6) << read.serverMillis;
    }
}

} // namespace
} // namespace quorva
