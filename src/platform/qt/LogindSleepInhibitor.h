#pragma once
// Idle-sleep holds from systemd-logind: Inhibit("sleep:idle", …, "block")
// hands back a file descriptor, and closing it lets go.
#include <QDBusConnection>

#include <atomic>
#include <memory>
#include <string>

#include "platform/SleepInhibitor.h"
#include "platform/qt/LazyBus.h"

namespace vornix {

class LogindSleepInhibitor final : public SleepInhibitor {
public:
    // The system bus, connected on first use.
    LogindSleepInhibitor() = default;
    explicit LogindSleepInhibitor(QDBusConnection bus);

    // Any thread; waits at most a short while for logind.
    std::shared_ptr<SleepHold> Hold(const std::string& why) override;

private:
    void WarnOnce(const std::string& message);

    LazyBus bus_{LazyBus::Kind::System};
    std::atomic<bool> warned_{false};
};

}  // namespace vornix
