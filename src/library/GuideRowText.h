#pragma once

// The texts a guide row composes: the date of its recording and its summary line.

#include "look/AppTypes.h"
#include "model/IsoDate.h"
#include "model/SessionStore.h"

#include <QLocale>
#include <QTimeZone>

#include <string>

namespace quorva {

// "Today, 3:41 PM", "Yesterday, 6:30 PM", "Mar 5, 2:00 PM" within the year of
// `now`, else "Mar 5, 2024"; in `zone`'s calendar, formatted for `locale`.
std::string guideDateText(Date date, Date now, const QLocale& locale = QLocale(),
                          const QTimeZone& zone = QTimeZone::systemTimeZone());

// The duration as minutes and two-digit seconds: 0:42, 1:05, 75:30.
std::string minutesSeconds(double seconds);

// "1:05 recorded" while writing, "3 steps · 1:05" when written (one step reads
// "1 step"), "1:05 recorded · no steps yet" without a guide.
std::string guideSubtitle(const SessionSummary& session, GuideStatus status);

} // namespace quorva
