#pragma once
// The two ways an update check starts: the wizard from the menu or toolbar,
// and the quiet check from the main window's timers.
#include <QPointer>

#include "update/qt/UpdateWizard.h"

class QTimer;

namespace vornix {

class MessageBoxes;
class OwnedThreads;
class UpdateService;

// The one update wizard of a window.
class UpdateWizardHost {
public:
    // The service outlives the host.
    explicit UpdateWizardHost(UpdateService& service) : service_(service) {}
    // Close().
    ~UpdateWizardHost();
    UpdateWizardHost(const UpdateWizardHost&) = delete;
    UpdateWizardHost& operator=(const UpdateWizardHost&) = delete;

    // Fills the service's context afresh and opens the wizard (no owner, not
    // modal, deleted when closed). While one is open, it is brought forward
    // as it is instead (services then unused).
    UpdateWizard* Open(WizardServices services = {});
    // The wizard while it is open, else null.
    UpdateWizard* Current() const { return wizard_; }
    // Closes and deletes an open wizard: a running download is cancelled.
    void Close();

private:
    UpdateService& service_;
    // One at a time: two would share the saved file and its verdict.
    QPointer<UpdateWizard> wizard_;
};

// `时钟1` ticked: stops it and runs the quiet check on a worker; when the user
// wants the newer version, `时钟2` is started with 1 ms on the GUI thread.
// The worker is one of work's.
void StartSilentUpdateCheck(QTimer* timer1, QTimer* timer2, MessageBoxes& boxes, OwnedThreads& work);

}  // namespace vornix
