#pragma once
// What the system side of ending the session or changing the machine's power
// state is asked to do: a kind's description and one request built from it.
#include <cstdint>

namespace vornix {

// The power call behind a kind.
enum class CloseCall { ExitWindows, SetPowerState };

// What a kind does, in terms a non-Windows backend understands.
enum class PowerAction { PowerOff, Reboot, EndSession, Suspend, Hibernate };

// ExitWindowsEx flags.
inline constexpr std::uint32_t kExitLogoff = 0x0;
inline constexpr std::uint32_t kExitShutdown = 0x1;
inline constexpr std::uint32_t kExitReboot = 0x2;
inline constexpr std::uint32_t kExitForce = 0x4;
inline constexpr std::uint32_t kExitPowerOff = 0x8;

struct CloseKindInfo {
    int kind;                  // 1..5, a task's closeChoice + 1
    const char* name;          // "关机" ...
    CloseCall call;
    std::uint32_t exitFlagsNt;     // ExitWindows: flags on the NT platform
    std::uint32_t exitFlagsOther;  // ExitWindows: flags on other platforms
    bool suspend;              // SetPowerState: true suspend, false hibernate
    PowerAction action;
};

// One call, built from the kind table.
struct CloseRequest {
    const CloseKindInfo* info = nullptr;
    bool forced = false;
    std::uint32_t exitFlags = 0;  // ExitWindows: flags with kExitForce when forced
    bool suspend = false;         // SetPowerState arguments
    bool force = false;
};

// The system side: a Windows backend would adjust its token and call
// ExitWindowsEx / SetSystemPowerState; the Linux one asks logind.
class PowerBackend {
public:
    virtual ~PowerBackend() = default;
    virtual bool IsNtPlatform() { return true; }
    // The right to do `action` is there (the shutdown privilege, or logind's Can… = "yes").
    virtual bool EnableShutdownPrivilege(PowerAction action) = 0;
    // The result of the system call: nonzero when it was accepted.
    virtual int Perform(const CloseRequest& request) = 0;
};

}  // namespace vornix
