#pragma once
// The schedule text of a task record, its parsing into a TaskState, the close
// actions, the timer units and the duration text.
//
// Schedule text forms (pieces joined by single spaces):
//   每天 08:30:00 | 仅一次 23:30:00 | 星期一三五 08:30:00 [周限一三五] | 2010年7月6日 12:00:00
//   系统计时 01:30:00 | 正计时 3630 (1.00833333 时) | 倒计时 5400 (1.5 时)
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tasks/TaskState.h"
#include "tasks/TimeTask.h"

namespace vornix {

// Keywords of the schedule text, compared exactly.
inline constexpr std::string_view kEveryDayWord = "每天";
inline constexpr std::string_view kOnceWord = "仅一次";
inline constexpr std::string_view kWeekdayWord = "星期";
inline constexpr std::string_view kWeekLimitWord = "周限";
inline constexpr std::string_view kSystemTimingWord = "系统计时";
inline constexpr std::string_view kCountUpWord = "正计时";
inline constexpr std::string_view kCountDownWord = "倒计时";
inline constexpr std::string_view kForcedSuffix = "(强制执行)";

// Weekday characters Monday..Sunday, and week-of-month characters (weeks 1-4, tail).
inline constexpr std::array<std::string_view, 7> kWeekdayChars = {"一", "二", "三", "四",
                                                                  "五", "六", "日"};
inline constexpr std::array<std::string_view, 5> kWeekChars = {"一", "二", "三", "四", "五"};

// The six close-system texts, index 0..5.
const std::array<std::string, 6>& CloseActionList();
// Index of a text equal to one of the six, else -1.
int CloseActionIndex(std::string_view text);
// The action at a list index (0..5), None outside; and back (-1 for None).
CloseAction CloseActionOfIndex(int index);
int CloseActionIndexOf(CloseAction action);
// The action a stored close text names, with or without the forced suffix
// ("关机(停止Windows的工作)(强制执行)"); None for "" or an unknown text.
CloseAction CloseActionOfText(std::string_view text);

struct TimerUnit {
    std::string name;  // "秒" ... "年"
    double step;       // factor from the unit before
    double seconds;    // seconds per unit: product of the steps so far
};
// The eight timer units 秒 分 时 天 周 月 季 年.
const std::array<TimerUnit, 8>& TimerUnitTable();

// A length in seconds in the largest fitting unit: "1.5 时", "59 秒", "-1 秒".
std::string DurationText(double seconds);

// "08:30:00": two digits each (more if a number needs them), joined by ":".
std::string ClockDigits(int hour, int minute, int second);

// What the day part of a fixed-point schedule is.
enum class FixedDay { EveryDay, Once, Weekdays, GivenDate };

struct FixedPointSchedule {
    FixedDay day = FixedDay::EveryDay;
    bool weekdays[7] = {};  // Monday first; Weekdays only
    bool weekLimit = false; // Weekdays only
    bool weeks[5] = {};     // weeks 1-4, then the tail
    double date = 0.0;      // GivenDate only; its time of day is ignored
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Why weekday rules can never let a task fall due, or nullptr: no weekday
// chosen, or a week limit with no week chosen. The editor, the command line
// and the imports refuse such a task; one already stored is never due.
inline constexpr const char* kNoWeekdayProblem = "没有选择星期几";
inline constexpr const char* kNoWeekProblem = "周限没有选择第几周";
const char* WeekdayRulesProblem(const bool weekdays[7], bool weekLimit, const bool weeks[5]);
// The same for a parsed task; nullptr for any kind but weekdays.
const char* NeverDueProblem(const TaskState& state);

// "星期一三五" (just "星期" when none is chosen).
std::string WeekdayPart(const bool weekdays[7]);
// "周限一三五" (just "周限" when none is chosen).
std::string WeekPart(const bool weeks[5]);

std::string ComposeFixedPointTime(const FixedPointSchedule& schedule);
// "系统计时 01:30:00".
std::string ComposeSystemTimingTime(int hour, int minute, int second);
// "倒计时 5400 (1.5 时)" or, counting up, "正计时 5400 (1.5 时)".
std::string ComposeTimerTime(bool countUp, std::int32_t totalSeconds);
// The schedule text a parsed state stands for (any form).
std::string ComposeScheduleText(const TaskState& state);

// Builds the in-memory state of a record; counters and status start empty.
TaskState ParseRecord(const TimeTask& task);

}  // namespace vornix
