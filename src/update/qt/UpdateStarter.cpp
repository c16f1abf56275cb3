/*
 * Keeps at most one update wizard per host, tracked through a QPointer that turns null once the
 * wizard deletes itself. The file also starts the quiet check on a worker thread and starts a
 * second timer back on the GUI thread when that check reports a newer version is wanted.
 */
#include "update/qt/UpdateStarter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <system_error>

#include "update/SilentCheck.h"
#include "update/UpdateService.h"

namespace vornix {

UpdateWizardHost::~UpdateWizardHost()
{
    // Closing on destruction deletes the wizard before the service it refers to can go.
    Close();
}

UpdateWizard* UpdateWizardHost::Open(WizardServices services)
{
    if (wizard_) {
        if (wizard_->isMinimized())
            wizard_->showNormal();
        wizard_->show();
        wizard_->raise();
        wizard_->activateWindow();
        return wizard_;
    }
    // Only a freshly built wizard resets the context; bringing an open one forward keeps its run.
    service_.ResetContext();
    auto* wizard = new UpdateWizard(service_, std::move(services));
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->move(50, 50);
    wizard->show();
    wizard_ = wizard;
    return wizard;
}

void UpdateWizardHost::Close()
{
    if (!wizard_)
        return;
    // Deleted here, not later: the service it uses may go next.
    UpdateWizard* wizard = wizard_;
    // Without this, close() would also queue a deleteLater on an object that is deleted on the
    // next line.
    wizard->setAttribute(Qt::WA_DeleteOnClose, false);
    wizard->close();
    // QPointer clears wizard_ by itself when the object is deleted.
    delete wizard;
}

void StartSilentUpdateCheck(QTimer* timer1, QTimer* timer2, MessageBoxes& boxes, OwnedThreads& work)
{
    if (timer1)
        timer1->stop();
    std::string address = ReleasePageAddress();
    // A QPointer, so if the timer is destroyed before the check ends, nothing is started.
    QPointer<QTimer> later(timer2);
    try {
        // boxes is captured by reference and must outlive the worker; the address is copied.
        work.Start([&boxes, address, later](const StopFlag&) {
            if (!SilentUpdateCheck(boxes, address))
                return;
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [later] {
                    if (later)
                        later->start(1);
                }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to be had: no check this time.
    }
}

}  // namespace vornix
