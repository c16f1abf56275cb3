/*
 * Checks SyncPlan's schedule: a fresh plan is due at time 0, and after each reported outcome
 * NextAtMs gives the next due time, which each table row compares as minutes after the moment the
 * outcome was reported. The rows cover a plain interval, waits that double after failures up to
 * the interval, an interval of 0 that never schedules, and a success that resets the backoff.
 * SyncStatusText is checked separately for the line shown after a sync, built from the report and
 * the hour and minute it ended.
 */
#include <gtest/gtest.h>

#include "sync/SyncPlan.h"

namespace vornix {
namespace {

// Table waits are in minutes while the plan works in milliseconds, so each wait is scaled by this
// before comparing.
constexpr std::int64_t kMinute = 60 * 1000;

// A run of outcomes and the wait before the next sync after each.
struct Plan {
    const char* name;
    int intervalMinutes;
    std::vector<bool> outcomes;          // true: the sync went through
    std::vector<std::int64_t> waits;     // minutes until the next, after each outcome; -1: none
};

class SyncPlanWaits : public ::testing::TestWithParam<Plan> {};

TEST_P(SyncPlanWaits, AtStartThenEveryIntervalAndBackingOffAfterFailures)
{
    const Plan& c = GetParam();
    SyncPlan plan(c.intervalMinutes);
    std::int64_t now = 1000;
    ASSERT_TRUE(plan.NextAtMs());
    EXPECT_EQ(*plan.NextAtMs(), 0);  // at start
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
        plan.Ended(c.outcomes[i], now);
        const auto next = plan.NextAtMs();
        // A negative wait means the plan must give no next time; now stays put because no sync
        // follows.
        if (c.waits[i] < 0) {
            EXPECT_FALSE(next) << i;
            continue;
        }
        ASSERT_TRUE(next) << i;
        EXPECT_EQ(*next - now, c.waits[i] * kMinute) << i;
        // The next outcome is reported exactly when the sync was due, so waits chain: in
        // FailuresBackOffUpToTheInterval the waits run 1, 2, 4, 8, 16 and then 30 rather than 32,
        // because the 30-minute interval caps them.
        now = *next;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SyncPlanWaits,
    ::testing::Values(
        Plan{"EveryFiveMinutes", 5, {true, true}, {5, 5}},
        Plan{"FailuresBackOffUpToTheInterval", 30, {false, false, false, false, false, false, true},
             {1, 2, 4, 8, 16, 30, 30}},
        Plan{"ShortIntervalCapsTheBackoff", 2, {false, false, false}, {1, 2, 2}},
        Plan{"ByHandOnlyNeverRetries", 0, {true, false}, {-1, -1}},
        Plan{"SuccessResetsTheBackoff", 60, {false, false, true, false}, {1, 2, 60, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Status {
    const char* name;
    bool ok;
    const char* reason;
    int hour, minute;
    const char* text;
};

class SyncStatus : public ::testing::TestWithParam<Status> {};

TEST_P(SyncStatus, SaysWhenTheLastSyncEndedAndHow)
{
    const Status& c = GetParam();
    SyncReport r;
    r.ok = c.ok;
    r.reason = c.reason;
    // Hour and minute come from the caller, so the text does not depend on the zone; Midnight
    // checks that both are padded to two digits.
    EXPECT_EQ(SyncStatusText(r, c.hour, c.minute), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, SyncStatus,
                         ::testing::Values(Status{"Synced", true, "", 12, 3, "已同步 12:03"},
                                           Status{"Midnight", true, "", 0, 0, "已同步 00:00"},
                                           Status{"Failed", false, "无法连接服务器", 9, 5,
                                                  "同步失败：无法连接服务器，将重试"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
