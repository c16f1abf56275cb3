#pragma once
// The task list's rows as the find dialog reads them: through the task book,
// which may be read from the search thread.
#include "find/SearchRows.h"

namespace vornix {

class TaskBook;

class TaskBookRows final : public SearchRows {
public:
    explicit TaskBookRows(const TaskBook& book) : book_(book) {}

    int RowCount() const override;
    int ColumnCount() const override;
    std::string CellText(int row, int column) const override;
    // Read under one lock: never half old, half new when the row changes meanwhile.
    void AppendRowText(int row, std::string& out) const override;
    // Scans the book's row texts in place, without copies.
    int FindRow(int first, const std::function<bool(std::string_view)>& matches) const override;

private:
    const TaskBook& book_;
};

}  // namespace vornix
