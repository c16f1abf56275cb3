#pragma once
// Asks the desktop's session manager to log out, so that programs are asked to
// end and may save their work first (GNOME, KDE, Xfce on the session bus).
#include <QDBusConnection>

#include <mutex>
#include <optional>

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
    QDBusConnection& Bus();

    std::once_flag connect_;
    std::optional<QDBusConnection> bus_;
};

}  // namespace vornix
