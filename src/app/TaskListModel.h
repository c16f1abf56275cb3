#pragma once
// The task list as a Qt table model over the TaskBook: row i is the book's
// row i. Cell texts are read on demand, so 10,000 tasks cost no widgets.
// The book announces each change before and after making it, which is
// exactly when the model's begin… and end… calls go out.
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
    // Asks the views to repaint one row's check box.
    void RefreshCheckBox(int row);

signals:
    // A row's check box was changed by the user (row, new state 0 or 1).
    void checkBoxChanged(int row, int state);

private:
    void AboutToReset() override;
    void Reset() override;
    void AboutToInsert(int first, int last) override;
    void Inserted() override;
    void AboutToRemove(int first, int last) override;
    void Removed() override;
    void RowChanged(int row) override;
    void StartedChanged(int row) override;

    TaskBook& book_;
};

}  // namespace vornix
