#pragma once
// What the system side of ending the session or changing the machine's power
// state is asked to do: a kind's description and one request built from it.
#include "platform/CloseAction.h"

namespace vornix {

// What a kind does, in terms the backend understands.
enum class PowerAction { PowerOff, Reboot, EndSession, Suspend, Hibernate };

struct CloseKindInfo {
    CloseAction kind;  // PowerOff..Hibernate
    const char* name;  // "关机" ...
    PowerAction action;
};

// One call, built from the kind table.
struct CloseRequest {
    const CloseKindInfo* info = nullptr;
    bool forced = false;
};

// The system side: the Linux backend asks logind (and the desktop's session
// manager for a log-off).
class PowerBackend {
public:
    virtual ~PowerBackend() = default;
    // The right to do `action` is there (logind's Can… = "yes").
    virtual bool EnableShutdownPrivilege(PowerAction action) = 0;
    // The result of the system call: nonzero when it was accepted.
    virtual int Perform(const CloseRequest& request) = 0;
};

}  // namespace vornix
