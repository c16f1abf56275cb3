#pragma once
// Where the local clock changed its offset shortly before a moment, as the
// tick reads it: just after a forward jump the skipped times fire late by the
// jump; in a repeated stretch clock-time tasks stay quiet. Looked up once a
// day from the clock, then answered from memory every second.
#include <cstdint>
#include <vector>

#include "platform/Clock.h"
#include "scheduler/Schedule.h"

namespace vornix {

class ClockShifts {
public:
    // Sets the moment's movedFrom and repeated for the wall second `wall`
    // (the moment of that second on `clock`).
    void Mark(TickMoment& moment, const Clock& clock, std::int64_t wall);
    // The first local second, at or after the one `wall` shows, that the clock
    // has not shown before (past a repeated stretch the clock is in).
    std::int64_t FirstNewLocalSecond(const Clock& clock, std::int64_t wall);

    struct Change {
        std::int64_t wall = 0;    // the first wall second with the new offset
        std::int64_t before = 0;  // local second = wall second + offset
        std::int64_t after = 0;
    };
    // The changes of offset within [from, to], found hour by hour, then to the
    // second (zones never change twice within an hour).
    static std::vector<Change> ChangesBetween(const Clock& clock, std::int64_t from, std::int64_t to);
    static std::int64_t OffsetAt(const Clock& clock, std::int64_t wall);

private:
    void Refresh(const Clock& clock, std::int64_t wall);

    std::vector<Change> changes_;
    const Clock* clock_ = nullptr;
    std::int64_t validFrom_ = 1;
    std::int64_t validTo_ = 0;  // [validFrom_, validTo_): changes_ covers a day back from there
};

}  // namespace vornix
