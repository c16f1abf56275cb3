#pragma once
// Editor controls <-> the ten fields of a task record.
#include <optional>
#include <string>

#include "editor/EditorValues.h"
#include "tasks/TimeTask.h"

namespace vornix {

// Shown in the status bar when a timer length does not fit in 32 bits.
inline constexpr const char* kTimerTooLongHint =
    "计时长度超出范围（最多 2147483647 秒），任务没有保存！";

// Shown in the status bar when a path or address holds a direction mark.
std::string DirectionMarkHint(TaskField field);

// Shown in the status bar for weekday rules that leave no day to remind on;
// nothing for any other task.
std::optional<std::string> NeverDueHint(const TimeTask& task);

// Total seconds of the timer boxes (hour/minute/second boxes when
// timerEntryMode, else amount x unit), or nothing when it does not fit int32.
std::optional<std::int32_t> TimerTotalSeconds(const EditorValues& values, bool timerEntryMode);

// The schedule text the controls stand for; nothing when the timer is too long.
std::optional<std::string> ComposeEditorSchedule(const EditorValues& values, bool timerEntryMode);

// The record the controls stand for; nothing when the timer is too long.
std::optional<TimeTask> EditorToTask(const EditorValues& values, bool timerEntryMode);

// Sets the controls a record speaks for; the others keep their state.
void LoadTaskIntoEditor(const TimeTask& task, bool timerEntryMode, EditorValues& values);

}  // namespace vornix
