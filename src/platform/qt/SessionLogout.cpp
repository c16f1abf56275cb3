#include "platform/qt/SessionLogout.h"

#include <QDBusMessage>
#include <QVariant>

namespace vornix {

namespace {

struct Manager {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
    QVariantList (*arguments)();
};

// Each asked to log out without a dialog of its own: the program has already
// counted down its confirmation.
const Manager kManagers[] = {
    // mode 1: no confirmation, but clients are still asked to end
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Logout",
     [] { return QVariantList{QVariant::fromValue(quint32(1))}; }},
    {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logout", [] { return QVariantList{}; }},
    // Plasma before 5.25: confirm no, type logout, mode default
    {"org.kde.ksmserver", "/KSMServer", "org.kde.KSMServerInterface", "logout",
     [] { return QVariantList{0, 0, -1}; }},
    // show_dialog false, allow_save true
    {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Logout",
     [] { return QVariantList{false, true}; }},
};

constexpr int kCallTimeoutMs = 10000;

}  // namespace

SessionLogout::SessionLogout(QDBusConnection bus) : bus_(std::move(bus)) {}

bool SessionLogout::Available()
{
    if (!Bus().isConnected())
        return false;
    for (const Manager& m : kManagers)
        if (bus_.HasOwner(QString::fromLatin1(m.service)))
            return true;
    return false;
}

bool SessionLogout::Logout()
{
    if (!Bus().isConnected())
        return false;
    for (const Manager& m : kManagers) {
        if (!bus_.HasOwner(QString::fromLatin1(m.service)))
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(m.service), QString::fromLatin1(m.path),
                                                           QString::fromLatin1(m.interface),
                                                           QString::fromLatin1(m.method));
        call.setArguments(m.arguments());
        if (Bus().call(call, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return false;
}

}  // namespace vornix
