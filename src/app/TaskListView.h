#pragma once
// `列表框`: the report-style task list. Keeps the text width of every cell so
// that fitting the columns after a one-row change costs no re-measuring.
#include <QHeaderView>
#include <QTableView>

#include <array>
#include <string_view>
#include <vector>

#include "tasks/TaskBook.h"

namespace vornix {

class TaskListModel;

// What "all" does to each row's selection.
enum class SelectionToggle { SelectAll, DeselectAll, Invert };

class TaskListView final : public QTableView {
    Q_OBJECT
public:
    explicit TaskListView(QWidget* parent = nullptr);

    // The column headers (a report list has no row headers).
    QHeaderView* header() const { return horizontalHeader(); }

    void SetTaskModel(TaskListModel* model);
    TaskListModel* TaskModel() const { return model_; }

    // Fits every column to its widest cell, or to its title when that is
    // narrower than the title's GBK bytes x 6 + 18. Does nothing without rows.
    void FitColumns();

    // The lowest selected row, or -1.
    int CurrentSelectedRow() const;
    std::vector<int> SelectedRows() const;
    int SelectedCount() const;
    void SelectRows(SelectionToggle toggle);

signals:
    void rightButtonPressed(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The context-menu key and Shift+F10 stand for the right button.
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    using Widths = std::array<int, kTaskColumnCount>;
    Widths MeasureRow(int row) const;
    // Advance of a cell text, summed from cached character advances: ten
    // thousand rows are measured in milliseconds. The widest cell of each
    // column is measured again exactly when the columns are fitted.
    int TextAdvance(std::string_view utf8) const;
    void OnRowsInserted(const QModelIndex& parent, int first, int last);
    void OnRowsRemoved(const QModelIndex& parent, int first, int last);
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void OnReset();
    int WidestRow(int column) const;

    TaskListModel* model_ = nullptr;
    std::vector<Widths> widths_;  // text advance of every cell, row by row
    mutable std::vector<int> charAdvance_;  // per BMP character, -1 until measured
};

}  // namespace vornix
