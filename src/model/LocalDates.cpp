#include "model/LocalDates.h"

#include <QDateTime>

#include <chrono>

namespace quorva {

namespace {

QDateTime local(Date date)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

// English (and the C locale, whose names are English) put the month first.
bool monthFirst(const QLocale& locale)
{
    return locale.language() == QLocale::English || locale.language() == QLocale::C;
}

} // namespace

std::string localTimeText(Date date, const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    return locale.toString(local(date).time(), format).toStdString();
}

std::string localDateText(Date date, const QLocale& locale)
{
    const QDate day = local(date).date();
    return locale.toString(day, monthFirst(locale) ? QStringLiteral("MMM d, yyyy") : QStringLiteral("d MMM yyyy"))
        .toStdString();
}

std::string localDateTimeText(Date date, const QLocale& locale)
{
    return localDateText(date, locale) + ", " + localTimeText(date, locale);
}

std::string localLongDateText(Date date, const QLocale& locale)
{
    const QDate day = local(date).date();
    return locale.toString(day, monthFirst(locale) ? QStringLiteral("MMMM d, yyyy") : QStringLiteral("d MMMM yyyy"))
        .toStdString();
}

std::string localWeekdayTimeText(Date date, const QLocale& locale)
{
    const QDate day = local(date).date();
    return (locale.toString(day, QStringLiteral("ddd d MMM")) + ", ").toStdString() + localTimeText(date, locale);
}

} // namespace quorva
