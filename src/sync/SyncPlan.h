#pragma once
// When the running program syncs: at start, then every 间隔分钟 after a sync
// that went through; after a failure sooner but backing off (1, 2, 4...
// minutes, never longer than the interval). An interval of 0 syncs only by
// hand. Times are the caller's steady clock in milliseconds.
#include <cstdint>
#include <optional>
#include <string>

#include "sync/SyncEngine.h"

namespace vornix {

class SyncPlan {
public:
    explicit SyncPlan(int intervalMinutes);
    // The steady time of the next sync; 0 before the first; nothing: by hand only.
    std::optional<std::int64_t> NextAtMs() const { return next_; }
    void Ended(bool ok, std::int64_t nowMs);

private:
    std::int64_t intervalMs_;
    int failures_ = 0;
    std::optional<std::int64_t> next_{0};
};

// The status bar's text: "已同步 12:03" or "同步失败：<reason>，将重试".
std::string SyncStatusText(const SyncReport& report, int hour, int minute);

}  // namespace vornix
