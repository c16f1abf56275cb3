#pragma once
// Keeps the wake timer on the next due started task while waking is on
// ([提醒] 唤醒=真), and says once when the system will not set it.
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/WakeTimer.h"

namespace vornix {

// [提醒] 唤醒 in the settings file: 真 turns waking on; anything else, or
// nothing, leaves it off.
bool WakeForTasksSetting(const std::filesystem::path& settingsFile);

inline constexpr const char* kWakeRefusedText = "无法设置唤醒定时器（缺少 CAP_WAKE_ALARM 权限）";

class WakeAlarm {
public:
    // The wall time the next started task is due, if any.
    using NextDue = std::function<std::optional<std::time_t>()>;
    // A text for the status bar.
    using Report = std::function<void(const std::string& text)>;

    WakeAlarm(WakeTimer& timer, NextDue nextDue, Report report);

    // Off disarms; on arms for the next due task.
    void SetEnabled(bool on);
    bool Enabled() const { return enabled_; }
    // Tasks changed or one fired: moves the timer to the next due time.
    void Refresh();
    // The time the timer is set for.
    std::optional<std::time_t> Armed() const { return armed_; }

private:
    void Refused();

    WakeTimer& timer_;
    NextDue nextDue_;
    Report report_;
    bool enabled_ = false;
    bool refused_ = false;  // no use asking again in this run
    std::optional<std::time_t> armed_;
};

}  // namespace vornix
