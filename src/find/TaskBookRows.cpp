#include "find/TaskBookRows.h"

#include "tasks/TaskBook.h"

namespace vornix {

int TaskBookRows::RowCount() const
{
    return book_.Count();
}

int TaskBookRows::ColumnCount() const
{
    return kTaskColumnCount;
}

std::string TaskBookRows::CellText(int row, int column) const
{
    return book_.CellText(row, column);
}

void TaskBookRows::AppendRowText(int row, std::string& out) const
{
    if (row < 0 || row >= book_.Count())
        return;
    const TimeTask task = book_.Task(row);
    for (int column = 0; column < kTaskColumnCount; ++column) {
        switch (column) {
        // The long texts are appended straight from the copy.
        case 2: out += task.time; break;
        case 3: out += task.popup; break;
        case 4: out += task.audio; break;
        case 5: out += task.open; break;
        case 6: out += task.visit; break;
        case 7: out += task.close; break;
        case 8: out += task.notes; break;
        default: out += TaskCellText(task, column); break;
        }
    }
}

}  // namespace vornix
