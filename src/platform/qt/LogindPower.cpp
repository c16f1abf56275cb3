#include "platform/qt/LogindPower.h"

#include "platform/Log.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <unistd.h>

namespace vornix {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");

// logind's flag for the …WithFlags calls that skips block inhibitors.
constexpr quint64 kSkipInhibitors = quint64(1) << 4;

QString MethodOf(PowerAction action)
{
    switch (action) {
    case PowerAction::PowerOff:
        return QStringLiteral("PowerOff");
    case PowerAction::Reboot:
        return QStringLiteral("Reboot");
    case PowerAction::Suspend:
        return QStringLiteral("Suspend");
    case PowerAction::Hibernate:
        return QStringLiteral("Hibernate");
    case PowerAction::EndSession:
        break;
    }
    return {};
}

QDBusMessage ManagerCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kManagerPath, kManager, method);
}

bool Succeeded(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

// A refused call is logged: the countdown text is all the window shows.
int Outcome(const QDBusMessage& call, const QDBusMessage& reply)
{
    if (Succeeded(reply))
        return 1;
    LogWarning(LogArea::Power, (QStringLiteral("logind refused %1: %2 %3")
                                    .arg(call.member(), reply.errorName(), reply.errorMessage()))
                                   .toStdString());
    return 0;
}

}  // namespace

LogindPower::LogindPower(QDBusConnection bus) : bus_(std::move(bus)) {}

QString LogindPower::OwnSessionPath()
{
    if (!Bus().isConnected())
        return {};
    const QByteArray id = qgetenv("XDG_SESSION_ID");
    QDBusMessage call;
    if (!id.isEmpty()) {
        call = ManagerCall(QStringLiteral("GetSession"));
        call << QString::fromUtf8(id);
    } else {
        call = ManagerCall(QStringLiteral("GetSessionByPID"));
        call << static_cast<quint32>(::getpid());
    }
    const QDBusReply<QDBusObjectPath> reply = Bus().call(call);
    return reply.isValid() ? reply.value().path() : QString();
}

QString LogindPower::CanAnswer(PowerAction action)
{
    if (action == PowerAction::EndSession)
        return OwnSessionPath().isEmpty() ? QStringLiteral("na") : QStringLiteral("yes");
    if (!Bus().isConnected())
        return {};
    const QDBusReply<QString> reply = Bus().call(ManagerCall(QStringLiteral("Can") + MethodOf(action)));
    return reply.isValid() ? reply.value() : QString();
}

bool LogindPower::EnableShutdownPrivilege(PowerAction action)
{
    return CanAnswer(action) == QStringLiteral("yes");
}

int LogindPower::Perform(const CloseRequest& request)
{
    if (!request.info)
        return 0;
    if (!Bus().isConnected()) {
        LogWarning(LogArea::Power, "no system bus: " + Bus().lastError().message().toStdString());
        return 0;
    }
    const PowerAction action = request.info->action;

    if (action == PowerAction::EndSession) {
        // Terminating a session ends its programs whether or not they agree,
        // so forced and not forced are the same here.
        const QString path = OwnSessionPath();
        if (path.isEmpty())
            return 0;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kSession, QStringLiteral("Terminate"));
        return Outcome(call, Bus().call(call));
    }

    const QString method = MethodOf(action);
    if (request.forced) {
        // Newer logind can be told to pass over block inhibitors; older ones
        // do not know the call or the flag, and get the plain call instead.
        QDBusMessage call = ManagerCall(method + QStringLiteral("WithFlags"));
        call << QVariant::fromValue(kSkipInhibitors);
        const QDBusMessage reply = Bus().call(call);
        if (Succeeded(reply))
            return 1;
        const QString error = reply.errorName();
        if (error != QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod") &&
            error != QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"))
            return 0;
    }
    QDBusMessage call = ManagerCall(method);
    call << false;  // not interactive: never wait for a password prompt
    return Outcome(call, Bus().call(call));
}

}  // namespace vornix
