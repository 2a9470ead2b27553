#pragma once

// Memory pressure from the kernel's pressure stall information
// (/proc/pressure/memory), polled on the main thread. Reports once each time
// the pressure rises to the warning or the critical level, and again only
// after it has eased.

#include "app/AppRuntime.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorva {

class MemoryPressureMonitor {
public:
    enum class Level { normal, warning, critical };

    // Thresholds on the 10-second averages (percent of time stalled).
    static constexpr double kWarningSomeAvg10 = 10.0;
    static constexpr double kCriticalFullAvg10 = 5.0;
    static constexpr double kPollSeconds = 2.0;

    // `readPressure` answers the text of the pressure file, or none when it
    // cannot be read (then nothing is ever reported).
    MemoryPressureMonitor(AppRuntime& runtime, std::function<std::optional<std::string>()> readPressure);

    // The standard source: /proc/pressure/memory.
    static std::optional<std::string> readProcPressure();
    // The level a pressure text shows.
    static Level levelOf(const std::string& text);

    // Starts polling; `onPressure` runs on the main thread with the level.
    void start(std::function<void(Level)> onPressure);
    // One poll (the timer calls it).
    void poll();

private:
    AppRuntime& runtime_;
    std::function<std::optional<std::string>()> readPressure_;
    std::function<void(Level)> onPressure_;
    Level last_ = Level::normal;
    std::unique_ptr<TimerToken> timer_;
};

} // namespace quorva
