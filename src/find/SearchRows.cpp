/*
 * Default row reading for a find search. A row's text is its cells joined with nothing between
 * them, and FindRow scans rows from first onward until the predicate accepts one.
 */
#include "find/SearchRows.h"

namespace vornix {

void SearchRows::AppendRowText(int row, std::string& out) const
{
    const int columns = ColumnCount();
    for (int column = 0; column < columns; ++column)
        out += CellText(row, column);
}

int SearchRows::FindRow(int first, const std::function<bool(std::string_view)>& matches) const
{
    const int count = RowCount();
    std::string text;  // one buffer for every row
    // A first at or past the row count finds nothing and gives -1.
    for (int row = first; row < count; ++row) {
        text.clear();
        AppendRowText(row, text);
        if (matches(text))
            return row;
    }
    return -1;
}

std::string RowSearchText(const SearchRows& rows, int row)
{
    std::string text;
    rows.AppendRowText(row, text);
    return text;
}

}  // namespace vornix
