#pragma once
// The task list as a Qt table model over the TaskBook: row i is the book's
// row i. Cell texts are read on demand, so 10,000 tasks cost no widgets.
#include <QAbstractTableModel>

#include "tasks/TaskBook.h"

namespace vornix {

class TaskListModel final : public QAbstractTableModel, public TaskBook::Listener {
    Q_OBJECT
public:
    explicit TaskListModel(TaskBook& book, QObject* parent = nullptr);
    ~TaskListModel() override;

    TaskBook& Book() { return book_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A check-box change writes the record and the state at once.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The text a cell shows: the stored text, line breaks shown as blanks.
    QString DisplayText(int row, int column) const;
    // Asks the views to repaint one row after its record changed.
    void RefreshRow(int row);

signals:
    // A row's check box was changed by the user (row, new state 0 or 1).
    void checkBoxChanged(int row, int state);

private:
    void RowsReset() override;
    void RowsInserted(int first, int last) override;
    void RowsRemoved(int first, int last) override;
    void RowChanged(int row) override;

    // The book row behind a view row, or -1. The book tells about a change
    // after making it; while the views are being told, they still see the
    // old layout, so the rows behind the change are shifted back.
    int BookRow(int row) const;

    TaskBook& book_;
    int rows_ = 0;  // what the views were last told; the book may already be ahead
    int changeFirst_ = -1;  // first row of the change being told, -1 when none
    int changeLast_ = -1;
    int changeShift_ = 0;   // book rows minus view rows behind the change
};

}  // namespace vornix
