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

private:
    const TaskBook& book_;
};

}  // namespace vornix
