#include "model/LocalDates.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace quorva {
namespace {

Date localDate(int y, int mo, int d, int h, int mi)
{
    const QDateTime when(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
    return Date(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
}

// The user's locale decides 12 or 24 hours and the order of the date's parts:
// the same moment reads alike on every surface of one machine.
TEST(LocalDates, FollowTheLocale)
{
    const Date evening = localDate(2026, 3, 4, 19, 4);
    const QLocale c(QLocale::C);
    EXPECT_EQ(localTimeText(evening, c), "19:04");
    EXPECT_EQ(localDateTimeText(evening, c), "Mar 4, 2026, 19:04");
    EXPECT_EQ(localLongDateText(evening, c), "March 4, 2026");

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const std::string usTime = localTimeText(evening, us);
    EXPECT_NE(usTime.find("7:04"), std::string::npos) << usTime;
    EXPECT_NE(usTime.find("PM"), std::string::npos) << usTime;
    EXPECT_EQ(localDateText(evening, us), "Mar 4, 2026");

    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    EXPECT_EQ(localTimeText(evening, british), "19:04");

    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(localTimeText(evening, german), "19:04");
    EXPECT_EQ(localLongDateText(evening, german), "4 März 2026");
    const std::string weekday = localWeekdayTimeText(evening, german);
    EXPECT_NE(weekday.find("4 März, 19:04"), std::string::npos) << weekday;
    // No seconds in a short time, whatever the locale's format has.
    EXPECT_EQ(localTimeText(localDate(2026, 3, 4, 9, 5), c), "09:05");
}

} // namespace
} // namespace quorva
