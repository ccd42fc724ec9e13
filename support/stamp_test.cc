/*
 * Checks how stamps are written as text and how a time_t becomes a stamp. Most tests pass their
 * own CountrySettings to FormatStampFor and so need no shared state. The last two set process-wide
 * state first: countrySettings for FormatStamp, TZ for StampFromTime.
 */
#include "support/stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace duotext {
namespace {

// Initializers run: date order, date separator, time separator, clock24 (zero selects the 12-hour
// clock).
const CountrySettings kMonthFirst12 = {0, '/', ':', 0};
const CountrySettings kDayFirst24 = {1, '.', '.', 1};
const CountrySettings kYearFirst24 = {2, '-', ':', 1};

TEST(FormatStampTest, CountryExamples) {
  static const struct {
    DateTimeStamp stamp;
    CountrySettings country;
    const char* expected;
  } kCases[] = {
      {{1991, 3, 7, 9, 5, 3}, kMonthFirst12, "03/07/91 09:05:03 AM"},
      {{2005, 3, 7, 0, 30, 0}, kMonthFirst12, "03/07/05 12:30:00 AM"},
      {{1999, 12, 31, 12, 0, 0}, kMonthFirst12, "12/31/99 12:00:00 PM"},
      {{2000, 1, 1, 13, 45, 59}, kMonthFirst12, "01/01/00 01:45:59 PM"},
      {{1991, 3, 7, 9, 5, 3}, kDayFirst24, "07.03.91 09.05.03"},
      {{2005, 3, 7, 0, 30, 0}, kDayFirst24, "07.03.05 00.30.00"},
      {{1999, 12, 31, 12, 0, 0}, kDayFirst24, "31.12.99 12.00.00"},
      {{2000, 1, 1, 13, 45, 59}, kDayFirst24, "01.01.00 13.45.59"},
      {{1991, 3, 7, 9, 5, 3}, kYearFirst24, "91-03-07 09:05:03"},
      {{2005, 3, 7, 0, 30, 0}, kYearFirst24, "05-03-07 00:30:00"},
      {{1999, 12, 31, 12, 0, 0}, kYearFirst24, "99-12-31 12:00:00"},
      {{2000, 1, 1, 13, 45, 59}, kYearFirst24, "00-01-01 13:45:59"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, FormatStampFor(c.stamp, c.country)) << c.expected;
  }
}

// Hour 12 leaves remainder 0, which is shown as 12, while AM or PM comes from the unreduced hour;
// 13 gives 1, then "01".
TEST(FormatStampTest, TwelveHourClockAroundMidnightAndNoon) {
  static const struct {
    uint16_t hour;
    const char* expected;
  } kCases[] = {
      {0, "06/15/24 12:00:00 AM"},  {11, "06/15/24 11:00:00 AM"},
      {12, "06/15/24 12:00:00 PM"}, {13, "06/15/24 01:00:00 PM"},
      {23, "06/15/24 11:00:00 PM"},
  };
  for (const auto& c : kCases) {
    DateTimeStamp stamp = {2024, 6, 15, c.hour, 0, 0};
    EXPECT_EQ(c.expected, FormatStampFor(stamp, kMonthFirst12)) << c.hour;
  }
}

// Zero filling touches only positions 0, 3, 6, 9, 12 and 15, so blanks at 2, 5, 8, 11 and 14
// survive.
TEST(FormatStampTest, SeparatorsAreNeverZeroFilled) {
  DateTimeStamp stamp = {2009, 1, 2, 3, 4, 5};
  EXPECT_EQ("01 02 09 03 04 05", FormatStampFor(stamp, {0, ' ', ' ', 1}));
  // A system that gave no conventions: both separators are code 0 and the
  // 12-hour clock is in force.
  std::string expected(
      "01\0"
      "02\0"
      "09 03\0"
      "04\0"
      "05 AM",
      20);
  // The NULs count among the 20 characters, hence the explicit length. The literal is split
  // because "\0" directly before "02" would read as the single octal escape \002.
  EXPECT_EQ(expected, FormatStampFor(stamp, CountrySettings{}));
}

TEST(FormatStampTest, UnknownDateOrderShowsMonthFirst) {
  DateTimeStamp stamp = {1991, 3, 7, 9, 5, 3};
  // 3 is the first value past the table's last row.
  for (uint16_t order : {3, 255, 65535}) {
    EXPECT_EQ("03/07/91 09:05:03", FormatStampFor(stamp, {order, '/', ':', 1}))
        << order;
  }
}

TEST(FormatStampTest, FormatStampUsesTheCountrySettings) {
  countrySettings = kDayFirst24;
  EXPECT_EQ("07.03.91 09.05.03", FormatStamp({1991, 3, 7, 9, 5, 3}));
}

TEST(StampFromTimeTest, LocalTime) {
  setenv("TZ", "UTC", 1);
  // localtime_r need not reread TZ itself, so tzset must follow each change.
  tzset();
  DateTimeStamp stamp = StampFromTime(668336703);  // 1991-03-07 09:05:03 UTC
  EXPECT_EQ(1991, stamp.year);
  EXPECT_EQ(3, stamp.month);
  EXPECT_EQ(7, stamp.day);
  EXPECT_EQ(9, stamp.hour);
  EXPECT_EQ(5, stamp.minute);
  EXPECT_EQ(3, stamp.second);

  // POSIX offsets are added to local time to reach UTC, so -2 turns 09 into 11.
  setenv("TZ", "XST-2", 1);  // two hours east of UTC
  tzset();
  stamp = StampFromTime(668336703);
  EXPECT_EQ(11, stamp.hour);
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace duotext
