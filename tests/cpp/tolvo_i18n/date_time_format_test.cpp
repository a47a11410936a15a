// Date and time formatting: the day arithmetic the formatters rest on.
#include "tolvo_i18n/format/date_time_format.h"

#include <gtest/gtest.h>

#include "tolvo_i18n/format/date_pattern.h"

namespace tolvo::i18n {
namespace {

// Every date of the years 1 to 9999 follows the one before it by one day,
// from 0001-01-01, which is day 1 of Python's date.toordinal() and so
// 719162 days before 1970-01-01: the numbers equal toordinal() - 719163.
TEST(DaysFromCivil, EveryDateOfYears1To9999FollowsPythonsOrdinals) {
  constexpr uint32_t kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int64_t expected = 1 - 719163;
  for (int32_t year = 1; year <= 9999; ++year) {
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    for (uint32_t month = 1; month <= 12; ++month) {
      const uint32_t days = month == 2 && leap ? 29 : kLengths[month - 1];
      for (uint32_t day = 1; day <= days; ++day) {
        ASSERT_EQ(days_from_civil(year, month, day), expected) << year << "-" << month << "-" << day;
        ++expected;
      }
    }
  }
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  // Before year 1 the same rule runs on: year 0 is a leap year.
  EXPECT_EQ(days_from_civil(0, 12, 31), days_from_civil(1, 1, 1) - 1);
  EXPECT_EQ(days_from_civil(0, 3, 1) - days_from_civil(0, 2, 28), 2);
  EXPECT_EQ(days_from_civil(-9999, 1, 1), days_from_civil(1, 1, 1) - 3652425);  // 10,000 years, 2,425 leap
}

// Every day of the years -9999 to 9999 reads back from its instant, at its
// first and last millisecond, with weekdays following one another.
TEST(CivilFields, EveryDayReadsBackFromItsInstant) {
  constexpr int64_t kDay = 86'400'000;
  uint32_t weekday = civil_fields(days_from_civil(-9999, 1, 1) * kDay).weekday;
  EXPECT_EQ(civil_fields(0).weekday, 4u);                                  // 1970-01-01, a Thursday
  EXPECT_EQ(civil_fields(days_from_civil(2024, 7, 4) * kDay).weekday, 4u);  // a Thursday
  for (int32_t year = -9999; year <= 9999; ++year) {
    for (uint32_t month = 1; month <= 12; ++month) {
      for (uint32_t day = 1; day <= 31; ++day) {
        const int64_t days = days_from_civil(year, month, day);
        const CivilFields first = civil_fields(days * kDay);
        if (first.month != month) break;  // past the month's end
        const CivilFields last = civil_fields(days * kDay + kDay - 1);
        ASSERT_TRUE(first.year == year && first.day == day && first.weekday == weekday && first.hour == 0 &&
                    first.minute == 0 && first.second == 0)
            << year << "-" << month << "-" << day;
        ASSERT_TRUE(last.year == year && last.month == month && last.day == day && last.weekday == weekday &&
                    last.hour == 23 && last.minute == 59 && last.second == 59)
            << year << "-" << month << "-" << day;
        weekday = (weekday + 1) % 7;
      }
    }
  }
}

}  // namespace
}  // namespace tolvo::i18n
