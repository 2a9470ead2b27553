#include "model/IsoDate.h"

#include <charconv>
#include <cstdio>

namespace quorva {

Date wholeSeconds(Date date)
{
    using namespace std::chrono;
    return floor<seconds>(date);
}

Date now()
{
    using namespace std::chrono;
    return system_clock::now();
}

std::string formatIsoDate(Date date)
{
    using namespace std::chrono;
    const auto secs = floor<seconds>(date);
    const auto dayPoint = floor<days>(secs);
    const year_month_day ymd{dayPoint};
    const hh_mm_ss hms{secs - dayPoint};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
    return buffer;
}

namespace {

bool readDigits(std::string_view text, std::size_t pos, std::size_t count, int& value)
{
    if (pos + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::optional<Date> parseIsoDate(std::string_view text)
{
    using namespace std::chrono;
    // YYYY-MM-DDTHH:MM:SS
    int y, mo, d, h, mi, s;
    if (text.size() < 20)
        return std::nullopt;
    if (!readDigits(text, 0, 4, y) || text[4] != '-' || !readDigits(text, 5, 2, mo) || text[7] != '-'
        || !readDigits(text, 8, 2, d) || (text[10] != 'T' && text[10] != 't')
        || !readDigits(text, 11, 2, h) || text[13] != ':' || !readDigits(text, 14, 2, mi)
        || text[16] != ':' || !readDigits(text, 17, 2, s))
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60)
        return std::nullopt;

    std::size_t pos = 19;
    nanoseconds fraction{0};
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t start = pos;
        long long digits = 0;
        int count = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (count < 9) {
                digits = digits * 10 + (text[pos] - '0');
                ++count;
            }
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
        while (count < 9) {
            digits *= 10;
            ++count;
        }
        fraction = nanoseconds{digits};
    }
    seconds offset{0};
    if (pos >= text.size())
        return std::nullopt;
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const int sign = text[pos] == '+' ? 1 : -1;
        int oh, om;
        if (!readDigits(text, pos + 1, 2, oh))
            return std::nullopt;
        std::size_t next = pos + 3;
        if (next < text.size() && text[next] == ':')
            ++next;
        if (!readDigits(text, next, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offset = seconds{sign * (oh * 3600 + om * 60)};
        pos = next + 2;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    const auto point = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} - offset;
    return Date{duration_cast<system_clock::duration>(point.time_since_epoch() + fraction)};
}

} // namespace quorva
