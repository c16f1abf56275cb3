#pragma once
// The words the task list adds after a held task's schedule text.
#include <string>

#include "tasks/TaskState.h"

namespace vornix {

// "（跳过至 12月16日）": the day of the last skipped time; "（暂停至 1月5日）": the
// day the task fires again from; both joined with "，"; "" for no hold.
std::string HoldText(const TaskState& state);

}  // namespace vornix
