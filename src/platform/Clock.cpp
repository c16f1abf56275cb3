/*
 * Implements the clock interface over the C library, std::chrono and clock_gettime, and provides
 * one process-wide SystemClock.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace vornix {

LocalTime LocalTimeAt(std::time_t moment)
{
    std::tm tm{};
    localtime_r(&moment, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    // tm counts Sunday as 0, so it becomes 7 and the week runs from Monday 1 to Sunday 7.
    t.weekday = tm.tm_wday == 0 ? 7 : tm.tm_wday;
    return t;
}

LocalTime SystemClock::LocalNow() const
{
    return LocalTimeAt(std::time(nullptr));
}

std::int64_t SystemClock::SteadyMilliseconds() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::BootMilliseconds() const
{
    timespec ts{};
    // When CLOCK_BOOTTIME is unavailable, the monotonic clock stands in; that clock does not count
    // time asleep.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        return SteadyMilliseconds();
    // For example, 12 s and 345678901 ns give 12345 ms.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::int64_t SystemClock::WallSeconds() const
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

LocalTime SystemClock::LocalAt(std::int64_t wallSeconds) const
{
    return LocalTimeAt(static_cast<std::time_t>(wallSeconds));
}

std::int64_t Clock::WallSeconds() const
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

LocalTime Clock::LocalAt(std::int64_t wallSeconds) const
{
    return LocalTimeAt(static_cast<std::time_t>(wallSeconds));
}

void SystemClock::SleepMilliseconds(int ms) const
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

const SystemClock& SystemClock::Instance()
{
    // Built on first use; C++ makes this local static's initialisation thread-safe.
    static const SystemClock clock;
    return clock;
}

}  // namespace vornix
