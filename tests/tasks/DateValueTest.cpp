/*
 * Checks the date value the task list uses: days since 30 December 1899, with the time of day as a
 * fraction, over years 100 to 9999. The main table converts each case to a value, to text and
 * back, and to local fields; other tests cover clamping to the range, Monday-first weekdays, the
 * text formats ReadDateText accepts, and rounding to whole seconds.
 */
#include <gtest/gtest.h>

#include "tasks/DateValue.h"

namespace vornix {
namespace {

struct DateCase {
    int y, mo, d, h, mi, s;
    double value;
    const char* text;
};

class DateValueTable : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateValueTable, ValueTextAndBackAgree)
{
    const DateCase& c = GetParam();
    const double v = DateValueOf(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_NEAR(v, c.value, 1e-9);
    EXPECT_EQ(DateText(v), c.text);
    // Text drops trailing zero parts: 14:03:00 is 14时3分, 14:00 is 14时, but 00:00:05 keeps 0时0分5秒
    // because the seconds are last.
    EXPECT_NEAR(ReadDateText(c.text), v, 1e-9);
    const LocalTime t = LocalTimeOf(v);
    EXPECT_EQ(t.year, c.y);
    EXPECT_EQ(t.month, c.mo);
    EXPECT_EQ(t.day, c.d);
    EXPECT_EQ(t.hour, c.h);
    EXPECT_EQ(t.minute, c.mi);
    EXPECT_EQ(t.second, c.s);
}

// 1900-01-01 is 2.0, not 1.0, because 31 December 1899 is day 1. Before the epoch the day part
// counts down while the time still runs forward: -1.25 is day -1, the 29th, plus 0.25, so 06:00.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateValueTable,
    ::testing::Values(DateCase{1899, 12, 30, 0, 0, 0, 0.0, "1899年12月30日"},
                      DateCase{1900, 1, 1, 0, 0, 0, 2.0, "1900年1月1日"},
                      DateCase{2010, 7, 6, 0, 0, 0, 40365.0, "2010年7月6日"},
                      DateCase{2010, 7, 8, 14, 3, 0, 40367.0 + (14 * 3600 + 180) / 86400.0,
                               "2010年7月8日14时3分"},
                      DateCase{2010, 7, 8, 14, 0, 0, 40367.0 + 14 / 24.0, "2010年7月8日14时"},
                      DateCase{2010, 7, 8, 0, 0, 5, 40367.0 + 5 / 86400.0, "2010年7月8日0时0分5秒"},
                      DateCase{1899, 12, 29, 6, 0, 0, -1.25, "1899年12月29日6时"},
                      DateCase{100, 1, 1, 0, 0, 0, -657434.0, "100年1月1日"},
                      DateCase{9999, 12, 31, 0, 0, 0, 2958465.0, "9999年12月31日"},
                      // The first and last day keep their time of day.
                      DateCase{100, 1, 1, 1, 0, 0, -657434.0 - 1 / 24.0, "100年1月1日1时"},
                      DateCase{100, 1, 1, 23, 59, 59, -657434.0 - 86399 / 86400.0,
                               "100年1月1日23时59分59秒"},
                      DateCase{9999, 12, 31, 1, 0, 0, 2958465.0 + 1 / 24.0, "9999年12月31日1时"},
                      DateCase{9999, 12, 31, 23, 59, 59, 2958465.0 + 86399 / 86400.0,
                               "9999年12月31日23时59分59秒"}));

TEST(DateValue, ClampsOutsideTheRange)
{
    EXPECT_EQ(ClampDateValue(-1e9), kMinDateValue);
    EXPECT_EQ(ClampDateValue(1e9), kMaxDateValue);
    // LocalTimeOf clamps too, so a huge value still gives a year within range.
    EXPECT_EQ(LocalTimeOf(1e12).year, 9999);
}

// The range is one of days: a time on the first or last day is no value outside it.
TEST(DateValue, ClampKeepsTheTimeOnTheFirstAndLastDay)
{
    for (const double v : {-657434.0 - 1 / 24.0, -657434.0 - 86399 / 86400.0, 2958465.0 + 1 / 24.0,
                           2958465.0 + 86399 / 86400.0})
        EXPECT_EQ(ClampDateValue(v), v) << v;
    // A whole day beyond either end is outside the range and clamps to the bound.
    EXPECT_EQ(ClampDateValue(-657435.0), kMinDateValue);
    EXPECT_EQ(ClampDateValue(2958466.0), kMaxDateValue);
}

TEST(DateValue, WeekdayIsMondayFirst)
{
    EXPECT_EQ(LocalTimeOf(DateValueOf(2010, 7, 6)).weekday, 2);   // a Tuesday
    EXPECT_EQ(LocalTimeOf(DateValueOf(2024, 3, 31)).weekday, 7);  // a Sunday
    EXPECT_EQ(LocalTimeOf(DateValueOf(1899, 12, 25)).weekday, 1); // a Monday
}

struct ReadCase {
    const char* text;
    double expected;
};

class ReadDateTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadDateTable, Reads)
{
    // A tolerance is used because times of day are fractions that are not exact in binary.
    EXPECT_NEAR(ReadDateText(GetParam().text), GetParam().expected, 1e-9);
}

// Separators may be -, / or the 年月日 characters but not mixed within one date; surrounding spaces
// are trimmed; a time may follow after a space or T. Trailing text, impossible months or days, and
// unreadable input give kNoDateValue.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadDateTable,
    ::testing::Values(ReadCase{"2010-07-06", 40365.0}, ReadCase{"2010/7/6", 40365.0},
                      ReadCase{" 2010年7月6日 ", 40365.0},
                      ReadCase{"2010-7-6 12:00:00", 40365.5},
                      ReadCase{"2010-7-6T12:00", 40365.5},
                      ReadCase{"", kNoDateValue}, ReadCase{"明天", kNoDateValue},
                      ReadCase{"2010年13月1日", kNoDateValue},
                      ReadCase{"2011年2月29日", kNoDateValue},
                      // The spreadsheet's day that never was: 1900 is no leap year.
                      ReadCase{"1900年2月29日", kNoDateValue}, ReadCase{"1900-2-29 08:00", kNoDateValue},
                      ReadCase{"2000年2月29日", 36585.0},
                      ReadCase{"2010年7月6日x", kNoDateValue},
                      ReadCase{"2010-7/6", kNoDateValue},
                      ReadCase{"100-1-1 1:0", -657434.0 - 1 / 24.0},
                      ReadCase{"9999-12-31 1:0", 2958465.0 + 1 / 24.0}));

struct RoundCase {
    double value;
    int y, mo, d, h, mi, s;
};

class RoundToSecondTable : public ::testing::TestWithParam<RoundCase> {};

// Half a second before midnight rounds into the next calendar day, on both
// sides of the epoch (negative values keep their time of day running forward).
TEST_P(RoundToSecondTable, ReachesTheNextDay)
{
    const RoundCase& c = GetParam();
    const LocalTime t = LocalTimeOf(c.value);
    EXPECT_EQ(t.year, c.y);
    EXPECT_EQ(t.month, c.mo);
    EXPECT_EQ(t.day, c.d);
    EXPECT_EQ(t.hour, c.h);
    EXPECT_EQ(t.minute, c.mi);
    EXPECT_EQ(t.second, c.s);
}

// -1.9999999 is day -1, the 29th, plus almost a whole day, so rounding to the second carries it to
// 30 December 00:00; likewise -0.9999999 rounds from day 0 to the 31st. At the top end, the carry
// stops at 23:59:59 on 31 December 9999.
INSTANTIATE_TEST_SUITE_P(
    Values, RoundToSecondTable,
    ::testing::Values(RoundCase{40365.0 + 0.9999999, 2010, 7, 7, 0, 0, 0},
                      RoundCase{-1.9999999, 1899, 12, 30, 0, 0, 0},
                      RoundCase{-2.9999999, 1899, 12, 29, 0, 0, 0},
                      RoundCase{-0.9999999, 1899, 12, 31, 0, 0, 0},
                      RoundCase{-1.5, 1899, 12, 29, 12, 0, 0},
                      // Nothing rounds past the last second of the range.
                      RoundCase{2958465.0 + 0.9999999, 9999, 12, 31, 23, 59, 59},
                      RoundCase{-657434.0 - 0.9999999, 100, 1, 2, 0, 0, 0}));

}  // namespace
}  // namespace vornix
