#pragma once
// A session bus of the test's own, with python-dbusmock objects on it that
// stand in for desktop services. Nothing reaches the user's real buses.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vornix::test {

class PrivateSessionBus {
public:
    // Empty (and `why` says why) when dbus-daemon or python3-dbusmock is missing.
    static std::unique_ptr<PrivateSessionBus> Start(const QString& name, QString* why)
    {
        if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) {
            *why = QStringLiteral("no /usr/bin/python3");
            return nullptr;
        }
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--print-address=1"),
                                                     QStringLiteral("--print-pid=1"), QStringLiteral("--fork")});
        if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0) {
            *why = QStringLiteral("dbus-daemon did not start");
            return nullptr;
        }
        const QStringList lines = QString::fromUtf8(daemon.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        if (lines.size() < 2) {
            *why = QStringLiteral("dbus-daemon printed no address");
            return nullptr;
        }
        auto bus = std::unique_ptr<PrivateSessionBus>(new PrivateSessionBus);
        bus->address_ = lines[0].trimmed();
        bus->daemonPid_ = lines[1].trimmed().toLongLong();
        bus->connection_ = QDBusConnection::connectToBus(bus->address_, name);
        if (!bus->connection_->isConnected()) {
            *why = QStringLiteral("cannot connect to the private bus");
            return nullptr;
        }
        return bus;
    }

    ~PrivateSessionBus()
    {
        StopMocks();
        if (connection_)
            QDBusConnection::disconnectFromBus(connection_->name());
        if (daemonPid_ > 0)
            ::kill(static_cast<pid_t>(daemonPid_), SIGTERM);
    }

    QDBusConnection& connection() { return *connection_; }

    // Starts a mock that owns `service` with one object; false when it did not come up.
    bool StartMock(const QString& service, const QString& path, const QString& interface)
    {
        auto mock = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        env.remove(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"));
        mock->setProcessEnvironment(env);
        mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock->start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"), service, path,
                     interface});
        QElapsedTimer waited;
        waited.start();
        while (!Owned(service)) {
            if (waited.elapsed() > 20000 || mock->state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        mocks_.push_back({service, std::move(mock)});
        return true;
    }

    void StopMocks()
    {
        for (auto& [service, mock] : mocks_) {
            mock->terminate();
            if (!mock->waitForFinished(5000))
                mock->kill();
            mock->waitForFinished(5000);
            QElapsedTimer waited;
            waited.start();
            while (Owned(service) && waited.elapsed() < 5000)
                QThread::msleep(20);
        }
        mocks_.clear();
    }

    QDBusMessage CallMock(const QString& service, const QString& path, const QString& method,
                          const QVariantList& args = {})
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
        call.setArguments(args);
        return connection_->call(call);
    }

    // Every call of `method`, as "method(arg,arg)", oldest first.
    QStringList Calls(const QString& service, const QString& path, const QString& method)
    {
        const QDBusMessage reply = CallMock(service, path, QStringLiteral("GetMethodCalls"), {method});
        QStringList calls;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return calls;
        const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            arg.beginStructure();
            qulonglong stamp = 0;
            arg >> stamp;
            QStringList parts;
            arg.beginArray();
            while (!arg.atEnd()) {
                QDBusVariant v;
                arg >> v;
                parts << v.variant().toString();
            }
            arg.endArray();
            arg.endStructure();
            calls << QStringLiteral("%1(%2)").arg(method, parts.join(','));
        }
        arg.endArray();
        return calls;
    }

private:
    PrivateSessionBus() = default;
    bool Owned(const QString& service) { return connection_->interface()->isServiceRegistered(service).value(); }

    QString address_;
    qint64 daemonPid_ = 0;
    std::optional<QDBusConnection> connection_;
    std::vector<std::pair<QString, std::unique_ptr<QProcess>>> mocks_;
};

}  // namespace vornix::test
