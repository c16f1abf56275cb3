#pragma once
// Switches the display off on a Wayland session through the compositor's own
// D-Bus interface: GNOME's display configuration power-save mode, or KDE's
// "Turn Off Screen" action. Clients cannot do it through Wayland itself.
#include <QDBusConnection>

#include "platform/MonitorSwitch.h"
#include "platform/qt/LazyBus.h"

namespace vornix {

class CompositorMonitor final : public MonitorSwitch {
public:
    // The session bus, connected on first use.
    CompositorMonitor() = default;
    explicit CompositorMonitor(QDBusConnection bus);

    // Any thread: the calls are blocking D-Bus calls with a time limit.
    void MonitorOff() override;
    // True when a compositor accepted the request.
    bool SwitchOff();

private:
    QDBusConnection& Bus() { return bus_.Get(); }

    LazyBus bus_{LazyBus::Kind::Session};
};

}  // namespace vornix
