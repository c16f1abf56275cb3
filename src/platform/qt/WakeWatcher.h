#pragma once
// Notices when the machine comes back from sleep (logind's
// PrepareForSleep(false)) and when the wall clock is set (a timerfd that
// the kernel cancels on every clock change), so due tasks are looked at
// right away instead of at the next tick.
#include <QDBusConnection>
#include <QObject>

#include "platform/qt/LazyBus.h"

class QSocketNotifier;

namespace vornix {

class WakeWatcher final : public QObject {
    Q_OBJECT
public:
    // logind on the system bus.
    explicit WakeWatcher(QObject* parent = nullptr);
    WakeWatcher(QDBusConnection bus, QObject* parent = nullptr);
    ~WakeWatcher() override;

    // Starts both watches; each that cannot be set up is logged and left out.
    void Start();
    bool WatchingSleep() const { return watchingSleep_; }
    bool WatchingClock() const { return clockFd_ >= 0; }

signals:
    // Back from sleep, or the wall clock jumped.
    void wokeUp();

private slots:
    void OnPrepareForSleep(bool starting);

private:
    bool ArmClockTimer();
    void OnClockEvent();

    LazyBus bus_{LazyBus::Kind::System};
    bool watchingSleep_ = false;
    int clockFd_ = -1;
    QSocketNotifier* clockNotifier_ = nullptr;
};

}  // namespace vornix
