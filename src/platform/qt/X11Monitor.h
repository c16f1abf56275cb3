#pragma once
// Switches the display off through the X server's DPMS extension, on the GUI
// thread; a worker waits until it is done. Without X or DPMS nothing happens.
#include <memory>

#include "platform/MonitorSwitch.h"

namespace vornix {

// The X calls, behind a seam: a server without DPMS (Xvfb) cannot show them.
class DpmsPort {
public:
    virtual ~DpmsPort() = default;
    // A display is open and it has a DPMS-capable extension.
    virtual bool HasDpms() = 0;
    virtual void ForceOff() = 0;
};

// Xlib and libXext on $DISPLAY.
class XlibDpms final : public DpmsPort {
public:
    XlibDpms();
    ~XlibDpms() override;
    XlibDpms(const XlibDpms&) = delete;
    XlibDpms& operator=(const XlibDpms&) = delete;
    bool HasDpms() override;
    void ForceOff() override;

private:
    void* display_ = nullptr;  // Display*
};

class X11Monitor final : public MonitorSwitch {
public:
    explicit X11Monitor(DpmsPort& port);
    ~X11Monitor() override;
    X11Monitor(const X11Monitor&) = delete;
    X11Monitor& operator=(const X11Monitor&) = delete;

    // From a worker: done on the GUI thread, the worker waits for it.
    void MonitorOff() override;
    // Program end: a worker still waiting returns at once and later calls do
    // nothing, so no worker waits for a GUI thread that is busy ending.
    void Shutdown();

private:
    struct Shared;
    DpmsPort& port_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace vornix
