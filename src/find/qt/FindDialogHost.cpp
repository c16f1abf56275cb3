/*
 * Keeps at most one find dialog per host, tracked through a QPointer that turns null when the
 * dialog deletes itself on close. Open rebinds the service to the new list before anything else.
 * Close deletes the dialog, detaches the list and waits for running searches, in that order.
 */
#include "find/qt/FindDialogHost.h"

#include "find/qt/FindDialog.h"

namespace vornix {

FindDialogHost::~FindDialogHost()
{
    Close();
}

void FindDialogHost::Open(QAbstractItemView* list, std::shared_ptr<const SearchRows> rows,
                          const QString& columnNames, QWidget* owner, bool modal)
{
    service_.SetList(std::move(rows), std::make_shared<ItemViewTarget>(list));
    if (dialog_ && dialog_->isVisible()) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    delete dialog_.data();
    auto* dialog = new FindDialog(service_, columnNames, owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    if (modal) {
        dialog->exec();
        return;
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

FindDialog* FindDialogHost::Current() const
{
    return dialog_.data();
}

void FindDialogHost::Close()
{
    delete dialog_.data();
    service_.DetachList();
    service_.JoinSearches();
}

}  // namespace vornix
