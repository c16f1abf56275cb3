#include "platform/qt/LogindSleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/Version.h"

namespace vornix {

namespace {

// A hold is asked for just before a box or a sound: a logind that does not
// answer must not hold those up for D-Bus's usual 25 s.
constexpr int kCallTimeoutMs = 2000;

}  // namespace

LogindSleepInhibitor::LogindSleepInhibitor(QDBusConnection bus) : bus_(std::move(bus)) {}

void LogindSleepInhibitor::WarnOnce(const std::string& message)
{
    if (!warned_.exchange(true))
        LogWarning(LogArea::Power, "cannot keep the machine awake: " + message);
}

std::shared_ptr<SleepHold> LogindSleepInhibitor::Hold(const std::string& why)
{
    QDBusConnection& bus = bus_.Get();
    if (!bus.isConnected()) {
        WarnOnce("no system bus");
        return nullptr;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QString::fromUtf8(kProductName) << QString::fromStdString(why)
         << QStringLiteral("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid() || !reply.value().isValid()) {
        WarnOnce((reply.error().name() + QLatin1Char(' ') + reply.error().message()).toStdString());
        return nullptr;
    }
    // The reply's descriptor closes with the reply; the hold keeps its own.
    const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        WarnOnce("no file descriptor left");
        return nullptr;
    }
    return std::make_shared<SleepHold>([fd] { ::close(fd); });
}

}  // namespace vornix
