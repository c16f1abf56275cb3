/*
 * Keeps a WakeTimer armed at the time nextDue gives while waking is enabled and the timer has not
 * refused. Refresh compares that time with armed_, so the timer is armed or disarmed only when the
 * time changes. Refused happens at most once: it logs, reports, and blocks later arming.
 */
#include "scheduler/WakeAlarm.h"

#include "platform/Log.h"
#include "platform/ProfileFile.h"

namespace vornix {

bool WakeForTasksSetting(const std::filesystem::path& settingsFile)
{
    return ReadProfileString(settingsFile, "提醒", "唤醒", "假") == "真";
}

WakeAlarm::WakeAlarm(WakeTimer& timer, NextDue nextDue, Report report)
    : timer_(timer), nextDue_(std::move(nextDue)), report_(std::move(report))
{
    timer_.onRefused = [this] { Refused(); };
}

void WakeAlarm::SetEnabled(bool on)
{
    enabled_ = on;
    Refresh();
}

void WakeAlarm::Refresh()
{
    const std::optional<std::time_t> next =
        enabled_ && !refused_ && nextDue_ ? nextDue_() : std::optional<std::time_t>();
    // The same time, or none twice, leaves the timer alone.
    if (next == armed_)
        return;
    armed_ = next;
    if (next)
        timer_.Arm(*next);
    else
        timer_.Disarm();
}

void WakeAlarm::Refused()
{
    if (refused_)
        return;
    refused_ = true;
    // With armed_ empty and refused_ set, every later Refresh gets no time, finds it equal, and
    // returns.
    armed_.reset();
    LogWarning(LogArea::Power, "cannot set the wake-up timer: the helper lacks CAP_WAKE_ALARM");
    if (report_)
        report_(kWakeRefusedText);
}

}  // namespace vornix
