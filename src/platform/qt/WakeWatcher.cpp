#include "platform/qt/WakeWatcher.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/Log.h"

namespace vornix {

WakeWatcher::WakeWatcher(QObject* parent) : QObject(parent) {}

WakeWatcher::WakeWatcher(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

WakeWatcher::~WakeWatcher()
{
    delete clockNotifier_;
    if (clockFd_ >= 0)
        ::close(clockFd_);
}

void WakeWatcher::Start()
{
    QDBusConnection& bus = bus_.Get();
    watchingSleep_ = bus.isConnected() &&
                     bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                 QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                 this, SLOT(OnPrepareForSleep(bool)));
    if (!watchingSleep_)
        LogWarning(LogArea::Power, "not told of waking up: no system bus");

    if (clockFd_ < 0) {
        clockFd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (clockFd_ < 0 || !ArmClockTimer()) {
            LogWarning(LogArea::Power, std::string("not told of clock changes: ") + std::strerror(errno));
            if (clockFd_ >= 0)
                ::close(clockFd_);
            clockFd_ = -1;
            return;
        }
        clockNotifier_ = new QSocketNotifier(clockFd_, QSocketNotifier::Read);
        connect(clockNotifier_, &QSocketNotifier::activated, this, [this] { OnClockEvent(); });
    }
}

void WakeWatcher::OnPrepareForSleep(bool starting)
{
    if (!starting)
        emit wokeUp();
}

// A far-off absolute expiry: the timer is there only to be cancelled when
// someone sets the clock.
bool WakeWatcher::ArmClockTimer()
{
    itimerspec when{};
    when.it_value.tv_sec = std::time(nullptr) + 10 * 366 * 24 * 3600L;
    return ::timerfd_settime(clockFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) == 0;
}

void WakeWatcher::OnClockEvent()
{
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(clockFd_, &expirations, sizeof expirations);
    if (n < 0 && errno != ECANCELED)
        return;  // nothing to read after all
    // Cancelled by a clock change, or the clock was set past the far expiry:
    // either way the wall clock jumped. The timer has to be set again.
    ArmClockTimer();
    emit wokeUp();
}

}  // namespace vornix
