#pragma once

#include <fmt/format.h>
#include <string>
#include <string_view>

namespace quorva {

// The fixed log subsystem of every Quorva message.
inline constexpr std::string_view kLogSubsystem = "com.velmo.mac-quorva";

// One logger per component category ("RemoteConfig", "Pins", "LanguageModel",
// ...). Messages go to the systemd journal (with the subsystem and category as
// fields) and to standard error. Arguments are always written in full.
class Logger {
public:
    enum class Level { debug, info, notice, error, fault };

    explicit Logger(std::string category) : category_(std::move(category)) {}

    const std::string& category() const { return category_; }

    void log(Level level, std::string_view message) const;

    template <typename... Args>
    void debug(fmt::format_string<Args...> format, Args&&... args) const
    {
        log(Level::debug, fmt::format(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void info(fmt::format_string<Args...> format, Args&&... args) const
    {
        log(Level::info, fmt::format(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void notice(fmt::format_string<Args...> format, Args&&... args) const
    {
        log(Level::notice, fmt::format(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void error(fmt::format_string<Args...> format, Args&&... args) const
    {
        log(Level::error, fmt::format(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void fault(fmt::format_string<Args...> format, Args&&... args) const
    {
        log(Level::fault, fmt::format(format, std::forward<Args>(args)...));
    }

    // Standard error output is on unless QUORVA_LOG_STDERR=0; debug messages
    // are written only with QUORVA_LOG_DEBUG=1.
    static void setStderrEnabled(bool enabled);

private:
    std::string category_;
};

} // namespace quorva
