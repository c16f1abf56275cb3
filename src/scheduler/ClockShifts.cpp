/*
 * Finds where the clock's UTC offset changes and tells the tick whether the current second follows
 * a forward jump or falls in a repeated local stretch. Changes from a day back to a day ahead are
 * found once and cached, and Mark and FirstNewLocalSecond refresh that cache before reading it.
 */
#include "scheduler/ClockShifts.h"

namespace vornix {

namespace {

// A change of offset matters to the tick for less than a day after it.
constexpr std::int64_t kDay = 86400;

}  // namespace

std::int64_t ClockShifts::OffsetAt(const Clock& clock, std::int64_t wall)
{
    return LocalSecondOf(clock.LocalAt(wall)) - wall;
}

std::vector<ClockShifts::Change> ClockShifts::ChangesBetween(const Clock& clock, std::int64_t from, std::int64_t to)
{
    std::vector<Change> out;
    std::int64_t offset = OffsetAt(clock, from);
    for (std::int64_t probe = from; probe < to;) {
        // Probes an hour apart; where the ends differ, the binary search narrows it to the first
        // second with the new offset.
        const std::int64_t next = probe + 3600 < to ? probe + 3600 : to;
        const std::int64_t nextOffset = OffsetAt(clock, next);
        if (nextOffset != offset) {
            std::int64_t lo = probe, hi = next;
            while (hi - lo > 1) {
                const std::int64_t mid = lo + (hi - lo) / 2;
                (OffsetAt(clock, mid) == offset ? lo : hi) = mid;
            }
            out.push_back({hi, offset, OffsetAt(clock, hi)});
        }
        offset = nextOffset;
        probe = next;
    }
    return out;
}

void ClockShifts::Refresh(const Clock& clock, std::int64_t wall)
{
    // The cached changes are reused only for the day after the moment they were found, so a day of
    // changes before it is always known.
    if (&clock == clock_ && wall >= validFrom_ && wall < validTo_)
        return;
    clock_ = &clock;
    changes_ = ChangesBetween(clock, wall - kDay, wall + kDay);
    validFrom_ = wall;
    validTo_ = wall + kDay;
}

void ClockShifts::Mark(TickMoment& moment, const Clock& clock, std::int64_t wall)
{
    Refresh(clock, wall);
    moment.movedFrom = TickMoment::kNotMoved;
    moment.repeated = false;
    for (const Change& c : changes_) {
        if (c.wall > wall)
            break;
        const std::int64_t since = wall - c.wall;
        // Example: offset 3600 to 7200 at wall W; for 3600 seconds from W, movedFrom is the local
        // now less 3600.
        if (c.after > c.before && since < c.after - c.before)
            moment.movedFrom = LocalSecondOf(moment.now) - (c.after - c.before);
        else if (c.after < c.before && since < c.before - c.after)
            moment.repeated = true;
    }
}

std::int64_t ClockShifts::FirstNewLocalSecond(const Clock& clock, std::int64_t wall)
{
    Refresh(clock, wall);
    std::int64_t first = wall + OffsetAt(clock, wall);
    for (const Change& c : changes_)
        if (c.wall <= wall && c.after < c.before && wall - c.wall < c.before - c.after)
            first = c.wall + c.before;
    return first;
}

}  // namespace vornix
