/*
 * Checks that reminders keep to the local clock on the days summer time starts or ends, in the
 * three zones listed below. Every test first sets the process zone with ZoneScope, because Wall
 * and the code under test read local time. Wall then turns a local date into a wall second. Four
 * suites check different parts: the NextDueSecond rule on its own, a Scheduler driven by a
 * ZonedFakeClock either tick by tick or across one sleep, catch-up and missed reports over the
 * repeated hour, and Scheduler::Next. Tasks are built from schedule text by Task and held in a
 * MemoryList, which the Scheduler reads through TaskListPort.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "fakes/ZoneScope.h"
#include "fakes/ZonedFakeClock.h"
#include "scheduler/NextDue.h"
#include "scheduler/Schedule.h"
#include "scheduler/Scheduler.h"
#include "tasks/TaskRecord.h"

// The hour summer time skips and the hour it repeats, in three zones of 2027:
// Europe/Berlin (28 March, 31 October), America/New_York (14 March,
// 7 November) and Australia/Lord_Howe (a 30-minute shift: 3 October forward,
// 4 April back). A time in the skipped hour fires the length of the gap later;
// a time in the repeated hour fires once, at its first showing.

namespace vornix {
namespace {

// Keeps the tasks in a vector behind TaskListPort. SwitchOff only clears the row's started flag,
// and status text is dropped.
class MemoryList final : public TaskListPort {
public:
    TaskStateList states;
    int TaskCount() override { return static_cast<int>(states.size()); }
    // -1 reports that no row is selected.
    int FirstSelectedRow() override { return -1; }
    // at() throws std::out_of_range for a row outside the vector instead of reading past it.
    TaskState& State(int row) override { return states.at(static_cast<std::size_t>(row)); }
    void SwitchOff(int row) override { states.at(static_cast<std::size_t>(row)).started = false; }
    void SetStatusPart(int, const std::string&) override {}
};

// Builds a started task whose time and popup both carry the schedule text. loop is always the
// opposite of fixedPoint, so false gives a looping task; the system-timing case uses this.
// ParseRecord turns the task into the TaskState the scheduler reads.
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

// The wall second of a local moment; dst -1: let the zone decide, 1 / 0: the
// first / second showing of a repeated local time.
std::time_t Wall(int y, int mo, int d, int h, int mi, int s, int dst = -1)
{
    // Zero-initialising leaves fields such as tm_wday, which mktime ignores, at a known value.
    // mktime reads the zone set by ZoneScope, so Wall must be called while that scope is alive.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // In Berlin, 31 October 02:20 with 1 and with 0 are 3600 seconds apart, one second for each
    // showing.
    tm.tm_isdst = dst;
    return std::mktime(&tm);
}

std::string Text(const LocalTime& t)
{
    // 64 bytes hold the 19 characters of "YYYY-MM-DD hh:mm:ss" plus the terminator, with room left
    // for wider fields.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

// A local date and time ready for Wall; dst keeps the meaning Wall gives it, and -1 is the
// default.
struct Moment {
    int y, mo, d, h, mi, s;
    int dst = -1;
};

// ---------------------------------------------------------------------------
// The next-due rule on the days the clock jumps.
struct RuleCase {
    const char* name;
    const char* zone;
    const char* schedule;
    bool fixedPoint;
    Moment from;
    const char* expected;  // local time; "" for none within the search
};

// Lets gtest label each case by its name in test output instead of dumping the struct's bytes.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShiftRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ShiftRule, NamesTheMomentTheClockShows)
{
    const RuleCase& c = GetParam();
    test::ZoneScope zone(c.zone);
    const std::time_t from = Wall(c.from.y, c.from.mo, c.from.d, c.from.h, c.from.mi, c.from.s, c.from.dst);
    // The table of skipped local times spans from a day before the start to 400 days after, the
    // same 400 passed as the search limit below.
    const SkippedLocalTimes skipped = SkippedLocalTimes::Between(from - 86400, from + 400 * 86400LL);
    const auto due = NextDueSecond(Task(c.schedule, c.fixedPoint), LocalTimeAt(from), skipped, 400);
    // When NextDueSecond finds nothing, the empty string is compared with an expected "".
    EXPECT_EQ(due ? Text(*due) : std::string(), c.expected);
}

// Berlin skips 02:00:00–02:59:59, so each time in it moves forward by 3600 s (02:59:59 → 03:59:59)
// and 03:00 stays. Lord Howe skips only 02:00–02:29:59, so 02:15 → 02:45 and 02:30 stays. Starting
// at 03:10, the 02:30 that moved to 03:30 is still ahead.
INSTANTIATE_TEST_SUITE_P(
    Days, ShiftRule,
    ::testing::Values(
        RuleCase{"Berlin 02:30 on the spring day fires at 03:30", "Europe/Berlin", "每天 02:30:00", true,
                 {2027, 3, 28, 0, 0, 0}, "2027-03-28 03:30:00"},
        RuleCase{"Berlin 02:00:00 fires at 03:00:00", "Europe/Berlin", "每天 02:00:00", true, {2027, 3, 28, 0, 0, 0},
                 "2027-03-28 03:00:00"},
        RuleCase{"Berlin 02:59:59 fires at 03:59:59", "Europe/Berlin", "每天 02:59:59", true, {2027, 3, 28, 0, 0, 0},
                 "2027-03-28 03:59:59"},
        RuleCase{"Berlin 03:00 is not moved", "Europe/Berlin", "每天 03:00:00", true, {2027, 3, 28, 0, 0, 0},
                 "2027-03-28 03:00:00"},
        RuleCase{"Berlin given date in the gap", "Europe/Berlin", "2027年3月28日 02:30:00", true,
                 {2027, 3, 1, 0, 0, 0}, "2027-03-28 03:30:00"},
        RuleCase{"Berlin Sunday task in the gap", "Europe/Berlin", "星期日 02:30:00", true, {2027, 3, 27, 0, 0, 0},
                 "2027-03-28 03:30:00"},
        RuleCase{"Berlin Monday task is not due on the Sunday", "Europe/Berlin", "星期一 02:30:00", true,
                 {2027, 3, 28, 0, 0, 0}, "2027-03-29 02:30:00"},
        RuleCase{"Berlin system timing in the gap", "Europe/Berlin", "系统计时 02:30:00", false,
                 {2027, 3, 28, 1, 0, 0}, "2027-03-28 03:30:00"},
        RuleCase{"Berlin from 03:10 on the spring day the moved 02:30 is still ahead", "Europe/Berlin",
                 "每天 02:30:00", true, {2027, 3, 28, 3, 10, 0}, "2027-03-28 03:30:00"},
        RuleCase{"Berlin autumn: the first 02:30", "Europe/Berlin", "每天 02:30:00", true, {2027, 10, 31, 0, 0, 0},
                 "2027-10-31 02:30:00"},
        RuleCase{"New York 02:30 on the spring day fires at 03:30", "America/New_York", "每天 02:30:00", true,
                 {2027, 3, 14, 0, 0, 0}, "2027-03-14 03:30:00"},
        RuleCase{"New York 02:15:30 fires at 03:15:30", "America/New_York", "每天 02:15:30", true,
                 {2027, 3, 13, 12, 0, 0}, "2027-03-14 03:15:30"},
        RuleCase{"Lord Howe 02:15 on the spring day fires at 02:45", "Australia/Lord_Howe", "每天 02:15:00", true,
                 {2027, 10, 3, 0, 0, 0}, "2027-10-03 02:45:00"},
        RuleCase{"Lord Howe 02:29:59 fires at 02:59:59", "Australia/Lord_Howe", "每天 02:29:59", true,
                 {2027, 10, 3, 0, 0, 0}, "2027-10-03 02:59:59"},
        RuleCase{"Lord Howe 02:30 is not moved", "Australia/Lord_Howe", "每天 02:30:00", true, {2027, 10, 3, 0, 0, 0},
                 "2027-10-03 02:30:00"},
        RuleCase{"Lord Howe autumn 01:45", "Australia/Lord_Howe", "每天 01:45:00", true, {2027, 4, 4, 0, 0, 0},
                 "2027-04-04 01:45:00"}));

// ---------------------------------------------------------------------------
// The scheduler over a change of offset: ticking every second, or asleep
// across it and catching up (window of a day), fires at the moments given.
struct TickCase {
    const char* name;
    const char* zone;
    const char* schedule;
    Moment start;  // the first tick
    int seconds;   // how long the run lasts
    std::vector<std::string> everySecond;  // local times of the fires, ticking every second
    int firesAfterSleep;                   // fires when one gap covers the whole run
};

void PrintTo(const TickCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShiftTick : public ::testing::TestWithParam<TickCase> {};

TEST_P(ShiftTick, FiresWhereTheRuleSays)
{
    const TickCase& c = GetParam();
    test::ZoneScope zone(c.zone);
    const std::time_t start = Wall(c.start.y, c.start.mo, c.start.d, c.start.h, c.start.mi, c.start.s, c.start.dst);
    // Each mode gets its own clock, list and scheduler, so the two runs share no state.
    for (const bool everySecond : {true, false}) {
        SCOPED_TRACE(everySecond ? "ticking every second" : "one gap");
        test::ZonedFakeClock clock(start);
        MemoryList list;
        list.states.push_back(Task(c.schedule));
        Scheduler scheduler(list, clock);
        std::vector<std::string> fired;
        int missed = 0;
        // Records what the clock shows at each launch, so a moved time is checked as the shifted
        // local time.
        scheduler.SetActionLauncher([&](int, const TaskState&) { fired.push_back(Text(clock.LocalNow())); });
        // Adds up every missed total; each case expects 0.
        scheduler.SetMissedSink([&](const MissedReport& m) { missed += static_cast<int>(m.total); });
        // A window of 1440 minutes is wider than any run of at most three hours, so a time slept
        // over is caught up rather than reported missed.
        scheduler.SetCatchUpMinutes(24 * 60);
        scheduler.Tick();
        if (everySecond) {
            // For a run of 3 * 3600 this makes 10800 ticks, one second apart, after the tick at
            // start.
            for (int i = 0; i < c.seconds; ++i) {
                clock.AdvanceSeconds(1);
                scheduler.Tick();
            }
            EXPECT_EQ(fired, c.everySecond);
        } else {
            // A single tick after one jump over the whole run launches everything at the wake
            // time. Every recorded text would then be the same, so only the count is compared.
            clock.SleepSeconds(c.seconds);
            scheduler.Tick();
            EXPECT_EQ(static_cast<int>(fired.size()), c.firesAfterSleep);
        }
        EXPECT_EQ(missed, 0);
    }
}

// Berlin autumn from 01:50 summer time runs for three hours to 03:50 winter time, passing 02:30
// twice, and fires once. The last two cases start at the second showing (dst 0), after the first
// 02:30 or 01:45 has passed, so they expect no fire and no missed report.
INSTANTIATE_TEST_SUITE_P(
    Zones, ShiftTick,
    ::testing::Values(
        TickCase{"Berlin spring 02:30", "Europe/Berlin", "每天 02:30:00", {2027, 3, 28, 1, 50, 0}, 3 * 3600,
                 {"2027-03-28 03:30:00"}, 1},
        TickCase{"Berlin spring 02:00:00", "Europe/Berlin", "每天 02:00:00", {2027, 3, 28, 1, 50, 0}, 3 * 3600,
                 {"2027-03-28 03:00:00"}, 1},
        TickCase{"Berlin spring given date", "Europe/Berlin", "2027年3月28日 02:59:59", {2027, 3, 28, 1, 50, 0},
                 3 * 3600, {"2027-03-28 03:59:59"}, 1},
        TickCase{"Berlin autumn 02:30 once", "Europe/Berlin", "每天 02:30:00", {2027, 10, 31, 1, 50, 0}, 3 * 3600,
                 {"2027-10-31 02:30:00"}, 1},
        TickCase{"New York spring 02:30", "America/New_York", "每天 02:30:00", {2027, 3, 14, 1, 50, 0}, 3 * 3600,
                 {"2027-03-14 03:30:00"}, 1},
        TickCase{"New York autumn 01:30 once", "America/New_York", "每天 01:30:00", {2027, 11, 7, 0, 50, 0},
                 3 * 3600, {"2027-11-07 01:30:00"}, 1},
        TickCase{"Lord Howe spring 02:15", "Australia/Lord_Howe", "每天 02:15:00", {2027, 10, 3, 1, 50, 0}, 3 * 3600,
                 {"2027-10-03 02:45:00"}, 1},
        TickCase{"Lord Howe spring 02:15 and the real 02:45 are one moment", "Australia/Lord_Howe",
                 "每天 02:45:00", {2027, 10, 3, 1, 50, 0}, 3 * 3600, {"2027-10-03 02:45:00"}, 1},
        TickCase{"Lord Howe autumn 01:45 once", "Australia/Lord_Howe", "每天 01:45:00", {2027, 4, 4, 1, 20, 0},
                 3 * 3600, {"2027-04-04 01:45:00"}, 1},
        TickCase{"Berlin autumn: started in the repeated hour after its first showing", "Europe/Berlin",
                 "每天 02:30:00", {2027, 10, 31, 2, 10, 0, 0}, 3600, {}, 0},
        TickCase{"Lord Howe autumn: started in the repeated half hour after its first showing",
                 "Australia/Lord_Howe", "每天 01:45:00", {2027, 4, 4, 1, 35, 0, 0}, 3600, {}, 0}));

// Asleep over both 02:30s of the autumn night: the reminder counts from the
// later one, so it fires when that is inside the window and is missed (due at
// 02:30) when it is not.
struct RepeatedGapCase {
    const char* name;
    Moment awake;  // winter time
    // Expected launches after waking.
    int fires;
    // Expected number of missed reports; when it is 1, the report names 02:30.
    int missed;
};

void PrintTo(const RepeatedGapCase& c, std::ostream* os)
{
    *os << c.name;
}

class RepeatedHourGap : public ::testing::TestWithParam<RepeatedGapCase> {};

TEST_P(RepeatedHourGap, CountsFromTheLastShowingInTheGap)
{
    const RepeatedGapCase& c = GetParam();
    test::ZoneScope zone("Europe/Berlin");
    // 02:20 at the first showing (summer time), ten minutes before the first 02:30.
    test::ZonedFakeClock clock(Wall(2027, 10, 31, 2, 20, 0, 1));
    MemoryList list;
    list.states.push_back(Task("每天 02:30:00"));
    Scheduler scheduler(list, clock);
    int fired = 0;
    std::vector<MissedReport> missed;
    scheduler.SetActionLauncher([&](int, const TaskState&) { ++fired; });
    scheduler.SetMissedSink([&](const MissedReport& m) { missed.push_back(m); });
    // A ten-minute window decides the case: waking 5 minutes after the second 02:30 still fires,
    // while waking 20 minutes after is too late.
    scheduler.SetCatchUpMinutes(10);
    scheduler.Tick();
    // The sleep is the wake second minus the current one: 02:35 winter minus 02:20 summer is 4500
    // s, and 02:50 winter gives 5400 s.
    clock.SleepSeconds(static_cast<int>(Wall(c.awake.y, c.awake.mo, c.awake.d, c.awake.h, c.awake.mi, c.awake.s, 0) -
                                        clock.WallSeconds()));
    scheduler.Tick();
    EXPECT_EQ(fired, c.fires);
    ASSERT_EQ(static_cast<int>(missed.size()), c.missed);
    if (c.missed) {
        // The missed report lists exactly one due time, and that time reads as 02:30.
        ASSERT_EQ(missed[0].first.size(), 1u);
        EXPECT_EQ(Text(missed[0].first[0].due), "2027-10-31 02:30:00");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Berlin, RepeatedHourGap,
    ::testing::Values(RepeatedGapCase{"awake five minutes after the second", {2027, 10, 31, 2, 35, 0, 0}, 1, 0},
                      RepeatedGapCase{"awake twenty minutes after the second", {2027, 10, 31, 2, 50, 0, 0}, 0, 1}));

// The tray tip's next reminder follows the same rule.
struct NextCase {
    const char* name;
    const char* zone;
    Moment now;
    const char* schedule;
    const char* expected;
};

void PrintTo(const NextCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShiftNext : public ::testing::TestWithParam<NextCase> {};

TEST_P(ShiftNext, NamesTheMomentTheTickFires)
{
    const NextCase& c = GetParam();
    test::ZoneScope zone(c.zone);
    test::ZonedFakeClock clock(Wall(c.now.y, c.now.mo, c.now.d, c.now.h, c.now.mi, c.now.s, c.now.dst));
    MemoryList list;
    list.states.push_back(Task(c.schedule));
    Scheduler scheduler(list, clock);
    // Asked straight after construction, with no tick, so the answer depends only on the clock's
    // current time and the task.
    const auto next = scheduler.Next();
    ASSERT_TRUE(next.has_value()) << c.name;
    EXPECT_EQ(Text(next->due), c.expected) << c.name;
}

// The last two cases differ only in dst. At the first showing of 02:10, today's 02:30 is still
// ahead; at the second showing it has passed, so the next one is tomorrow.
INSTANTIATE_TEST_SUITE_P(
    Zones, ShiftNext,
    ::testing::Values(
        NextCase{"Berlin spring night", "Europe/Berlin", {2027, 3, 28, 1, 0, 0}, "每天 02:30:00", "2027-03-28 03:30:00"},
        NextCase{"Lord Howe spring night", "Australia/Lord_Howe", {2027, 10, 3, 1, 0, 0}, "每天 02:15:00",
                 "2027-10-03 02:45:00"},
        NextCase{"Berlin autumn, second showing: tomorrow", "Europe/Berlin", {2027, 10, 31, 2, 10, 0, 0},
                 "每天 02:30:00", "2027-11-01 02:30:00"},
        NextCase{"Berlin autumn, first showing: today", "Europe/Berlin", {2027, 10, 31, 2, 10, 0, 1}, "每天 02:30:00",
                 "2027-10-31 02:30:00"}));

}  // namespace
}  // namespace vornix
