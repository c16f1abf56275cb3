#pragma once
// A repeating task held back without being stopped, stored beside its record:
// skipped through one of its times, paused until a day, or both.
#include <cstdint>
#include <string>

namespace vornix {

// Longest schedule text a hold keeps (bytes of UTF-8).
inline constexpr std::size_t kHoldTimeMaxBytes = 1024;

struct HoldRow {
    int record = 0;    // 1-based record number in file order
    std::string time;  // the record's schedule text when the hold was set: an edit drops it
    // Local seconds since 30 December 1899; INT64_MIN: none.
    std::int64_t skippedThrough = INT64_MIN;
    std::int64_t pausedUntil = INT64_MIN;

    bool Empty() const { return skippedThrough == INT64_MIN && pausedUntil == INT64_MIN; }
    bool operator==(const HoldRow&) const = default;
};

}  // namespace vornix
