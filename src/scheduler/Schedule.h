#pragma once
// Deciding, once a second, whether a task is due, and the status texts shown
// for the selected task.
#include <cstdint>
#include <string>

#include "platform/Clock.h"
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

// True when the task is due at `now`. Counting timers count one tick here;
// with wantText the state's statusText is rebuilt. A task that is not started
// always gets "该任务未启动". A clock-time task (fixed point or system timing)
// fires at most once for one local date and time.
bool EvaluateTask(TaskState& state, bool wantText, const LocalTime& now);
// Reads the clock once and evaluates against that reading.
bool EvaluateTask(TaskState& state, bool wantText, const Clock& clock);

// Only once, a given date, or a timer without repetition: switched off when it fires.
bool FiresOnlyOnce(const TaskState& state);

}  // namespace vornix
