#pragma once
// When the tick next fires a clock-time task (a fixed point, or a system
// timing), and when it last would have: the one rule behind the catch-up after
// a gap, the tray tip's next reminder and the calendar feed.
#include <cstdint>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/LocalZone.h"
#include "tasks/TaskState.h"

namespace vornix {

// Local seconds (LocalSecondOf) the local clock never shows: the hours a
// forward jump of daylight saving time skips.
class SkippedLocalTimes {
public:
    SkippedLocalTimes() = default;
    explicit SkippedLocalTimes(const std::vector<ClockJump>& jumps);
    // The forward jumps of the local zone (TZ) between two moments.
    static SkippedLocalTimes Between(std::time_t from, std::time_t to);

    // The local seconds [first, end) were skipped.
    void Add(std::int64_t first, std::int64_t end) { ranges_.push_back({first, end}); }

    bool Contains(std::int64_t localSecond) const;
    // The local second at which a task set to `localSecond` fires: the same
    // distance after the jump as the time lies after its start (a daily 02:30
    // on a 02:00 -> 03:00 night fires at 03:30); any other second as it is.
    std::int64_t FiringSecond(std::int64_t localSecond) const;

private:
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges_;  // [first, end)
};

// The calendar facts of one day that a task's day rules read.
struct DayFacts {
    std::int64_t day = 0;  // days since 30 December 1899
    int weekday = 6;       // 1 = Monday ... 7 = Sunday
    int dayOfMonth = 30;
    double today = 0.0;    // the day as the tick compares it (clamped date value)
};
DayFacts FactsOfDay(std::int64_t day);

// The task's second of the day when its clock time is one the clock can
// show, else -1 (the tick never matches it).
std::int64_t ClockSecondOfDay(const TaskState& s);

// True for a started task the tick fires at a clock time.
bool FiresAtClockTime(const TaskState& s);

// True when the task is held back at that local second: skipped through it,
// or paused until later.
inline bool HeldAt(const TaskState& s, std::int64_t localSecond)
{
    return localSecond <= s.skippedThroughLocalSecond || localSecond < s.pausedUntilLocalSecond;
}

// True when the tick, reading the local second `localSecond` on that day,
// fires the task (ignoring whether it fired at that very second before).
bool DueOnDay(const TaskState& s, const DayFacts& day);

// The first local second in [from, until] at which the tick fires the task:
// its clock time, moved past a forward jump of the clock (FiringSecond), not
// the second it last fired at. Searches at most `maxDays` days from `from`.
// `skipped` must hold the jumps from a day before `from` on.
std::optional<std::int64_t> NextDueLocalSecond(const TaskState& s, std::int64_t from, std::int64_t until,
                                               const SkippedLocalTimes& skipped, int maxDays = 800);

// The last such second in [from, until] (the clock showed every second of it).
// The days looked at are given, latest last; they must cover the range and
// the day before it (a time moved past a jump at midnight).
std::optional<std::int64_t> LastDueLocalSecond(const TaskState& s, std::int64_t from, std::int64_t until,
                                               const std::vector<DayFacts>& days,
                                               const SkippedLocalTimes& skipped = SkippedLocalTimes());

// The next local moment, at or after `from`, at which the tick fires a started
// clock-time task; nothing for any other task or when none comes within the search.
std::optional<LocalTime> NextDueSecond(const TaskState& s, const LocalTime& from,
                                       const SkippedLocalTimes& skipped, int maxDays = 800);

// The local moment of a local second (inverse of LocalSecondOf).
LocalTime LocalTimeOfSecond(std::int64_t localSecond);

}  // namespace vornix
