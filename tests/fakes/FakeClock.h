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
    void SleepMilliseconds(int ms) const override { steady_ += ms; }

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
    }

private:
    mutable std::mutex mutex_;
    double value_;
    mutable std::atomic<std::int64_t> steady_{1'000'000};
};

}  // namespace vornix::test
