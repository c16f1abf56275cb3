#pragma once
// The in-memory form of one task record: the schedule text taken apart into
// the flags and numbers the scheduler and the action runner read every second.
#include <cstdint>
#include <string>
#include <vector>

namespace vornix {

struct TaskState {
    bool started = false;
    bool fixedPoint = false;
    bool loop = false;

    bool everyDay = false;
    bool once = false;
    bool weekdayMode = false;
    bool weekdays[7] = {};  // Monday first
    bool weekLimit = false;
    bool weeks[5] = {};     // weeks 1-4 of the month, then the tail (days 29-31)
    bool givenDate = false;
    double date = 0.0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;

    bool systemTiming = false;
    bool countUp = false;
    bool countDown = false;
    std::int64_t totalSeconds = 0;
    std::int64_t elapsedSeconds = 0;  // never stored
    // Never stored: the boot clock, in milliseconds, at which a running timer's
    // count would have been 0. INT64_MIN: not counting on the boot clock yet.
    std::int64_t countBaseBootMs = INT64_MIN;

    std::string popup;
    std::string audio;
    std::string open;
    std::string visit;
    std::int32_t closeChoice = -1;
    bool forced = false;
    std::string notes;

    std::string statusText;  // never stored
    // Never stored: the local date and time (seconds since 30 Dec 1899) at which a
    // clock-time task last fired, so a repeated hour (end of daylight saving time,
    // a clock set back) cannot fire it twice. INT64_MIN: not fired yet.
    std::int64_t lastFiredLocalSecond = INT64_MIN;
};

using TaskStateList = std::vector<TaskState>;

}  // namespace vornix
