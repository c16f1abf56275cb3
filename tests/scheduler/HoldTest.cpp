/*
 * Tests that a repeating task held back by skippedThroughLocalSecond or pausedUntilLocalSecond is
 * left out both by NextDueSecond and by the Scheduler's tick and catch-up. The HoldRule cases set
 * one or both hold fields on a newly parsed started task, then compare its next due local second,
 * seen from 3 May 2027 00:00, with the expected one. kNone stands for "no hold" in the inputs and
 * "never due" in the result. HoldTick drives a Scheduler over a MemoryList with a FakeClock for
 * three days. It records which position fires on which day and adds up what the missed sink
 * reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/FakeClock.h"
#include "scheduler/NextDue.h"
#include "scheduler/Schedule.h"
#include "scheduler/Scheduler.h"
#include "tasks/DateValue.h"
#include "tasks/TaskRecord.h"

// A repeating task held back without being stopped: skipped through one of
// its times, or paused until a day. The next-due rule, the tick and the
// catch-up leave the held times out alike.

namespace vornix {
namespace {

// Builds a started task from schedule text. A clock-time task has fixedPoint set; otherwise loop
// is set, as the system timing case needs. The popup gets the schedule text too, and ParseRecord
// turns the record into the TaskState the rule reads.
TaskState Task(const std::string& time, bool fixedPoint = true)
{
    TimeTask t;
    t.started = true;
    t.fixedPoint = fixedPoint;
    t.loop = !fixedPoint;
    t.time = time;
    t.popup = time;
    return ParseRecord(t);
}

// Converts a calendar moment into the local-second count used by the hold fields and by
// NextDueSecond's answer. The weekday field is passed as 1 for every date.
std::int64_t Second(int y, int mo, int d, int h, int mi, int s)
{
    return LocalSecondOf(LocalTime{y, mo, d, h, mi, s, 1});
}

// INT64_MIN is the sentinel the cases pass for an unset hold and expect for a task that never
// comes due.
constexpr std::int64_t kNone = INT64_MIN;

struct HoldCase {
    const char* name;
    const char* schedule;
    bool fixedPoint;
    std::int64_t skippedThrough;
    std::int64_t pausedUntil;
    std::int64_t expected;  // kNone: never
};

// Lets gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const HoldCase& c, std::ostream* os)
{
    *os << c.name;
}

class HoldRule : public ::testing::TestWithParam<HoldCase> {};

// Seen from Monday 3 May 2027 00:00.
TEST_P(HoldRule, NextDueLeavesHeldTimesOut)
{
    const HoldCase& c = GetParam();
    TaskState s = Task(c.schedule, c.fixedPoint);
    s.skippedThroughLocalSecond = c.skippedThrough;
    s.pausedUntilLocalSecond = c.pausedUntil;
    // The search starts at Monday 3 May 2027 00:00. It uses an empty SkippedLocalTimes, so no
    // daylight saving gap is taken into account. The last argument, 400, bounds the search, and
    // every expected date lies well inside it.
    const auto due = NextDueSecond(s, LocalTimeOfSecond(Second(2027, 5, 3, 0, 0, 0)), SkippedLocalTimes(), 400);
    // Maps an empty optional to kNone so that one EXPECT_EQ covers both due and never-due cases.
    EXPECT_EQ(due ? LocalSecondOf(*due) : kNone, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HoldRule,
    ::testing::Values(
        HoldCase{"no hold", "每天 08:30:00", true, kNone, kNone, Second(2027, 5, 3, 8, 30, 0)},
        HoldCase{"skipped through today's time: tomorrow", "每天 08:30:00", true, Second(2027, 5, 3, 8, 30, 0), kNone,
                 Second(2027, 5, 4, 8, 30, 0)},
        HoldCase{"skipped through two times", "每天 08:30:00", true, Second(2027, 5, 4, 8, 30, 0), kNone,
                 Second(2027, 5, 5, 8, 30, 0)},
        HoldCase{"a skip in the past holds nothing", "每天 08:30:00", true, Second(2027, 5, 1, 8, 30, 0), kNone,
                 Second(2027, 5, 3, 8, 30, 0)},
        HoldCase{"weekday task skipped through Monday: Wednesday", "星期一三五 08:30:00", true,
                 Second(2027, 5, 3, 8, 30, 0), kNone, Second(2027, 5, 5, 8, 30, 0)},
        HoldCase{"paused until a day: that day's time", "每天 08:30:00", true, kNone, Second(2027, 5, 10, 0, 0, 0),
                 Second(2027, 5, 10, 8, 30, 0)},
        HoldCase{"paused until a day its weekdays miss", "星期一 08:30:00", true, kNone, Second(2027, 5, 11, 0, 0, 0),
                 Second(2027, 5, 17, 8, 30, 0)},
        HoldCase{"skip beyond the pause wins", "每天 08:30:00", true, Second(2027, 5, 12, 8, 30, 0),
                 Second(2027, 5, 10, 0, 0, 0), Second(2027, 5, 13, 8, 30, 0)},
        HoldCase{"given date paused past it never fires", "2027年5月5日 08:30:00", true, kNone,
                 Second(2027, 5, 6, 0, 0, 0), kNone},
        HoldCase{"system timing paused", "系统计时 23:00:00", false, kNone, Second(2027, 6, 1, 0, 0, 0),
                 Second(2027, 6, 1, 23, 0, 0)}));

// TaskListPort backed by a vector. It never reports a selected row, SwitchOff only clears started,
// and status text is dropped. at() throws on a row outside the vector.
class MemoryList final : public TaskListPort {
public:
    TaskStateList states;
    int TaskCount() override { return static_cast<int>(states.size()); }
    int FirstSelectedRow() override { return -1; }
    TaskState& State(int row) override { return states.at(static_cast<std::size_t>(row)); }
    void SwitchOff(int row) override { states.at(static_cast<std::size_t>(row)).started = false; }
    void SetStatusPart(int, const std::string&) override {}
};

// Three days of a daily 08:30 task skipped through the first: ticking every
// second, or asleep over the skipped time and catching up.
TEST(HoldTick, ASkippedTimeNeitherFiresNorCountsAsMissed)
{
    // Runs the whole scenario twice with a fresh clock, list and scheduler, so the two runs share
    // no state.
    for (const bool asleep : {false, true}) {
        SCOPED_TRACE(asleep ? "asleep over the skipped time" : "ticking");
        test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 0, 0));
        MemoryList list;
        list.states.push_back(Task("每天 08:30:00"));
        // Row 0 is held through today's 08:30, so its first firing must be 4 May.
        list.states[0].skippedThroughLocalSecond = Second(2027, 5, 3, 8, 30, 0);
        list.states.push_back(Task("每天 08:30:00"));
        // Row 1 is paused until 5 May 00:00, so its 3 and 4 May times are both held.
        list.states[1].pausedUntilLocalSecond = Second(2027, 5, 5, 0, 0, 0);
        Scheduler scheduler(list, clock);
        std::vector<std::string> fired;
        int missed = 0;
        // Positions are 1-based. The recorded "position@day" strings read the clock at the moment
        // of launch.
        scheduler.SetActionLauncher([&](int position, const TaskState&) {
            const LocalTime t = clock.LocalNow();
            fired.push_back(std::to_string(position) + "@" + std::to_string(t.day));
        });
        // Adds up the total of every missed report. A held time must not be counted, even after a
        // sleep across it.
        scheduler.SetMissedSink([&](const MissedReport& m) { missed += static_cast<int>(m.total); });
        // With a 60-minute catch-up window, the 40-minute sleep from 08:00 to 08:40 covers 08:30.
        // An unheld 08:30 would therefore be caught up, not lost.
        scheduler.SetCatchUpMinutes(60);
        scheduler.Tick();
        if (asleep) {
            // Jumps the clock 40 minutes with no tick in between, so the next Tick sees the gap.
            clock.SleepSeconds(40 * 60);
            scheduler.Tick();
        }
        // On to 6 May 08:00 either way.
        for (int i = asleep ? 40 * 60 : 0; i < 3 * 86400; ++i) {
            clock.AdvanceSeconds(1);
            scheduler.Tick();
        }
        // Row 0 fires on 4 and 5 May, and row 1 fires only on 5 May, which is the first day after
        // its pause.
        EXPECT_EQ(fired, (std::vector<std::string>{"1@4", "1@5", "2@5"}));
        EXPECT_EQ(missed, 0);
    }
}

}  // namespace
}  // namespace vornix
