#pragma once
// Asks the desktop's session manager to log out, so that programs are asked to
// end and may save their work first (GNOME, KDE, Xfce on the session bus).
#include <QDBusConnection>

#include "platform/qt/LazyBus.h"

namespace vornix {

class SessionLogout {
public:
    // The session bus, connected on first use.
    SessionLogout() = default;
    explicit SessionLogout(QDBusConnection bus);
    virtual ~SessionLogout() = default;

    // A known session manager is on the bus.
    virtual bool Available();
    // True when a session manager accepted the request.
    virtual bool Logout();

private:
    QDBusConnection& Bus() { return bus_.Get(); }

    LazyBus bus_{LazyBus::Kind::Session};
};

}  // namespace vornix
