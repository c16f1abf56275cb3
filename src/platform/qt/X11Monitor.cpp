#include "platform/qt/X11Monitor.h"

#include <QCoreApplication>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <cstdlib>

namespace vornix {

XlibDpms::XlibDpms() = default;

XlibDpms::~XlibDpms()
{
    if (display_)
        XCloseDisplay(static_cast<Display*>(display_));
}

bool XlibDpms::HasDpms()
{
    if (!display_) {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name)
            return false;
        display_ = XOpenDisplay(name);
        if (!display_)
            return false;
    }
    auto* dpy = static_cast<Display*>(display_);
    int event = 0;
    int error = 0;
    return DPMSQueryExtension(dpy, &event, &error) && DPMSCapable(dpy);
}

void XlibDpms::ForceOff()
{
    auto* dpy = static_cast<Display*>(display_);
    if (!dpy)
        return;
    CARD16 level = 0;
    BOOL enabled = False;
    // Forcing a level needs DPMS switched on.
    if (DPMSInfo(dpy, &level, &enabled) && !enabled)
        DPMSEnable(dpy);
    DPMSForceLevel(dpy, DPMSModeOff);
    XFlush(dpy);
}

void X11Monitor::MonitorOff()
{
    auto work = [this] {
        if (port_.HasDpms())
            port_.ForceOff();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

}  // namespace vornix
