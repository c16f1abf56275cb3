#pragma once
// A fixed-point task's times in iCalendar terms: its first day, its RRULE and
// the days the rule names but the local clock never shows the time. The
// calendar feed and the sync write events from the same rule.
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/LocalZone.h"
#include "scheduler/NextDue.h"
#include "tasks/TaskState.h"

namespace vornix {

// The task's clock time on a day (a date value).
LocalTime MomentOn(double dateValue, const TaskState& s);

// "20270101T083000": a local date-time value.
std::string IcsDateTime(const LocalTime& t);

// The first day, from `now` on, on which the scheduler fires the task.
std::optional<double> FirstFireDay(const TaskState& s, const LocalTime& now, const SkippedLocalTimes& skipped);

// True for the kinds written with an RRULE (every day, weekdays).
bool IcsRepeats(const TaskState& s);

// "FREQ=DAILY", "FREQ=WEEKLY;BYDAY=MO,WE", or with week bands
// "FREQ=MONTHLY;BYDAY=MO;BYMONTHDAY=1,...,7".
std::string IcsRecurrenceRule(const TaskState& s);

// Occurrences of a repeating task, from firstDay on for `years`, that fall in
// a forward jump of the clock (the scheduler never fires them), as local times.
std::vector<LocalTime> SkippedOccurrences(const TaskState& s, double firstDay, int years,
                                          const std::vector<ClockJump>& jumps);

}  // namespace vornix
