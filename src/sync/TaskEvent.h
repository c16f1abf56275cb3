#pragma once
// One clock-time task as one iCalendar VEVENT, and back. The time is the
// local zone's wall clock (DTSTART with its TZID and VTIMEZONE), repeats are
// an RRULE, the reminder text the SUMMARY, a display alarm rings it in other
// calendars, and the program's own fields ride in X-VORNIX-* properties so
// another copy rebuilds the task exactly. Timers and system timing stay on
// their machine.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/LocalZone.h"
#include "tasks/TimeTask.h"

namespace vornix {

// Largest calendar object read; a bigger one is refused unread.
inline constexpr std::size_t kEventMaxBytes = 256 * 1024;

struct EventContext {
    LocalTime now;                 // repeats and once tasks start at their first time from here
    std::time_t stamp = 0;         // DTSTAMP
    std::string zone;              // the local zone's name; empty: floating time
    std::vector<ClockJump> jumps;  // forward jumps of the local clock ahead
};

// The context for the real clock and zone.
EventContext CurrentEventContext();

// True for the tasks that sync: fixed-point tasks whose day rule can fire.
bool TaskSyncs(const TimeTask& task, std::string* whyNot = nullptr);

// The whole calendar object (VCALENDAR with a VTIMEZONE and one VEVENT);
// nothing, with the reason, for a task that does not sync.
std::optional<std::string> WriteTaskEvent(const TimeTask& task, const std::string& uid,
                                          const EventContext& context, std::string* whyNot = nullptr);

struct EventTask {
    std::string uid;
    TimeTask task;
    bool ours = false;  // written by this program (carries its X-VORNIX-* fields)
};

// The task a calendar object stands for, when the schedule kinds express its
// times exactly; nothing, with the reason in one line, otherwise (too big,
// not iCalendar, several events, an all-day event, a rule with an end or an
// interval, another zone's repeats, a field too wide for the task table).
std::optional<EventTask> ReadTaskEvent(std::string_view ics, std::string* whyNot = nullptr);

}  // namespace vornix
