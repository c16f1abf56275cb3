#pragma once
// Where a find search shows its hit. Called on the search thread: an
// implementation only asks the GUI thread to act and returns at once.
namespace vornix {

class SearchView {
public:
    virtual ~SearchView() = default;
    // Adds row to the selection (others keep theirs) and scrolls it fully into view.
    virtual void RevealRow(int row) = 0;
};

}  // namespace vornix
