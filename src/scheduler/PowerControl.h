#pragma once
// Ending the session and changing the machine's power state, and switching the
// monitor off. The kind table is the same for every backend; a backend only
// carries out the request built from it.
#include "platform/CloseAction.h"
#include "platform/MonitorSwitch.h"
#include "platform/PowerBackend.h"

namespace vornix {

// The five kinds, in kind order.
const CloseKindInfo* CloseKindTable();
inline constexpr int kCloseKindCount = 5;
// The entry of a kind, or nullptr for an action that does not close the system.
const CloseKindInfo* FindCloseKind(CloseAction kind);

// Builds the request for a kind. False for an action that does not close the system.
bool BuildCloseRequest(CloseAction kind, bool forced, CloseRequest& out);

// Not a system kind, or no privilege: does nothing and returns 0.
int CloseSystem(PowerBackend& backend, CloseAction kind, bool forced);
bool EnableShutdownPrivilege(PowerBackend& backend, PowerAction action);

// What the action runner and the quick close menu call.
class PowerControl {
public:
    virtual ~PowerControl() = default;
    virtual int CloseSystem(CloseAction kind, bool forced) = 0;
    virtual void MonitorOff() = 0;
};

class SystemPowerControl final : public PowerControl {
public:
    SystemPowerControl(PowerBackend& backend, MonitorSwitch& monitor) : backend_(backend), monitor_(monitor) {}
    int CloseSystem(CloseAction kind, bool forced) override { return vornix::CloseSystem(backend_, kind, forced); }
    void MonitorOff() override { monitor_.MonitorOff(); }

private:
    PowerBackend& backend_;
    MonitorSwitch& monitor_;
};

}  // namespace vornix
