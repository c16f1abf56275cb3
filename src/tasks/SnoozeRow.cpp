/*
 * Checks a snoozed reminder against the limits declared beside SnoozeRow.
 */
#include "tasks/SnoozeRow.h"

#include <cmath>

#include "tasks/DateValue.h"

namespace vornix {

bool SnoozeRowAcceptable(const SnoozeRow& row)
{
    // The extra day admits times during 31 December 9999. isfinite rejects NaN and infinities
    // before the range test.
    return std::isfinite(row.due) && row.due >= kMinDateValue && row.due <= kMaxDateValue + 1 &&
           row.minutes >= 1 && row.minutes <= kSnoozeMaxMinutes &&
           row.text.size() <= kSnoozeTextMaxBytes && row.audio.size() <= kSnoozeTextMaxBytes &&
           row.notes.size() <= kSnoozeTextMaxBytes;
}

}  // namespace vornix
