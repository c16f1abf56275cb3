#pragma once
// Deciding, once a second, whether a task is due, and the status texts shown
// for the selected task.
#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "tasks/DateValue.h"
#include "tasks/TaskState.h"

namespace vornix {

// "08:05:09": two digits at least per number, joined with ":".
std::string ClockText(int hour, int minute, int second);

// "星期一" ... "星期日" for the weekday of a date-time value.
std::string WeekdayText(double dateValue);
// The same for a weekday number, 1 = Monday ... 7 = Sunday.
std::string WeekdayText(int weekday);

// Seconds since 30 December 1899 00:00 of a local moment (no zone involved).
std::int64_t LocalSecondOf(const LocalTime& t);

// One clock reading with what every task of a tick compares against.
struct TickMoment {
    LocalTime now;
    double today = 0.0;  // the date of `now` as a clamped date-time value (midnight)
    // The boot clock (keeps running in sleep) at this tick; kNoBootClock: timers
    // count one second per tick.
    std::int64_t bootMs = kNoBootClock;
    static constexpr std::int64_t kNoBootClock = INT64_MIN;
    // Just after a forward jump of the clock: the skipped local second whose
    // tasks fire now (as far past the jump as they lay past its start).
    std::int64_t movedFrom = kNotMoved;
    static constexpr std::int64_t kNotMoved = INT64_MIN;
    // The clock shows this local time a second time (it was set back, as at
    // the end of summer time): clock-time tasks fired at its first showing.
    bool repeated = false;
};
TickMoment MomentOf(const LocalTime& now);
TickMoment MomentOf(const LocalTime& now, std::int64_t bootMs);

// True when a fixed-point task's day rules (weekdays and week bands, or its
// given date) keep it from firing on the day with this weekday (1 = Monday),
// day of the month and date value. Everyday and once tasks are never blocked.
inline bool DayBlocked(const TaskState& s, int weekday, int dayOfMonth, double today)
{
    if (s.kind == ScheduleKind::Weekdays) {
        const int day = dayOfMonth;
        const int band = day <= 7 ? 0 : day <= 14 ? 1 : day <= 21 ? 2 : day <= 28 ? 3 : 4;
        return weekday < 1 || weekday > 7 || !s.weekdays[weekday - 1] || (s.weekLimit && !s.weeks[band]);
    }
    if (s.kind == ScheduleKind::GivenDate) {
        const double date = s.date;
        const bool inRange = date >= kMinDateValue && date <= kMaxDateValue;  // false for NaN
        return today != (inRange ? date : ClampDateValue(date));
    }
    return false;
}

// True when the task is due at `now`. Counting timers count one tick here;
// with wantText the state's statusText is rebuilt. A task that is not started
// always gets "该任务未启动". A clock-time task (fixed point or system timing)
// fires at most once for one local date and time.
bool EvaluateTask(TaskState& state, bool wantText, const LocalTime& now);
inline bool EvaluateTask(TaskState& state, bool wantText, const TickMoment& moment);
// Reads the clock once and evaluates against that reading.
bool EvaluateTask(TaskState& state, bool wantText, const Clock& clock);

// Only once, a given date, or a timer without repetition: switched off when it fires.
bool FiresOnlyOnce(const TaskState& state);

namespace schedule_detail {
// The parts of an evaluation that build texts or are rare stay out of line.
void SetNotStartedText(TaskState& state);
void SetFixedPointText(TaskState& state, const LocalTime& now);
void SetSystemTimingText(TaskState& state, const LocalTime& now);
void SetCountingText(TaskState& state);
bool ClockTimeDue(TaskState& state, const LocalTime& now);
// The task's clock time is the skipped second moved to this one, on a day its
// rules allow.
bool MovedDue(TaskState& state, const TickMoment& moment);
// One tick of a count-down or count-up: at least one second, more when the
// boot clock says more time passed since the count began (a sleep, a late tick).
inline void CountTick(TaskState& s, std::int64_t bootMs)
{
    s.elapsedSeconds += 1;
    if (bootMs == TickMoment::kNoBootClock)
        return;
    if (s.countBaseBootMs == TickMoment::kNoBootClock) {
        s.countBaseBootMs = bootMs - s.elapsedSeconds * 1000;
        return;
    }
    const std::int64_t passed = (bootMs - s.countBaseBootMs) / 1000;
    if (passed > s.elapsedSeconds)
        s.elapsedSeconds = passed;
}
}  // namespace schedule_detail

// Inline: the tick runs this once per task every second.
inline bool EvaluateTask(TaskState& s, bool wantText, const TickMoment& moment)
{
    using namespace schedule_detail;
    const LocalTime& now = moment.now;
    if (!s.started) {
        SetNotStartedText(s);
        s.countBaseBootMs = TickMoment::kNoBootClock;  // a stopped timer does not count
        return false;
    }
    const bool clockMatch = now.hour == s.hour && now.minute == s.minute && now.second == s.second;
    if (IsFixedPoint(s.kind)) {
        if (wantText)
            SetFixedPointText(s, now);
        if (moment.repeated)
            return false;
        if (moment.movedFrom != TickMoment::kNotMoved && MovedDue(s, moment))
            return true;
        // The day rules only matter in the rare second the clock matches.
        return clockMatch && !DayBlocked(s, now.weekday, now.day, moment.today) && ClockTimeDue(s, now);
    }
    if (s.kind == ScheduleKind::SystemTiming) {
        if (wantText)
            SetSystemTimingText(s, now);
        if (moment.repeated)
            return false;
        if (moment.movedFrom != TickMoment::kNotMoved && MovedDue(s, moment))
            return true;
        return clockMatch && ClockTimeDue(s, now);
    }
    CountTick(s, moment.bootMs);
    if (wantText)
        SetCountingText(s);
    return s.elapsedSeconds >= s.totalSeconds;
}

}  // namespace vornix
