#pragma once
// A fixed-point task's times in iCalendar terms: its first day and its RRULE.
// A time the clock skips stays in the rule: calendars read it as the program
// fires it, as far past the jump as it lay past its start. The calendar feed
// and the sync write events from the same rule.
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

// The first local second, from `now` on, at which the scheduler fires the
// task as it stands (the rule the tick and the catch-up follow).
std::optional<std::int64_t> FirstFireSecond(const TaskState& s, const LocalTime& now,
                                            const SkippedLocalTimes& skipped);

// The first day, from `now` on, on which the scheduler fires the task,
// started or not.
std::optional<double> FirstFireDay(const TaskState& s, const LocalTime& now, const SkippedLocalTimes& skipped);

// True for the kinds written with an RRULE (every day, weekdays).
bool IcsRepeats(const TaskState& s);

// "FREQ=DAILY", "FREQ=WEEKLY;BYDAY=MO,WE", or with week bands
// "FREQ=MONTHLY;BYDAY=MO;BYMONTHDAY=1,...,7".
std::string IcsRecurrenceRule(const TaskState& s);

}  // namespace vornix
