#pragma once
// The one find dialog of a window: opens it over a list, brings an open one
// to the front, and closes it before the list goes.
#include <QPointer>
#include <QString>

#include <memory>

#include "find/FindService.h"
#include "find/SearchRows.h"

class QAbstractItemView;
class QWidget;

namespace vornix {

class FindDialog;

class FindDialogHost {
public:
    // The service outlives the host.
    explicit FindDialogHost(FindService& service) : service_(service) {}
    // Close().
    ~FindDialogHost();
    FindDialogHost(const FindDialogHost&) = delete;
    FindDialogHost& operator=(const FindDialogHost&) = delete;

    // Opens the find dialog over list (whose texts rows reads on the search
    // thread), with the column names "\r\n"-separated, owned by owner when
    // given. An open dialog is brought to the front instead.
    void Open(QAbstractItemView* list, std::shared_ptr<const SearchRows> rows, const QString& columnNames,
              QWidget* owner, bool modal);
    // The dialog while it is open, else null.
    FindDialog* Current() const;
    // Closes the dialog and lets go of the list; waits for a scan still
    // running, so the rows may be destroyed afterwards. A search still waiting
    // for its box is let go when the boxes shut down.
    void Close();

private:
    FindService& service_;
    QPointer<FindDialog> dialog_;
};

}  // namespace vornix
