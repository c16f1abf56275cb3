#pragma once
// Tasks as JSON (UTF-8): the ten record fields by their names, 启动 类型 循环
// as booleans and the others as strings. An export file is an object with the
// format's name and version and the tasks in list order.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/TimeTask.h"

namespace vornix {

inline constexpr std::string_view kExportFormat = "Vornix时间任务";
inline constexpr int kExportVersion = 1;
// An import file bigger than this is refused unread.
inline constexpr std::size_t kMaxImportBytes = 16u << 20;

// Listed after a task's fields: when it next fires (read, never stored).
inline constexpr std::string_view kNextDueKey = "下次";

// A JSON array of task objects.
std::string TasksToJson(const std::vector<TimeTask>& tasks);
// The same, each with its next-due text (one per task) under kNextDueKey.
std::string TasksToJson(const std::vector<TimeTask>& tasks, const std::vector<std::string>& nextDue);
// The export file's text.
std::string ExportToJson(const std::vector<TimeTask>& tasks);

struct ImportReading {
    bool ok = false;
    std::vector<TimeTask> tasks;
    std::string error;  // one line; a bad task is named by its position and field
};

// Reads an export file and checks every task (CheckTask); all or nothing.
ImportReading ReadExportJson(std::string_view text);

}  // namespace vornix
