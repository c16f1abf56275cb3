#pragma once
// The two ways an update check starts: the wizard from the menu or toolbar,
// and the quiet check from the main window's timers.
#include "update/qt/UpdateWizard.h"

class QTimer;

namespace vornix {

class MessageBoxes;

// Fills the process-wide update context afresh and opens the wizard (no
// owner, not modal, deleted when closed). While one is open, it is brought
// forward as it is instead (services then unused).
UpdateWizard* OpenUpdateWizard(WizardServices services = {});

// `时钟1` ticked: stops it and runs the quiet check on a worker; when the user
// wants the newer version, `时钟2` is started with 1 ms on the GUI thread.
// The worker is one of work's.
void StartSilentUpdateCheck(QTimer* timer1, QTimer* timer2, MessageBoxes& boxes, OwnedThreads& work);

}  // namespace vornix
