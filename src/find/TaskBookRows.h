#pragma once
// The task list's rows as the find dialog reads them: through the task book,
// which may be read from the search thread.
#include "find/SearchList.h"

namespace vornix {

class TaskBook;

class TaskBookRows final : public SearchRows {
public:
    explicit TaskBookRows(const TaskBook& book) : book_(book) {}

    int RowCount() const override;
    int ColumnCount() const override;
    std::string CellText(int row, int column) const override;
    // One copy of the task under one lock: cheaper than nine cell reads, and
    // never half old, half new when the row changes meanwhile.
    void AppendRowText(int row, std::string& out) const override;

private:
    const TaskBook& book_;
};

}  // namespace vornix
