#pragma once
// `FindDialog` ("查找表项"): edits the find options and starts a list search,
// one worker thread per press of "查找".
#include <QAbstractItemView>
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <memory>

#include "find/FindService.h"

namespace Ui {
class FindDialog;
}

namespace vornix {

class FindDialog final : public QDialog {
    Q_OBJECT
public:
    // columnNames: one per column, "\r\n" between them.
    // The service outlives the dialog.
    FindDialog(FindService& search, const QString& columnNames, QWidget* parent = nullptr);
    ~FindDialog() override;

    // Runs one search on a new thread and returns at once.
    void StartSearch();

private:
    void ColumnChoiceChanged();

    std::unique_ptr<Ui::FindDialog> ui_;
    FindService& search_;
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

// The nine column names of the task list, "\r\n" between them.
QString TaskColumnNames();

}  // namespace vornix
