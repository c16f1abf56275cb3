/*
 * Switches the screen off with DPMS through a DpmsPort, always on the GUI thread. Called on that
 * thread, or with no application object, MonitorOff acts directly. Called from a worker, it queues
 * a lambda to the application's thread and waits on a condition variable until that lambda has run
 * or Shutdown is called. The Shared state is held through a shared_ptr, so a lambda still queued
 * can check it after the X11Monitor is gone.
 */
#include "platform/qt/X11Monitor.h"

#include <QCoreApplication>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace vornix {

XlibDpms::XlibDpms() = default;

XlibDpms::~XlibDpms()
{
    if (display_)
        XCloseDisplay(static_cast<Display*>(display_));
}

bool XlibDpms::HasDpms()
{
    // The display is opened on first use and kept for later calls. An unset or empty DISPLAY means
    // there is no X server, and nothing is opened.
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

// Does nothing unless an earlier HasDpms call has opened the display.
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

struct X11Monitor::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool shutDown = false;
};

X11Monitor::X11Monitor(DpmsPort& port) : port_(port), shared_(std::make_shared<Shared>()) {}

X11Monitor::~X11Monitor()
{
    Shutdown();
}

void X11Monitor::Shutdown()
{
    std::lock_guard lock(shared_->mutex);
    shared_->shutDown = true;
    shared_->changed.notify_all();
}

void X11Monitor::MonitorOff()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->shutDown)
                return;
        }
        if (port_.HasDpms())
            port_.ForceOff();
        return;
    }

    // Each call has its own done flag, so the waiting worker wakes for its own request and not for
    // another caller's notify.
    auto done = std::make_shared<bool>(false);
    std::shared_ptr<Shared> shared = shared_;
    DpmsPort* port = &port_;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->shutDown)
            return;
    }
    QMetaObject::invokeMethod(
        app,
        [shared, port, done] {
            bool shutDown = false;
            {
                std::lock_guard lock(shared->mutex);
                shutDown = shared->shutDown;  // the port may be gone by now
            }
            if (!shutDown && port->HasDpms())
                port->ForceOff();
            // done is set even when the port was skipped, so the waiting worker is woken in every
            // case.
            std::lock_guard lock(shared->mutex);
            *done = true;
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(shared->mutex);
    // Ends either when this request's lambda has run or when Shutdown is called. After a Shutdown
    // the worker may return while the lambda is still queued; when that lambda runs, it sees
    // shutDown and leaves the port alone.
    shared->changed.wait(lock, [&] { return *done || shared->shutDown; });
}

}  // namespace vornix
