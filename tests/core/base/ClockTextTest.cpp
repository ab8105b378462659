/*
 * Checks that the clock text gives year/month/day with a zero-padded time in a Chinese locale, and
 * has no UTC zone in US English.
 */
#include "ClockText.h"

#include <gtest/gtest.h>

TEST(ClockTextTest, ShortDateAndTimeWithoutZone) {
    const QDateTime moment(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(clockText(moment, QLocale(QLocale::Chinese, QLocale::China)),
              QStringLiteral("2026/3/4 05:06:07"));
    EXPECT_FALSE(
        clockText(moment, QLocale(QLocale::English, QLocale::UnitedStates)).contains(QLatin1String("UTC")));
}
