#include "app/MemoryPressureMonitor.h"

#include "model/AtomicFile.h"

#include <cstdlib>
#include <sstream>

namespace quorva {

MemoryPressureMonitor::MemoryPressureMonitor(AppRuntime& runtime,
                                             std::function<std::optional<std::string>()> readPressure)
    : runtime_(runtime), readPressure_(std::move(readPressure))
{
}

std::optional<std::string> MemoryPressureMonitor::readProcPressure()
{
    return tryReadFile("/proc/pressure/memory");
}

MemoryPressureMonitor::Level MemoryPressureMonitor::levelOf(const std::string& text)
{
    // Lines: "some avg10=0.00 avg60=0.00 avg300=0.00 total=0"
    double some = 0, full = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto at = line.find("avg10=");
        if (at == std::string::npos)
            continue;
        const double value = std::strtod(line.c_str() + at + 6, nullptr);
        if (line.rfind("some", 0) == 0)
            some = value;
        else if (line.rfind("full", 0) == 0)
            full = value;
    }
    if (full >= kCriticalFullAvg10)
        return Level::critical;
    if (some >= kWarningSomeAvg10)
        return Level::warning;
    return Level::normal;
}

void MemoryPressureMonitor::start(std::function<void(Level)> onPressure)
{
    onPressure_ = std::move(onPressure);
    timer_ = runtime_.schedule(kPollSeconds, true, [this] { poll(); });
}

void MemoryPressureMonitor::poll()
{
    const auto text = readPressure_ ? readPressure_() : std::nullopt;
    if (!text)
        return;
    const Level level = levelOf(*text);
    const Level previous = last_;
    last_ = level;
    if (level != Level::normal && int(level) > int(previous) && onPressure_)
        onPressure_(level);
}

} // namespace quorva
