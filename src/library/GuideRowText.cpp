#include "library/GuideRowText.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace quorva {

namespace {

QDateTime toQt(Date date, const QTimeZone& zone)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

} // namespace

std::string guideDateText(Date date, Date now, const QLocale& locale, const QTimeZone& zone)
{
    const QDateTime when = toQt(date, zone), today = toQt(now, zone);
    // The short time of the locale, without seconds where a locale has them.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    const QString time = locale.toString(when.time(), timeFormat);
    const QDate day = when.date();
    if (day == today.date())
        return "Today, " + time.toStdString();
    if (day == today.date().addDays(-1))
        return "Yesterday, " + time.toStdString();
    // Abbreviated month and day in the locale's order ("Mar 5" in US English).
    QString monthDay = locale.toString(day, "MMM d");
    if (locale.language() != QLocale::English && locale.language() != QLocale::C)
        monthDay = locale.toString(day, "d MMM");
    if (day.year() == today.date().year())
        return (monthDay + ", " + time).toStdString();
    return (monthDay + ", " + QString::number(day.year())).toStdString();
}

std::string minutesSeconds(double seconds)
{
    // Bounded before the conversion: a stored length of 1e300 or NaN can't overflow it.
    const long long whole = seconds > 0 ? static_cast<long long>(std::floor(std::min(seconds, 1e15))) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string guideSubtitle(const SessionSummary& session, GuideStatus status)
{
    const std::string duration = minutesSeconds(session.duration);
    switch (status) {
    case GuideStatus::generating: return duration + " recorded";
    case GuideStatus::completed: {
        const long long steps = session.stepCount.value_or(0);
        return std::to_string(steps) + (steps == 1 ? " step" : " steps") + " \u00B7 " + duration;
    }
    case GuideStatus::notGenerated: return duration + " recorded \u00B7 no steps yet";
    }
    return duration;
}

} // namespace quorva
