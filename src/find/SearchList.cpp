/*
 * Joins a row's cells, in column order and without separators, into the text an all-columns search
 * examines.
 */
#include "find/SearchList.h"

namespace vornix {

void SearchRows::AppendRowText(int row, std::string& out) const
{
    const int columns = ColumnCount();
    for (int column = 0; column < columns; ++column)
        out += CellText(row, column);
}

std::string RowSearchText(const SearchRows& rows, int row)
{
    std::string text;
    rows.AppendRowText(row, text);
    return text;
}

}  // namespace vornix
