#pragma once
// A D-Bus connection made on first use, so building its owner never waits on
// a bus; tests hand in a private one. Action threads and the GUI thread may
// both come first.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QString>

#include <mutex>
#include <optional>
#include <utility>

namespace vornix {

class LazyBus {
public:
    enum class Kind { Session, System };

    explicit LazyBus(Kind kind) : kind_(kind) {}
    explicit LazyBus(QDBusConnection bus) : bus_(std::move(bus)) {}

    QDBusConnection& Get()
    {
        std::call_once(connect_, [this] {
            if (!bus_)
                bus_ = kind_ == Kind::System ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
        });
        return *bus_;
    }

    // Someone owns `service` on the bus right now.
    bool HasOwner(const QString& service)
    {
        QDBusConnectionInterface* names = Get().interface();
        return names && names->isServiceRegistered(service).value();
    }

private:
    Kind kind_ = Kind::Session;
    std::once_flag connect_;
    std::optional<QDBusConnection> bus_;
};

}  // namespace vornix
