#pragma once
// A clock held as seconds since 1970 whose local time is the C library's
// local zone (set TZ): daylight saving time changes as on a real machine.
#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

namespace vornix::test {

class ZonedFakeClock final : public Clock {
public:
    explicit ZonedFakeClock(std::int64_t wallSeconds = 0) : wall_(wallSeconds) {}

    LocalTime LocalNow() const override { return LocalTimeAt(static_cast<std::time_t>(wall_.load())); }
    std::int64_t SteadyMilliseconds() const override { return steady_.load(); }
    void SleepMilliseconds(int ms) const override
    {
        steady_ += ms;
        boot_ += ms;
    }
    std::int64_t BootMilliseconds() const override { return boot_.load(); }
    std::int64_t WallSeconds() const override { return wall_.load(); }
    LocalTime LocalAt(std::int64_t wallSeconds) const override
    {
        return LocalTimeAt(static_cast<std::time_t>(wallSeconds));
    }

    void SetWall(std::int64_t wallSeconds) { wall_ = wallSeconds; }
    // Time passing while the program runs (or the machine sleeps): all clocks
    // but the monotonic one move when asleep.
    void AdvanceSeconds(std::int64_t seconds)
    {
        wall_ += seconds;
        steady_ += seconds * 1000;
        boot_ += seconds * 1000;
    }
    void SleepSeconds(std::int64_t seconds)
    {
        wall_ += seconds;
        boot_ += seconds * 1000;
    }

private:
    std::atomic<std::int64_t> wall_;
    mutable std::atomic<std::int64_t> steady_{1'000'000};
    mutable std::atomic<std::int64_t> boot_{1'000'000};
};

}  // namespace vornix::test
