#include "platform/UptimeClock.h"

#include <ctime>

namespace quorva {

double hostUptimeSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

namespace {
class SystemUptimeClock final : public UptimeClock {
public:
    double now() const override { return hostUptimeSeconds(); }
};
} // namespace

const UptimeClock& UptimeClock::system()
{
    static const SystemUptimeClock clock;
    return clock;
}

} // namespace quorva
