/*
 * Turns a fixed-point task's schedule into iCalendar pieces: its clock time on a given day, a
 * local date-time string, the first second and day the scheduler would fire it, and its RRULE
 * text. The first-fire functions go through NextDueLocalSecond with the tick's own rules, so
 * calendar events agree with what the program does.
 */
#include "scheduler/IcsRule.h"

#include <cstdint>
#include <cstdio>

#include "scheduler/Schedule.h"
#include "tasks/DateValue.h"

namespace vornix {

namespace {

// A repeating rule that has no day left within this many days never fires.
constexpr int kFirstDaySearch = 800;

// Index 0 is Monday, matching the task's weekdays flags (weekday number minus one).
const char* const kIcsWeekdays[7] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

}  // namespace

LocalTime MomentOn(double dateValue, const TaskState& s)
{
    LocalTime t = LocalTimeOf(dateValue);
    t.hour = s.hour;
    t.minute = s.minute;
    t.second = s.second;
    return t;
}

std::string IcsDateTime(const LocalTime& t)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

std::optional<std::int64_t> FirstFireSecond(const TaskState& s, const LocalTime& now,
                                            const SkippedLocalTimes& skipped)
{
    const std::int64_t from = LocalSecondOf(now);
    const bool givenDate = s.kind == ScheduleKind::GivenDate;
    // A given date gets an end of half the int64 range and no day cap; repeating kinds look 801
    // days ahead at most.
    const std::int64_t until = givenDate ? INT64_MAX / 2 : from + (kFirstDaySearch + 1) * 86400LL;
    return NextDueLocalSecond(s, from, until, skipped, givenDate ? INT32_MAX : kFirstDaySearch);
}

std::optional<double> FirstFireDay(const TaskState& s, const LocalTime& now, const SkippedLocalTimes& skipped)
{
    // Marked started with no last-fired second, so a stopped task, or one that just fired, still
    // reports its next day.
    TaskState copy = s;
    copy.started = true;
    copy.lastFiredLocalSecond = INT64_MIN;
    const auto at = FirstFireSecond(copy, now, skipped);
    if (!at)
        return std::nullopt;
    // The day the time belongs to: a time moved past a jump at midnight fires the next day.
    std::int64_t day = (*at >= 0 ? *at : *at - 86399) / 86400;
    // If this day's clock time does not fire at *at, the time came from the day before: on a 23:00
    // -> 00:00 jump, a 23:30 task fires at 00:30 of day D, and the day becomes D-1.
    if (skipped.FiringSecond(day * 86400 + ClockSecondOfDay(s)) != *at)
        --day;
    return static_cast<double>(day);
}

bool IcsRepeats(const TaskState& s)
{
    return s.kind == ScheduleKind::EveryDay || s.kind == ScheduleKind::Weekdays;
}

std::string IcsRecurrenceRule(const TaskState& s)
{
    if (s.kind == ScheduleKind::EveryDay)
        return "FREQ=DAILY";
    std::string days;
    for (int i = 0; i < 7; ++i)
        if (s.weekdays[i])
            days += std::string(days.empty() ? "" : ",") + kIcsWeekdays[i];
    // Without week bands each chosen weekday repeats weekly.
    if (!s.weekLimit)
        return "FREQ=WEEKLY;BYDAY=" + days;
    // The chosen weekdays on the days of the chosen bands of the month.
    std::string monthDays;
    for (int band = 0; band < 5; ++band) {
        if (!s.weeks[band])
            continue;
        // Bands 0-3 cover days 1-7 to 22-28; band 4 covers 29-31. With FREQ=MONTHLY, BYDAY and
        // BYMONTHDAY both limit, so only chosen weekdays inside chosen bands remain.
        for (int d = band * 7 + 1; d <= (band == 4 ? 31 : band * 7 + 7); ++d)
            monthDays += (monthDays.empty() ? "" : ",") + std::to_string(d);
    }
    return "FREQ=MONTHLY;BYDAY=" + days + ";BYMONTHDAY=" + monthDays;
}

}  // namespace vornix
