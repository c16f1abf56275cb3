#include "scheduler/PowerControl.h"

namespace vornix {

namespace {

constexpr CloseKindInfo kCloseKinds[kCloseKindCount] = {
    {1, "关机", CloseCall::ExitWindows, kExitPowerOff, kExitShutdown, false, PowerAction::PowerOff},
    {2, "重启", CloseCall::ExitWindows, kExitReboot, kExitReboot, false, PowerAction::Reboot},
    {3, "注销", CloseCall::ExitWindows, kExitLogoff, kExitLogoff, false, PowerAction::EndSession},
    {4, "休眠", CloseCall::SetPowerState, 0, 0, true, PowerAction::Suspend},
    {5, "冬眠", CloseCall::SetPowerState, 0, 0, false, PowerAction::Hibernate},
};

}  // namespace

const CloseKindInfo* CloseKindTable()
{
    return kCloseKinds;
}

const CloseKindInfo* FindCloseKind(int kind)
{
    if (kind < 1 || kind > kCloseKindCount)
        return nullptr;
    return &kCloseKinds[kind - 1];
}

bool BuildCloseRequest(int kind, bool forced, bool ntPlatform, CloseRequest& out)
{
    const CloseKindInfo* info = FindCloseKind(kind);
    if (!info)
        return false;
    out = CloseRequest{};
    out.info = info;
    out.forced = forced;
    if (info->call == CloseCall::ExitWindows) {
        out.exitFlags = ntPlatform ? info->exitFlagsNt : info->exitFlagsOther;
        if (forced)
            out.exitFlags |= kExitForce;
    } else {
        out.suspend = info->suspend;
        out.force = forced;
    }
    return true;
}

bool EnableShutdownPrivilege(PowerBackend& backend, PowerAction action)
{
    return backend.EnableShutdownPrivilege(action);
}

int CloseSystem(PowerBackend& backend, int kind, bool forced)
{
    const CloseKindInfo* info = FindCloseKind(kind);
    if (!info || !EnableShutdownPrivilege(backend, info->action))
        return 0;
    CloseRequest request;
    // The platform is asked only where the flags depend on it.
    const bool nt = info->exitFlagsNt == info->exitFlagsOther ? true : backend.IsNtPlatform();
    BuildCloseRequest(kind, forced, nt, request);
    return backend.Perform(request);
}

}  // namespace vornix
