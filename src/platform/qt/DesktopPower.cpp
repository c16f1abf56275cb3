#include "platform/qt/DesktopPower.h"

namespace vornix {

bool DesktopPower::EnableShutdownPrivilege(PowerAction action)
{
    if (action == PowerAction::EndSession && session_.Available())
        return true;
    return logind_.EnableShutdownPrivilege(action);
}

int DesktopPower::Perform(const CloseRequest& request)
{
    if (request.info && request.info->action == PowerAction::EndSession && !request.forced && session_.Logout())
        return 1;
    // A forced log-off must not wait for programs that may refuse.
    return logind_.Perform(request);
}

}  // namespace vornix
