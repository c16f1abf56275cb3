#pragma once
// The wall clock and the steady clock behind the scheduler and the countdown,
// behind one interface so tests can drive time by hand.
#include <cstdint>
#include <ctime>

namespace vornix {

// A local moment broken down; weekday is 1 = Monday ... 7 = Sunday.
struct LocalTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 6;
};

// The local time the system shows at a moment (honours TZ).
LocalTime LocalTimeAt(std::time_t moment);

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime LocalNow() const = 0;
    // Milliseconds of a monotonic clock (uptime).
    virtual std::int64_t SteadyMilliseconds() const = 0;
    virtual void SleepMilliseconds(int ms) const = 0;
    // Milliseconds of a clock that keeps running while the machine sleeps
    // (CLOCK_BOOTTIME): what the count-down and count-up timers measure.
    virtual std::int64_t BootMilliseconds() const { return SteadyMilliseconds(); }
    // Seconds since 1970 (UTC) of the wall clock, and the local time it shows
    // at any such second: the catch-up walks a gap in these.
    virtual std::int64_t WallSeconds() const;
    virtual LocalTime LocalAt(std::int64_t wallSeconds) const;
};

class SystemClock final : public Clock {
public:
    LocalTime LocalNow() const override;
    std::int64_t SteadyMilliseconds() const override;
    void SleepMilliseconds(int ms) const override;
    std::int64_t BootMilliseconds() const override;
    std::int64_t WallSeconds() const override;
    LocalTime LocalAt(std::int64_t wallSeconds) const override;

    static const SystemClock& Instance();
};

}  // namespace vornix
