/*
 * Turns a state's skip and pause seconds into the bracketed note shown after a held task's
 * schedule, giving only the month and day of each.
 */
#include "tasks/HoldText.h"

#include "tasks/DateValue.h"

namespace vornix {

namespace {

std::string DayText(std::int64_t localSecond)
{
    // Floor division, so a second before the epoch day falls on its own day: -1 gives day -1, not
    // 0.
    const std::int64_t day = localSecond >= 0 ? localSecond / 86400 : -((-localSecond + 86399) / 86400);
    const LocalTime t = LocalTimeOf(static_cast<double>(day));
    return std::to_string(t.month) + "月" + std::to_string(t.day) + "日";
}

}  // namespace

std::string HoldText(const TaskState& s)
{
    std::string parts;
    if (s.skippedThroughLocalSecond != INT64_MIN)
        parts = "跳过至 " + DayText(s.skippedThroughLocalSecond);
    if (s.pausedUntilLocalSecond != INT64_MIN)
        parts += (parts.empty() ? "" : "，") + std::string("暂停至 ") + DayText(s.pausedUntilLocalSecond);
    return parts.empty() ? std::string() : "（" + parts + "）";
}

}  // namespace vornix
