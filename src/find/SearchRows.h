#pragma once
// What a find search reads of the list it searches. Called on the search
// thread: an implementation must not touch a widget.
#include <functional>
#include <string>
#include <string_view>

namespace vornix {

class SearchRows {
public:
    virtual ~SearchRows() = default;
    virtual int RowCount() const = 0;
    virtual int ColumnCount() const = 0;
    // Text the list shows in a cell; empty for a row or column that is gone.
    virtual std::string CellText(int row, int column) const = 0;
    // Appends all cells of a row in column order, with nothing between them.
    virtual void AppendRowText(int row, std::string& out) const;
    // Offers the joined text of rows first, first + 1, ... up to the end to
    // `matches` and returns the first row it accepts, or -1. A list that can
    // hand out its rows without copies overrides this.
    virtual int FindRow(int first, const std::function<bool(std::string_view)>& matches) const;
};

// The text an all-columns search looks at: every cell of the row, joined.
std::string RowSearchText(const SearchRows& rows, int row);

}  // namespace vornix
