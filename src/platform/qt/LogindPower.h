#pragma once
// Power and session control through systemd-logind on D-Bus.
#include <QDBusConnection>
#include <QString>

#include "platform/PowerBackend.h"
#include "platform/qt/LazyBus.h"

namespace vornix {

class LogindPower final : public PowerBackend {
public:
    // The system bus, connected on first use.
    LogindPower() = default;
    explicit LogindPower(QDBusConnection bus);

    // logind's Can… answer for the action is "yes". Ending the session has no
    // such question: it needs our own session to be found.
    bool EnableShutdownPrivilege(PowerAction action) override;
    // 1 when logind accepted the call, 0 on any error.
    int Perform(const CloseRequest& request) override;

    // The Can… answer ("yes", "no", "challenge", "na"); empty on error.
    QString CanAnswer(PowerAction action);
    // Object path of the caller's session, empty when there is none.
    QString OwnSessionPath();

private:
    QDBusConnection& Bus() { return bus_.Get(); }

    LazyBus bus_{LazyBus::Kind::System};
};

}  // namespace vornix
