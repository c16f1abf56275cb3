#pragma once
// `列表框`: the report-style task list. Keeps the text width of every cell so
// that fitting the columns after a one-row change costs no re-measuring.
#include <QTreeView>

#include <array>
#include <vector>

#include "tasks/TaskBook.h"

namespace vornix {

class TaskListModel;

class TaskListView final : public QTreeView {
    Q_OBJECT
public:
    explicit TaskListView(QWidget* parent = nullptr);

    void SetTaskModel(TaskListModel* model);
    TaskListModel* TaskModel() const { return model_; }

    // Fits every column to its widest cell, or to its title when that is
    // narrower than the title's GBK bytes x 6 + 18. Does nothing without rows.
    void FitColumns();

    // The lowest selected row, or -1.
    int CurrentSelectedRow() const;
    std::vector<int> SelectedRows() const;
    int SelectedCount() const;
    // Mode 1 selects all, 0 deselects all, -1 inverts.
    void SelectRows(int mode);

signals:
    void rightButtonPressed(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    using Widths = std::array<int, kTaskColumnCount>;
    Widths MeasureRow(int row) const;
    void OnRowsInserted(const QModelIndex& parent, int first, int last);
    void OnRowsRemoved(const QModelIndex& parent, int first, int last);
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void OnReset();
    int WidestRow(int column) const;

    TaskListModel* model_ = nullptr;
    std::vector<Widths> widths_;  // text advance of every cell, row by row
};

}  // namespace vornix
