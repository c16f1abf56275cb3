/*
 * Holds the retry timing of automatic syncs and the one-line status text shown after each sync.
 */
#include "sync/SyncPlan.h"

#include <algorithm>
#include <cstdio>

namespace vornix {

namespace {
constexpr std::int64_t kMinuteMs = 60 * 1000;
}  // namespace

SyncPlan::SyncPlan(int intervalMinutes) : intervalMs_(std::max(0, intervalMinutes) * kMinuteMs) {}

void SyncPlan::Ended(bool ok, std::int64_t nowMs)
{
    // The cap of 30 keeps the shift below within range.
    failures_ = ok ? 0 : std::min(failures_ + 1, 30);
    if (intervalMs_ == 0) {
        next_.reset();
        return;
    }
    // With a 15-minute interval, the third failure in a row waits 1 minute shifted by 2, which is
    // 4 minutes; the fifth would be 16 and is held at 15.
    const std::int64_t wait = ok ? intervalMs_ : std::min(intervalMs_, kMinuteMs << (failures_ - 1));
    next_ = nowMs + wait;
}

std::string SyncStatusText(const SyncReport& report, int hour, int minute)
{
    if (!report.ok)
        return "同步失败：" + report.reason + "，将重试";
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d", hour, minute);
    return std::string("已同步 ") + clock;
}

}  // namespace vornix
