#include "scheduler/BookTaskList.h"

namespace vornix {

void BookTaskList::SwitchOff(int row)
{
    if (row < 0 || row >= book_.Count() || book_.SwitchOffFired(row))
        return;
    // Stopped for this run all the same; the record still says started.
    SetStatusPart(2, "任务已停止，但没能写入数据库（下次启动时它仍会启动）：" + book_.LastErrorText());
}

void BookTaskList::SetStatusPart(int part, const std::string& text)
{
    if (status_)
        status_(part, text);
}

}  // namespace vornix
