#pragma once
// A reminder put off for a while: what it showed, when it shows again.
#include <cstdint>
#include <string>

namespace vornix {

// Longest text a snoozed reminder keeps (bytes of UTF-8); a task field holds
// at most 512 GBK bytes, so this never cuts one.
inline constexpr std::size_t kSnoozeTextMaxBytes = 2048;
// Most snoozes kept at a time; more are refused.
inline constexpr int kSnoozeMaxRows = 100;
// Longest a reminder can be put off, in minutes (a day).
inline constexpr int kSnoozeMaxMinutes = 1440;

struct SnoozeRow {
    std::int64_t id = 0;  // set by the store
    double due = 0.0;     // local date value at which it shows again
    int minutes = 0;      // the length it was put off for
    std::string text;     // the reminder text
    std::string audio;    // its sound, if any
    std::string notes;    // the task's notes

    bool operator==(const SnoozeRow&) const = default;
};

// Within the limits above, with a due value that is a number.
bool SnoozeRowAcceptable(const SnoozeRow& row);

}  // namespace vornix
