#include "platform/LocalZone.h"

namespace vornix {

namespace {

long OffsetAt(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

}  // namespace

std::vector<ClockJump> ForwardClockJumps(std::time_t from, std::time_t to)
{
    // Zones change their offset at most a few times a year, never twice
    // within an hour, so hourly samples find every change.
    constexpr std::time_t kStep = 3600;
    std::vector<ClockJump> jumps;
    long offset = OffsetAt(from);
    for (std::time_t t = from; t < to;) {
        const std::time_t next = t + kStep < to ? t + kStep : to;
        const long nextOffset = OffsetAt(next);
        if (nextOffset > offset) {
            // The first second with the new offset.
            std::time_t lo = t, hi = next;
            while (hi - lo > 1) {
                const std::time_t mid = lo + (hi - lo) / 2;
                (OffsetAt(mid) == offset ? lo : hi) = mid;
            }
            jumps.push_back({LocalTimeAt(hi - 1), LocalTimeAt(hi)});
        }
        offset = nextOffset;
        t = next;
    }
    return jumps;
}

}  // namespace vornix
