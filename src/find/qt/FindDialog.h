#pragma once
// `FindDialog` ("查找表项"): edits the find options and starts a list search,
// one worker thread per press of "查找".
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <memory>

#include "find/ListSearch.h"

#include <QAbstractItemView>

namespace Ui {
class FindDialog;
}

namespace vornix {

class FindDialog final : public QDialog {
    Q_OBJECT
public:
    // columnNames: one per column, "\r\n" between them.
    FindDialog(std::shared_ptr<ListSearch> search, const QString& columnNames, QWidget* parent = nullptr);
    ~FindDialog() override;

    // Runs one search on a new thread and returns at once.
    void StartSearch();

private:
    void ColumnChoiceChanged();

    std::unique_ptr<Ui::FindDialog> ui_;
    std::shared_ptr<ListSearch> search_;
};

// Asks the GUI thread to select a row of an item view (others keep their
// selection) and scroll it into view; does nothing once the view is gone.
class ItemViewTarget final : public SearchView {
public:
    explicit ItemViewTarget(QAbstractItemView* view) : view_(view) {}
    void RevealRow(int row) override;

private:
    QPointer<QAbstractItemView> view_;
};

// The search over the program's find options; its messages go to boxes from
// now on. Created by the first call (at program start).
std::shared_ptr<ListSearch> TheListSearch(MessageBoxes& boxes);
// Program start: the find module's messages go to boxes.
void InitFindModule(MessageBoxes& boxes);

// Opens the find dialog over list (whose texts rows reads on the search
// thread), with the column names "\r\n"-separated, owned by owner when given.
// An open dialog is brought to the front instead.
void OpenFindDialog(QAbstractItemView* list, std::shared_ptr<const SearchRows> rows,
                    const QString& columnNames, QWidget* owner, bool modal, MessageBoxes& boxes);
// The same after InitFindModule; does nothing before.
void OpenFindDialog(QAbstractItemView* list, std::shared_ptr<const SearchRows> rows,
                    const QString& columnNames, QWidget* owner, bool modal);
// The dialog while it is open, else null.
FindDialog* CurrentFindDialog();
// Closes the dialog and lets go of the list; waits for a scan still running,
// so the rows may be destroyed afterwards.
void CloseFindDialog();

// The nine column names of the task list, "\r\n" between them.
QString TaskColumnNames();

}  // namespace vornix
