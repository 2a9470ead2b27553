#pragma once

namespace quorva {

// Seconds since boot on CLOCK_MONOTONIC: the clock every time of a recording
// is measured on (frame times, event times, the audio start offset).
double hostUptimeSeconds();

// The recording clock, injectable so that tests decide what "now" is.
class UptimeClock {
public:
    virtual ~UptimeClock() = default;
    virtual double now() const = 0;

    // The host's CLOCK_MONOTONIC.
    static const UptimeClock& system();
};

} // namespace quorva
