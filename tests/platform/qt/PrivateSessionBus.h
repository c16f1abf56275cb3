#pragma once
// A session bus of the test's own, with python-dbusmock objects on it that
// stand in for desktop services. Nothing reaches the user's real buses.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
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
    // A bus configuration file instead of the session bus's (which lets in
    // its own user only) serves a test that plays other users too.
    static std::unique_ptr<PrivateSessionBus> Start(const QString& name, QString* why,
                                                    const QString& configFile = {})
    {
        if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) {
            *why = QStringLiteral("no /usr/bin/python3");
            return nullptr;
        }
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
                     {configFile.isEmpty() ? QStringLiteral("--session") : QStringLiteral("--config-file=") + configFile,
                      QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1"), QStringLiteral("--fork")});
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

    const QString& address() const { return address_; }

    // Starts a mock that owns `service` with one object; false when it did not come up.
    bool StartMock(const QString& service, const QString& path, const QString& interface)
    {
        return StartMockProcess(service, {QStringLiteral("--session"), service, path, interface});
    }

    // Starts one of python-dbusmock's system service templates (e.g. "logind")
    // on this bus, which the mock then takes for the system bus.
    bool StartTemplate(const QString& service, const QString& name)
    {
        return StartMockProcess(service, {QStringLiteral("--system"), QStringLiteral("--template"), name});
    }

    // Starts one of python-dbusmock's session service templates (e.g.
    // "notification_daemon"), with its parameters as JSON text ("" for none).
    bool StartSessionTemplate(const QString& service, const QString& name, const QString& parameters = {})
    {
        QStringList args{QStringLiteral("--session"), QStringLiteral("--template"), name};
        if (!parameters.isEmpty())
            args << QStringLiteral("--parameters") << parameters;
        return StartMockProcess(service, args);
    }

    // Emits a signal from a mock's object.
    QDBusMessage EmitSignal(const QString& service, const QString& path, const QString& interface,
                            const QString& name, const QString& signature, const QVariantList& args)
    {
        return CallMock(service, path, QStringLiteral("EmitSignal"),
                        {interface, name, signature, QVariant::fromValue(args)});
    }

    void StopMocks()
    {
        // Newest first: one that took a name over from an older one gives it up for good.
        for (auto it = mocks_.rbegin(); it != mocks_.rend(); ++it) {
            auto& [service, mock] = *it;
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

    // The arguments of every call of `method`, oldest first.
    QList<QVariantList> CallArguments(const QString& service, const QString& path, const QString& method)
    {
        const QDBusMessage reply = CallMock(service, path, QStringLiteral("GetMethodCalls"), {method});
        QList<QVariantList> calls;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return calls;
        const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            arg.beginStructure();
            qulonglong stamp = 0;
            arg >> stamp;
            QVariantList args;
            arg.beginArray();
            while (!arg.atEnd()) {
                QDBusVariant v;
                arg >> v;
                args << v.variant();
            }
            arg.endArray();
            arg.endStructure();
            calls << args;
        }
        arg.endArray();
        return calls;
    }

    // Every call of `method`, as "method(arg,arg)", oldest first.
    QStringList Calls(const QString& service, const QString& path, const QString& method)
    {
        QStringList calls;
        for (const QVariantList& args : CallArguments(service, path, method)) {
            QStringList parts;
            for (const QVariant& a : args)
                parts << a.toString();
            calls << QStringLiteral("%1(%2)").arg(method, parts.join(','));
        }
        return calls;
    }

private:
    PrivateSessionBus() = default;

    bool StartMockProcess(const QString& service, const QStringList& mockArgs)
    {
        auto mock = std::make_unique<QProcess>();
        // Both bus addresses point here, so the mock can reach nothing else.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        mock->setProcessEnvironment(env);
        mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A mock takes the name over from one already there (a server restarting).
        const QString before = Owner(service);
        mock->start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + mockArgs);
        QElapsedTimer waited;
        waited.start();
        while (!Owned(service) || Owner(service) == before) {
            if (waited.elapsed() > 20000 || mock->state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        mocks_.push_back({service, std::move(mock)});
        return true;
    }
    bool Owned(const QString& service) { return connection_->interface()->isServiceRegistered(service).value(); }
    QString Owner(const QString& service)
    {
        const QDBusReply<QString> owner = connection_->interface()->serviceOwner(service);
        return owner.isValid() ? owner.value() : QString();
    }

    QString address_;
    qint64 daemonPid_ = 0;
    std::optional<QDBusConnection> connection_;
    std::vector<std::pair<QString, std::unique_ptr<QProcess>>> mocks_;
};

}  // namespace vornix::test
