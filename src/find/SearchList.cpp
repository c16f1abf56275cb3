#include "find/SearchList.h"

namespace vornix {

std::string SearchRows::RowText(int row) const
{
    std::string text;
    const int columns = ColumnCount();
    for (int column = 0; column < columns; ++column)
        text += CellText(row, column);
    return text;
}

std::string RowSearchText(const SearchRows& rows, int row)
{
    return rows.RowText(row);
}

}  // namespace vornix
