#pragma once
// Where the local clock jumps forward (daylight saving time starting, a zone
// changing its offset): the wall-clock times in between never occur, so a
// task set to one of them does not fire that day.
#include <ctime>
#include <vector>

#include "platform/Clock.h"

namespace vornix {

struct ClockJump {
    LocalTime lastBefore;  // the last local second shown before the jump
    LocalTime firstAfter;  // the first one shown after it
};

// Forward jumps of the C library's local zone (honours TZ) between two moments.
std::vector<ClockJump> ForwardClockJumps(std::time_t from, std::time_t to);

}  // namespace vornix
