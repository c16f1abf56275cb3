#pragma once
// What a list search needs from the list it searches. The reading side is
// called on the search thread and must not touch a widget; the view side only
// asks the GUI thread to act and returns at once.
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

class SearchView {
public:
    virtual ~SearchView() = default;
    // Adds row to the selection (others keep theirs) and scrolls it fully into view.
    virtual void RevealRow(int row) = 0;
};

// The text an all-columns search looks at: every cell of the row, joined.
std::string RowSearchText(const SearchRows& rows, int row);

}  // namespace vornix
