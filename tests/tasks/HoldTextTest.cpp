/*
 * Checks that HoldText renders a task state's skipped-through and paused-until local seconds as
 * month/day text, joined when both are set and empty when both are INT64_MIN.
 */
#include <gtest/gtest.h>

#include "tasks/DateValue.h"
#include "tasks/HoldText.h"

namespace vornix {
namespace {

std::int64_t DayStart(int y, int m, int d)
{
    // Local seconds at the start of a day: the day value times 86400.
    return static_cast<std::int64_t>(DateValueOf(y, m, d)) * 86400;
}

// What the 时间 column adds to the schedule text of a held task.
TEST(HoldText, NamesTheDaysOfTheHold)
{
    const struct {
        std::int64_t skipped;
        std::int64_t paused;
        const char* text;
    } rows[] = {
        {INT64_MIN, INT64_MIN, ""},
        {DayStart(2026, 12, 16) + 8 * 3600 + 30 * 60, INT64_MIN, "（跳过至 12月16日）"},
        {DayStart(2026, 12, 16) + 86399, INT64_MIN, "（跳过至 12月16日）"},
        {INT64_MIN, DayStart(2027, 1, 5), "（暂停至 1月5日）"},
        {DayStart(2027, 1, 2), DayStart(2027, 1, 5), "（跳过至 1月2日，暂停至 1月5日）"},
    };
    // A time of 86399 seconds into the day, its last second, still names the same day as 08:30 on
    // it.
    for (const auto& row : rows) {
        TaskState s;
        s.skippedThroughLocalSecond = row.skipped;
        s.pausedUntilLocalSecond = row.paused;
        EXPECT_EQ(HoldText(s), row.text);
    }
}

}  // namespace
}  // namespace vornix
