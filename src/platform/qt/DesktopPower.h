#pragma once
// Power control on a desktop: a plain log-off goes through the session
// manager when one answers, so programs may save their work; a forced one,
// one without a session manager and every other action go to logind.
#include "platform/PowerBackend.h"
#include "platform/qt/SessionLogout.h"

namespace vornix {

class DesktopPower final : public PowerBackend {
public:
    DesktopPower(PowerBackend& logind, SessionLogout& session) : logind_(logind), session_(session) {}

    bool EnableShutdownPrivilege(PowerAction action) override;
    int Perform(const CloseRequest& request) override;

private:
    PowerBackend& logind_;
    SessionLogout& session_;
};

}  // namespace vornix
