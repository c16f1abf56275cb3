#pragma once
// The started fixed-point tasks as an iCalendar (RFC 5545) feed: one event
// with a display alarm per task, at the task's local wall-clock time (floating
// time, as the scheduler reads the local clock wherever the machine is).
// Timers and system timing have no calendar form and are left out.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/LocalZone.h"
#include "tasks/TaskState.h"
#include "tasks/TimeTask.h"

namespace vornix {

struct CalendarEvent {
    int row = 0;  // 1-based list position of its task
    std::string uid;
};

struct LeftOutTask {
    int row = 0;
    std::string time;    // the schedule text
    std::string reason;  // one line
};

struct CalendarFeed {
    std::string text;
    std::vector<CalendarEvent> events;
    std::vector<LeftOutTask> leftOut;  // timers, system timing, tasks that never fire
};

// The local clock's forward jumps are looked up this far ahead.
inline constexpr int kCalendarExceptionYears = 20;

struct CalendarContext {
    LocalTime now;                 // first occurrences are at or after this local moment
    std::time_t stamp = 0;         // DTSTAMP, the moment the feed is made
    std::vector<ClockJump> jumps;  // forward jumps of the local clock, from a day before `now`
};

// The context for the real clock and zone.
CalendarContext CurrentCalendarContext();

// "YYYY-MM-DD HH:MM:SS", the next local moment at or after the context's now
// at which the scheduler fires the task; "" for a stopped task, a timer, or
// one that never fires again.
// `state` (optional) adds what the record does not hold: skips, pauses, the
// second it last fired at.
std::string NextDueLocalText(const TimeTask& task, const CalendarContext& context,
                             const TaskState* state = nullptr);
// The same as a local second (seconds since 30 December 1899).
std::optional<std::int64_t> NextDueLocalSecondOf(const TaskState& state, const CalendarContext& context);

// `states` (optional, one per task) carry the holds: a held task's events
// start where the program fires it again.
CalendarFeed WriteCalendar(const std::vector<TimeTask>& tasks, const CalendarContext& context,
                           const TaskStateList* states = nullptr);

}  // namespace vornix
