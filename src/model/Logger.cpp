#include "model/Logger.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <systemd/sd-journal.h>
#include <syslog.h>

namespace quorva {

namespace {

bool envFlag(const char* name, bool fallback)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return fallback;
    return std::strcmp(value, "0") != 0;
}

std::atomic<bool>& stderrEnabled()
{
    static std::atomic<bool> enabled{envFlag("QUORVA_LOG_STDERR", true)};
    return enabled;
}

bool debugEnabled()
{
    static const bool enabled = envFlag("QUORVA_LOG_DEBUG", false);
    return enabled;
}

int priority(Logger::Level level)
{
    switch (level) {
    case Logger::Level::debug: return LOG_DEBUG;
    case Logger::Level::info: return LOG_INFO;
    case Logger::Level::notice: return LOG_NOTICE;
    case Logger::Level::error: return LOG_ERR;
    case Logger::Level::fault: return LOG_CRIT;
    }
    return LOG_NOTICE;
}

const char* levelName(Logger::Level level)
{
    switch (level) {
    case Logger::Level::debug: return "debug";
    case Logger::Level::info: return "info";
    case Logger::Level::notice: return "notice";
    case Logger::Level::error: return "error";
    case Logger::Level::fault: return "fault";
    }
    return "notice";
}

} // namespace

void Logger::setStderrEnabled(bool enabled)
{
    stderrEnabled() = enabled;
}

void Logger::log(Level level, std::string_view message) const
{
    if (level == Level::debug && !debugEnabled())
        return;
    const std::string text(message);
    sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%d", priority(level),
                    "SYSLOG_IDENTIFIER=quorva", "QUORVA_SUBSYSTEM=%s", std::string(kLogSubsystem).c_str(),
                    "QUORVA_CATEGORY=%s", category_.c_str(), nullptr);
    if (stderrEnabled()) {
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        std::fprintf(stderr, "[%s] %s: %s\n", levelName(level), category_.c_str(), text.c_str());
    }
}

} // namespace quorva
