#pragma once

// Dates and times as the user's locale writes them (QLocale::system() unless
// a locale is given): 24-hour where the locale says so. Every date and time a
// person reads goes through these, so a guide's name, the library's date
// column, the recording inspector, the pages and the clip set agree.

#include "model/IsoDate.h"

#include <QLocale>

#include <string>

namespace quorva {

// The locale's short time without seconds: "19:04", "7:04 PM".
std::string localTimeText(Date date, const QLocale& locale = QLocale::system());
// Abbreviated month, day and year: "Mar 4, 2026" (English), "4 März 2026".
std::string localDateText(Date date, const QLocale& locale = QLocale::system());
// The two: "Mar 4, 2026, 19:04".
std::string localDateTimeText(Date date, const QLocale& locale = QLocale::system());
// Full month: "March 4, 2026" (English), "4 März 2026".
std::string localLongDateText(Date date, const QLocale& locale = QLocale::system());
// Weekday, day, month and time: "Wed 4 Mar, 19:04".
std::string localWeekdayTimeText(Date date, const QLocale& locale = QLocale::system());

} // namespace quorva
