#pragma once
// A clock that moves only when the test says so. Sleeping advances it.
#include <atomic>
#include <mutex>

#include "platform/Clock.h"
#include "tasks/DateValue.h"

namespace vornix::test {

class FakeClock final : public Clock {
public:
    explicit FakeClock(double dateValue = DateValueOf(2024, 1, 1, 8, 0, 0)) : value_(dateValue) {}

    LocalTime LocalNow() const override
    {
        std::lock_guard lock(mutex_);
        return LocalTimeOf(value_);
    }
    std::int64_t SteadyMilliseconds() const override { return steady_.load(); }
    void SleepMilliseconds(int ms) const override
    {
        steady_ += ms;
        boot_ += ms;
    }
    std::int64_t BootMilliseconds() const override { return boot_.load(); }
    // The local time counts as the zone's (no daylight saving time here).
    std::int64_t WallSeconds() const override
    {
        std::lock_guard lock(mutex_);
        return WallOf(value_);
    }
    LocalTime LocalAt(std::int64_t wallSeconds) const override
    {
        return LocalTimeOf(kEpochDateValue + static_cast<double>(wallSeconds) / 86400.0);
    }

    void Set(double dateValue)
    {
        std::lock_guard lock(mutex_);
        value_ = dateValue;
    }
    void Set(int y, int mo, int d, int h, int mi, int s) { Set(DateValueOf(y, mo, d, h, mi, s)); }
    void AdvanceSeconds(int seconds)
    {
        std::lock_guard lock(mutex_);
        value_ = DateValueOf(LocalTimeOf(value_)) + seconds / 86400.0;
        steady_ += seconds * 1000LL;
        boot_ += seconds * 1000LL;
    }
    // The machine slept: the wall clock and the boot clock moved, the
    // monotonic one did not.
    void SleepSeconds(int seconds)
    {
        std::lock_guard lock(mutex_);
        value_ = DateValueOf(LocalTimeOf(value_)) + seconds / 86400.0;
        boot_ += seconds * 1000LL;
    }
    // Only the boot clock moves (a tick that comes late by this much).
    void AdvanceBootMilliseconds(std::int64_t ms) { boot_ += ms; }

private:
    static constexpr double kEpochDateValue = 25569.0;  // 1 January 1970
    static std::int64_t WallOf(double value)
    {
        const double seconds = (DateValueOf(LocalTimeOf(value)) - kEpochDateValue) * 86400.0;
        return static_cast<std::int64_t>(seconds < 0 ? seconds - 0.5 : seconds + 0.5);
    }

    mutable std::mutex mutex_;
    double value_;
    mutable std::atomic<std::int64_t> steady_{1'000'000};
    mutable std::atomic<std::int64_t> boot_{1'000'000};
};

}  // namespace vornix::test
