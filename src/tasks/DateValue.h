#pragma once
// The date-time value: days since 30 December 1899 (local time), the fraction
// being the time of day. Negative values count days before that date with the
// fraction still running forward from midnight (-1.25 is 29 Dec 1899 06:00).
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace vornix {

// Midnight of the first and of the last day of the range; the times of those
// days lie just beyond (-657434.5 is 1 January 100 12:00).
inline constexpr double kMinDateValue = -657434.0;   // 1 January 100
inline constexpr double kMaxDateValue = 2958465.0;   // 31 December 9999

// What ReadDateText gives for a text that is no date: 30 December 1899,
// midnight. It lies in the past, so a given-date task with such a text never fires.
inline constexpr double kNoDateValue = 0.0;

// NaN, and a value whose day lies outside the range, become the nearer
// bound's midnight; any other value is kept with its time.
double ClampDateValue(double value);

// Days of a calendar date (proleptic Gregorian) plus a time of day.
double DateValueOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
double DateValueOf(const LocalTime& t);

// The calendar date and time of a value, rounded to the nearest second.
// The value is clamped first; a value past the range is its last day at midnight.
LocalTime LocalTimeOf(double value);

// The date part (midnight) of a value.
double DatePartOf(double value);

// "2010年7月8日14时3分": see the date text rules; midnight writes the date only.
std::string DateText(double value);
std::string DateText(const LocalTime& t);

// Reads every text DateText writes, and also "2010-7-8", "2010/7/8" with an
// optional " 14:03:00" or "T14:03:00". Anything else gives kNoDateValue.
double ReadDateText(std::string_view text);

}  // namespace vornix
