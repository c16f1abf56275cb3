#pragma once
// The in-memory form of one task record: the schedule text taken apart into
// the kind and numbers the scheduler and the action runner read every second.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CloseAction.h"

namespace vornix {

// One kind per schedule text; the first four are fixed-point tasks.
enum class ScheduleKind : std::uint8_t {
    EveryDay,      // 每天 08:30:00
    Once,          // 仅一次 23:30:00
    Weekdays,      // 星期一三五 08:30:00 [周限一三五]
    GivenDate,     // 2010年7月6日 12:00:00
    SystemTiming,  // 系统计时 01:30:00
    CountUp,       // 正计时 3630 (...)
    CountDown,     // 倒计时 5400 (...)
};

constexpr bool IsFixedPoint(ScheduleKind kind)
{
    return kind <= ScheduleKind::GivenDate;
}
// Fires when the clock shows the task's time (a fixed point or system timing).
constexpr bool IsClockTime(ScheduleKind kind)
{
    return kind <= ScheduleKind::SystemTiming;
}

struct TaskState {
    bool started = false;
    bool loop = false;
    ScheduleKind kind = ScheduleKind::CountDown;

    bool weekdays[7] = {};  // Monday first; Weekdays only
    bool weekLimit = false;
    bool weeks[5] = {};     // weeks 1-4 of the month, then the tail (days 29-31)
    double date = 0.0;      // GivenDate only
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;

    std::int64_t totalSeconds = 0;
    std::int64_t elapsedSeconds = 0;  // never stored
    // Never stored: the boot clock, in milliseconds, at which a running timer's
    // count would have been 0. INT64_MIN: not counting on the boot clock yet.
    std::int64_t countBaseBootMs = INT64_MIN;

    std::string popup;
    std::string audio;
    std::string open;
    std::string visit;
    CloseAction close = CloseAction::None;
    bool forced = false;
    std::string notes;

    std::string statusText;  // never stored
    // Never stored: the local date and time (seconds since 30 Dec 1899) at which a
    // clock-time task last fired, so a repeated hour (end of daylight saving time,
    // a clock set back) cannot fire it twice. INT64_MIN: not fired yet.
    std::int64_t lastFiredLocalSecond = INT64_MIN;
    // Held back without being stopped (kept apart from the record): a clock-time
    // task does not fire at or before the local second it is skipped through,
    // nor before the local second it is paused until. INT64_MIN: no hold.
    std::int64_t skippedThroughLocalSecond = INT64_MIN;
    std::int64_t pausedUntilLocalSecond = INT64_MIN;
};

using TaskStateList = std::vector<TaskState>;

}  // namespace vornix
