/*
 * Holds one table of close kinds and turns a CloseAction into a backend request. CloseSystem looks
 * the kind up, asks the backend for shutdown privilege for its power action, and only then
 * performs the request; a failed step returns 0 without calling Perform.
 */
#include "scheduler/PowerControl.h"

namespace vornix {

namespace {

constexpr CloseKindInfo kCloseKinds[kCloseKindCount] = {
    {CloseAction::PowerOff, "关机", PowerAction::PowerOff},
    {CloseAction::Reboot, "重启", PowerAction::Reboot},
    {CloseAction::LogOff, "注销", PowerAction::EndSession},
    {CloseAction::Suspend, "休眠", PowerAction::Suspend},
    {CloseAction::Hibernate, "冬眠", PowerAction::Hibernate},
};

}  // namespace

const CloseKindInfo* CloseKindTable()
{
    return kCloseKinds;
}

const CloseKindInfo* FindCloseKind(CloseAction kind)
{
    if (!ClosesSystem(kind))
        return nullptr;
    // The index is the kind's value minus one, so the table must follow the enum's order from
    // value 1.
    return &kCloseKinds[static_cast<int>(kind) - 1];
}

bool BuildCloseRequest(CloseAction kind, bool forced, CloseRequest& out)
{
    const CloseKindInfo* info = FindCloseKind(kind);
    if (!info)
        return false;
    out = CloseRequest{info, forced};
    return true;
}

bool EnableShutdownPrivilege(PowerBackend& backend, PowerAction action)
{
    return backend.EnableShutdownPrivilege(action);
}

int CloseSystem(PowerBackend& backend, CloseAction kind, bool forced)
{
    const CloseKindInfo* info = FindCloseKind(kind);
    if (!info || !EnableShutdownPrivilege(backend, info->action))
        return 0;
    CloseRequest request;
    // Its result is not checked: the kind was already found above, so building succeeds.
    BuildCloseRequest(kind, forced, request);
    return backend.Perform(request);
}

}  // namespace vornix
