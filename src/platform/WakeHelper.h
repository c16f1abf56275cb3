#pragma once
// The wake-up helper: a separate small program that holds the one privilege
// needed to wake a suspended machine (CAP_WAKE_ALARM, set on its file by the
// package), arms a CLOCK_REALTIME_ALARM timer for the one time it is given,
// waits for it and ends. The program itself never holds the capability.
// Anyone can run the helper, so it serves only the user of the active local
// session, one pending alarm per user, and no time closer than a minute (an
// alarm due within two seconds keeps the machine from suspending).
#include <ctime>
#include <optional>
#include <string_view>

namespace vornix {

inline constexpr const char* kWakeHelperName = "vornix-wake";

// The helper's exit codes.
inline constexpr int kWakeFired = 0;
inline constexpr int kWakeFailed = 1;
inline constexpr int kWakeUsage = 2;
inline constexpr int kWakeNoCapability = 3;
inline constexpr int kWakeNotAllowed = 4;  // not the user of the active local session
inline constexpr int kWakeBusy = 5;        // the user has an alarm pending already

// Nearest and furthest ahead the helper accepts a time.
inline constexpr std::time_t kWakeMinAheadSeconds = 60;
inline constexpr std::time_t kWakeMaxAheadSeconds = 400L * 24 * 3600;

// The helper's one argument: seconds since 1970 (UTC), decimal digits only,
// at least a minute and at most the limit ahead of `now`. Anything else is
// refused.
inline std::optional<std::time_t> ParseWakeTime(std::string_view text, std::time_t now)
{
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    std::time_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < now + kWakeMinAheadSeconds || value > now + kWakeMaxAheadSeconds)
        return std::nullopt;
    return value;
}

}  // namespace vornix
