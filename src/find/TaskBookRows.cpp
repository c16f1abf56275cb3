/*
 * Adapts the task book to SearchRows by forwarding every call to it. Row texts and row scans
 * therefore come from the book itself rather than from the per-cell defaults.
 */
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
    book_.AppendRowText(row, out);
}

int TaskBookRows::FindRow(int first, const std::function<bool(std::string_view)>& matches) const
{
    return book_.FindRow(first, matches);
}

}  // namespace vornix
