#pragma once
// Ending the session and changing the machine's power state, and switching the
// monitor off. The kind table is the same for every backend; a backend only
// carries out the request built from it.
#include <cstdint>
#include <string>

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

// The five kinds, in kind order.
const CloseKindInfo* CloseKindTable();
inline constexpr int kCloseKindCount = 5;
// The entry of a kind, or nullptr outside 1..5.
const CloseKindInfo* FindCloseKind(int kind);

// One call, built from the table.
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

// Builds the request for a kind. False for a kind outside 1..5.
bool BuildCloseRequest(int kind, bool forced, bool ntPlatform, CloseRequest& out);

// Kind outside 1..5 or no privilege: does nothing and returns 0.
int CloseSystem(PowerBackend& backend, int kind, bool forced);
bool EnableShutdownPrivilege(PowerBackend& backend, PowerAction action);

// Switches the display off; does nothing where it cannot.
class MonitorSwitch {
public:
    virtual ~MonitorSwitch() = default;
    virtual void MonitorOff() = 0;
};

// What the action runner and the quick close menu call.
class PowerControl {
public:
    virtual ~PowerControl() = default;
    virtual int CloseSystem(int kind, bool forced) = 0;
    virtual void MonitorOff() = 0;
};

class SystemPowerControl final : public PowerControl {
public:
    SystemPowerControl(PowerBackend& backend, MonitorSwitch& monitor) : backend_(backend), monitor_(monitor) {}
    int CloseSystem(int kind, bool forced) override { return vornix::CloseSystem(backend_, kind, forced); }
    void MonitorOff() override { monitor_.MonitorOff(); }

private:
    PowerBackend& backend_;
    MonitorSwitch& monitor_;
};

}  // namespace vornix
