#pragma once
// Tasks as JSON (UTF-8): the ten record fields by their names, 启动 类型 循环
// as booleans and the others as strings. An export file is an object with the
// format's name and version and the tasks in list order.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/HoldRow.h"
#include "tasks/TaskState.h"
#include "tasks/TimeTask.h"

namespace vornix {

inline constexpr std::string_view kExportFormat = "Vornix时间任务";
inline constexpr int kExportVersion = 1;
// An import file bigger than this is refused unread.
inline constexpr std::size_t kMaxImportBytes = 16u << 20;

// Listed after a task's fields: when it next fires (read, never stored).
inline constexpr std::string_view kNextDueKey = "下次";
// Written only for a held task: the local time it is skipped through
// ("YYYY-MM-DD HH:MM:SS") and the day it is paused until ("YYYY-MM-DD").
inline constexpr std::string_view kSkippedKey = "跳过至";
inline constexpr std::string_view kPausedKey = "暂停至";

// A JSON array of task objects.
std::string TasksToJson(const std::vector<TimeTask>& tasks);
// The same, each with its next-due text (one per task) under kNextDueKey.
std::string TasksToJson(const std::vector<TimeTask>& tasks, const std::vector<std::string>& nextDue);
// The export file's text; `states` (optional, one per task) add the holds.
std::string ExportToJson(const std::vector<TimeTask>& tasks, const TaskStateList* states = nullptr);

struct ImportReading {
    bool ok = false;
    std::vector<TimeTask> tasks;
    // The holds the file names; `record` is the task's 1-based place in the file.
    std::vector<HoldRow> holds;
    std::string error;  // one line; a bad task is named by its position and field
};

// Reads an export file and checks every task (CheckTask); all or nothing.
ImportReading ReadExportJson(std::string_view text);

}  // namespace vornix
