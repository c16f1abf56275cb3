#include "update/qt/UpdateStarter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <system_error>

#include "update/SilentCheck.h"
#include "update/UpdateState.h"

namespace vornix {

UpdateWizard* OpenUpdateWizard(WizardServices services)
{
    // One at a time: two would share the saved file and its verdict.
    static QPointer<UpdateWizard> open;
    if (open) {
        if (open->isMinimized())
            open->showNormal();
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    ResetUpdateContext();
    auto* wizard = new UpdateWizard(std::move(services));
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->move(50, 50);
    wizard->show();
    open = wizard;
    return wizard;
}

void StartSilentUpdateCheck(QTimer* timer1, QTimer* timer2, MessageBoxes& boxes, OwnedThreads& work)
{
    if (timer1)
        timer1->stop();
    std::string address = ReleasePageAddress();
    QPointer<QTimer> later(timer2);
    try {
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
