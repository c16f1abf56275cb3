#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "fakes/FakeClock.h"
#include "fakes/LogCapture.h"
#include "fakes/ZoneScope.h"
#include "fakes/ZonedFakeClock.h"
#include "scheduler/Schedule.h"
#include "scheduler/Scheduler.h"
#include "tasks/DateValue.h"
#include "tasks/TaskRecord.h"

namespace vornix {
namespace {

class MemoryList final : public TaskListPort {
public:
    TaskStateList states;
    int selected = -1;
    std::vector<std::string> status1;
    int TaskCount() override { return static_cast<int>(states.size()); }
    int FirstSelectedRow() override { return selected; }
    TaskState& State(int row) override { return states.at(static_cast<std::size_t>(row)); }
    void SwitchOff(int row) override { states.at(static_cast<std::size_t>(row)).started = false; }
    void SetStatusPart(int part, const std::string& text) override
    {
        if (part == 1)
            status1.push_back(text);
    }
};

TaskState Task(const std::string& time, bool fixedPoint, bool loop, const std::string& close = "")
{
    TimeTask t;
    t.started = true;
    t.fixedPoint = fixedPoint;
    t.loop = loop;
    t.time = time;
    t.popup = "提醒 " + time;
    t.close = close;
    return ParseRecord(t);
}

struct Rig {
    MemoryList list;
    std::vector<int> fired;  // positions, in firing order
    std::vector<MissedReport> missed;

    void Wire(Scheduler& s)
    {
        s.SetActionLauncher([this](int position, const TaskState&) { fired.push_back(position); });
        s.SetMissedSink([this](const MissedReport& m) { missed.push_back(m); });
    }
};

// ---------------------------------------------------------------------------
// One task; the program ticks at `start`, then nothing runs for `gap` seconds
// (a stopped process, a sleep, the wall clock set forward), then it ticks
// once a second for a while.
struct GapCase {
    const char* name;
    const char* time;
    bool fixedPoint;
    bool loop;
    const char* close;
    int windowMinutes;
    int gap;
    int firesExpected;
    int missedExpected;
    bool startedAtEnd;
};

void PrintTo(const GapCase& c, std::ostream* os)
{
    *os << c.name;
}

class GapTest : public ::testing::TestWithParam<GapCase> {};

TEST_P(GapTest, FiresOnceOrReportsTheMiss)
{
    const GapCase& c = GetParam();
    test::LogCapture log;
    test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 29, 55));  // a Monday
    Rig setup;
    setup.list.states.push_back(Task(c.time, c.fixedPoint, c.loop, c.close));
    Scheduler scheduler(setup.list, clock);
    setup.Wire(scheduler);
    scheduler.SetCatchUpMinutes(c.windowMinutes);

    scheduler.Tick();
    clock.SleepSeconds(c.gap);
    for (int i = 0; i < 5; ++i) {
        scheduler.Tick();
        clock.AdvanceSeconds(1);
    }
    EXPECT_EQ(static_cast<int>(setup.fired.size()), c.firesExpected);
    int missed = 0;
    for (const auto& m : setup.missed)
        missed += static_cast<int>(m.total);
    EXPECT_EQ(missed, c.missedExpected);
    EXPECT_EQ(static_cast<int>(log.In(LogArea::Scheduler).size()), c.missedExpected);
    EXPECT_EQ(setup.list.states[0].started, c.startedAtEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GapTest,
    ::testing::Values(
        GapCase{"given date due in a 9 s gap fires once after it", "2027年5月3日 08:30:00", true, false, "", 10, 9, 1, 0,
                false},
        GapCase{"daily task due in a 9 s gap fires once", "每天 08:30:00", true, false, "", 10, 9, 1, 0, true},
        GapCase{"once task due in a gap fires and stops", "仅一次 08:30:00", true, false, "", 10, 9, 1, 0, false},
        GapCase{"system timing due in a gap fires", "系统计时 08:30:00", false, true, "", 10, 9, 1, 0, true},
        GapCase{"weekday task of another day does not fire", "星期二 08:30:00", true, false, "", 10, 9, 0, 0, true},
        GapCase{"exactly the window late fires", "每天 08:30:00", true, false, "", 10, 10 * 60 + 5, 1, 0, true},
        GapCase{"a second past the window is reported", "每天 08:30:00", true, false, "", 10, 10 * 60 + 6, 0, 1,
                true},
        GapCase{"one-hour gap: skipped and reported", "2027年5月3日 08:30:00", true, false, "", 10, 3600, 0, 1,
                true},
        GapCase{"daily task after three days fires once", "每天 08:30:00", true, false, "", 10,
                3 * 86400 + 60, 1, 0, true},
        // The day before's time is in the window, today's is the next tick's very second.
        GapCase{"a day's window, next tick at the time the next day: once", "每天 08:30:00", true, false, "",
                24 * 60, 86400 + 5, 1, 0, true},
        GapCase{"two days' window, next tick at the time the next day: once", "每天 08:30:00", true, false, "",
                48 * 60, 86400 + 5, 1, 0, true},
        GapCase{"once task with 循环 set fires and stops", "仅一次 08:30:00", true, true, "", 10, 9, 1, 0, false},
        GapCase{"window 0: only the exact second", "每天 08:30:00", true, false, "", 0, 9, 0, 1, true},
        GapCase{"close-system 60 s late fires", "每天 08:30:00", true, false, "关机(停止Windows的工作)", 10, 65, 1, 0,
                true},
        GapCase{"close-system 61 s late does not fire", "每天 08:30:00", true, false, "关机(停止Windows的工作)", 10,
                66, 0, 1, true},
        GapCase{"monitor off keeps the ordinary window", "每天 08:30:00", true, false, "关灯(关闭显示器以省电)", 10,
                300, 1, 0, true},
        GapCase{"task not due in the gap: nothing", "每天 09:30:00", true, false, "", 10, 120, 0, 0, true},
        // Left on, these would fire a day late.
        GapCase{"once task past the window is reported and stops", "仅一次 08:30:00", true, false, "", 10, 3600, 0,
                1, false},
        GapCase{"window 0: once task reported and stops", "仅一次 08:30:00", true, false, "", 0, 9, 0, 1, false},
        GapCase{"one-shot system timing past the window stops", "系统计时 08:30:00", false, false, "", 10, 3600, 0,
                1, false},
        GapCase{"repeating system timing past the window stays on", "系统计时 08:30:00", false, true, "", 10, 3600,
                0, 1, true}));

// A once task the catch-up left out does not come round the next day.
TEST(CatchUp, MissedOnceTaskDoesNotFireTheNextDay)
{
    test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 29, 55));
    Rig setup;
    setup.list.states.push_back(Task("仅一次 08:30:00", true, false));
    Scheduler scheduler(setup.list, clock);
    setup.Wire(scheduler);
    scheduler.SetCatchUpMinutes(0);
    scheduler.Tick();
    clock.SleepSeconds(3600);
    scheduler.Tick();
    ASSERT_EQ(setup.missed.size(), 1u);
    EXPECT_EQ(MissedText(setup.missed[0]), "错过提醒：提醒 仅一次 08:30:00（应于 2027年5月3日 08:30:00，已停止）");
    clock.Set(2027, 5, 4, 8, 29, 58);
    for (int i = 0; i < 5; ++i) {
        scheduler.Tick();
        clock.AdvanceSeconds(1);
    }
    EXPECT_TRUE(setup.fired.empty());
}

// A clock set back neither fires a task twice nor replays the seconds between.
TEST(CatchUp, ClockSetBackFiresNothingTwice)
{
    test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 29, 58));
    Rig setup;
    setup.list.states.push_back(Task("每天 08:30:00", true, false));
    setup.list.states.push_back(Task("每天 08:20:00", true, false));
    Scheduler scheduler(setup.list, clock);
    setup.Wire(scheduler);
    for (int i = 0; i < 5; ++i) {
        scheduler.Tick();
        clock.AdvanceSeconds(1);
    }
    ASSERT_EQ(setup.fired, std::vector<int>{1});
    clock.Set(2027, 5, 3, 8, 19, 0);  // back, past the other task's time
    for (int i = 0; i < 12 * 60; ++i) {
        scheduler.Tick();
        clock.AdvanceSeconds(1);
    }
    // 08:20 comes by once more (it had not fired), 08:30 does not fire again.
    EXPECT_EQ(setup.fired, (std::vector<int>{1, 2}));
    EXPECT_TRUE(setup.missed.empty());
}

// The "fired" mark is the same whether the ordinary tick or the catch-up
// fired the task: the clock set back past its time and ticked through again
// fires nothing twice.
struct SetBackCase {
    const char* name;
    int gap;  // seconds without a tick from 08:29:55; 0: a tick every second
};

void PrintTo(const SetBackCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetBackTest : public ::testing::TestWithParam<SetBackCase> {};

TEST_P(SetBackTest, FiresOnce)
{
    const SetBackCase& c = GetParam();
    test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 29, 55));
    Rig setup;
    setup.list.states.push_back(Task("每天 08:30:00", true, false));
    Scheduler scheduler(setup.list, clock);
    setup.Wire(scheduler);
    scheduler.Tick();
    if (c.gap > 0) {
        clock.SleepSeconds(c.gap);
        scheduler.Tick();
    } else {
        for (int i = 0; i < 10; ++i) {
            clock.AdvanceSeconds(1);
            scheduler.Tick();
        }
    }
    ASSERT_EQ(setup.fired, std::vector<int>{1});
    clock.Set(2027, 5, 3, 8, 29, 0);
    for (int i = 0; i < 3 * 60; ++i) {
        scheduler.Tick();
        clock.AdvanceSeconds(1);
    }
    EXPECT_EQ(setup.fired, std::vector<int>{1});
    EXPECT_TRUE(setup.missed.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SetBackTest,
                         ::testing::Values(SetBackCase{"fired by the tick", 0},
                                           SetBackCase{"fired late by the catch-up", 9},
                                           SetBackCase{"fired by the catch-up after minutes", 5 * 60}));

// What a tick reports: a missed report only when something was missed, and
// a change only when something fired or was missed.
struct ReportCase {
    const char* name;
    const char* time;
    int firstGap;   // seconds from 08:29:55 to the second tick
    bool catchUpNow;  // then a catch-up in the same second
    bool changed;   // after the last call
    int missedReports;
    int fires;
};

void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, SaysWhatHappened)
{
    const ReportCase& c = GetParam();
    test::LogCapture log;
    test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 29, 55));
    Rig setup;
    setup.list.states.push_back(Task(c.time, true, false));
    Scheduler scheduler(setup.list, clock);
    setup.Wire(scheduler);
    scheduler.Tick();
    clock.SleepSeconds(c.firstGap);
    scheduler.Tick();
    if (c.catchUpNow)
        scheduler.CatchUpNow();
    EXPECT_EQ(scheduler.Changed(), c.changed);
    EXPECT_EQ(static_cast<int>(setup.missed.size()), c.missedReports);
    EXPECT_EQ(static_cast<int>(setup.fired.size()), c.fires);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportTest,
    ::testing::Values(ReportCase{"a gap with nothing due", "每天 09:30:00", 120, false, false, 0, 0},
                      ReportCase{"a gap with nothing due, then a catch-up", "每天 09:30:00", 120, true, false, 0, 0},
                      ReportCase{"a gap with a catch-up firing", "每天 08:30:00", 120, false, true, 0, 1},
                      ReportCase{"a gap with a miss", "每天 08:30:00", 3600, false, true, 1, 0},
                      ReportCase{"a tick that fires", "每天 08:30:00", 5, false, true, 0, 1},
                      ReportCase{"a tick that fires, then a catch-up in that second", "每天 08:30:00", 5, true, false,
                                 0, 1},
                      ReportCase{"a miss, then a catch-up in that second", "每天 08:30:00", 3600, true, false, 1,
                                 0}));

// A late tick by one second (two seconds apart) loses nothing.
TEST(CatchUp, ATickOneSecondLateLosesNothing)
{
    test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 29, 59));
    Rig setup;
    setup.list.states.push_back(Task("每天 08:30:00", true, false));
    Scheduler scheduler(setup.list, clock);
    setup.Wire(scheduler);
    scheduler.Tick();
    clock.AdvanceSeconds(2);
    scheduler.Tick();
    EXPECT_EQ(setup.fired, std::vector<int>{1});
}

// The missed text at its edges: how many are named, how many counted, and
// which were switched off.
struct MissedTextCase {
    const char* name;
    int daily;  // daily tasks due at 08:30:00, 08:30:01, ...
    int once;   // then once tasks, due after those
    const char* expected;
};

void PrintTo(const MissedTextCase& c, std::ostream* os)
{
    *os << c.name;
}

class MissedTextTest : public ::testing::TestWithParam<MissedTextCase> {};

TEST_P(MissedTextTest, NamesTheFirstAndCountsTheRest)
{
    const MissedTextCase& c = GetParam();
    test::LogCapture log;
    test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 29, 55));
    Rig setup;
    for (int i = 0; i < c.daily + c.once; ++i) {
        const std::string time = "08:30:" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        setup.list.states.push_back(Task((i < c.daily ? "每天 " : "仅一次 ") + time, true, false));
    }
    Scheduler scheduler(setup.list, clock);
    setup.Wire(scheduler);
    scheduler.Tick();
    clock.SleepSeconds(3600);
    scheduler.Tick();
    ASSERT_EQ(setup.missed.size(), 1u);
    const MissedReport& m = setup.missed[0];
    EXPECT_EQ(m.total, static_cast<std::size_t>(c.daily + c.once));
    EXPECT_EQ(m.first.size(), std::min<std::size_t>(m.total, kMissedNamed));
    EXPECT_EQ(MissedText(m), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, MissedTextTest,
    ::testing::Values(
        MissedTextCase{"exactly one", 1, 0, "错过提醒：提醒 每天 08:30:00（应于 2027年5月3日 08:30:00）"},
        MissedTextCase{"two", 2, 0, "错过提醒：提醒 每天 08:30:00（应于 2027年5月3日 08:30:00），另有 1 个"},
        MissedTextCase{"twenty-one: twenty named, all counted", 21, 0,
                       "错过提醒：提醒 每天 08:30:00（应于 2027年5月3日 08:30:00），另有 20 个"},
        MissedTextCase{"one once task", 0, 1,
                       "错过提醒：提醒 仅一次 08:30:00（应于 2027年5月3日 08:30:00，已停止）"},
        MissedTextCase{"once tasks among the rest", 1, 2,
                       "错过提醒：提醒 每天 08:30:00（应于 2027年5月3日 08:30:00），另有 2 个（其中 2 个已停止）"},
        MissedTextCase{"once tasks past the twentieth are counted", 20, 2,
                       "错过提醒：提醒 每天 08:30:00（应于 2027年5月3日 08:30:00），另有 21 个（其中 2 个已停止）"}));

// The missed report names the task and when it was due.
TEST(CatchUp, MissedTextNamesTaskAndTime)
{
    test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 29, 55));
    Rig setup;
    setup.list.states.push_back(Task("每天 08:30:00", true, false));
    setup.list.states.push_back(Task("每天 08:40:00", true, false));
    Scheduler scheduler(setup.list, clock);
    setup.Wire(scheduler);
    scheduler.Tick();
    clock.SleepSeconds(3600);
    scheduler.Tick();
    ASSERT_EQ(setup.missed.size(), 1u);
    EXPECT_EQ(MissedText(setup.missed[0]), "错过提醒：提醒 每天 08:30:00（应于 2027年5月3日 08:30:00），另有 1 个");
}

// ---------------------------------------------------------------------------
// Daylight saving time in Europe/Berlin: a gap across the change fires what
// the tick would have fired, and nothing else.
std::time_t LocalMoment(int y, int mo, int d, int h, int mi, int s, int dst)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = dst;
    return std::mktime(&tm);
}

struct DstCase {
    const char* name;
    const char* time;
    int startDay;  // of the month; the change is on the last Sunday
    int month;
    int gapSeconds;
    int firesExpected;
};

void PrintTo(const DstCase& c, std::ostream* os)
{
    *os << c.name;
}

class DstGapTest : public ::testing::TestWithParam<DstCase> {};

TEST_P(DstGapTest, AsTheTickDecides)
{
    const DstCase& c = GetParam();
    test::ZoneScope zone("Europe/Berlin");
    const std::time_t start = LocalMoment(2027, c.month, c.startDay, 1, 58, 0, -1);
    for (const bool everySecond : {true, false}) {
        SCOPED_TRACE(everySecond ? "ticking every second" : "one gap");
        test::ZonedFakeClock clock(start);
        Rig setup;
        setup.list.states.push_back(Task(c.time, true, false));
        Scheduler scheduler(setup.list, clock);
        setup.Wire(scheduler);
        scheduler.SetCatchUpMinutes(24 * 60);
        scheduler.Tick();
        if (everySecond) {
            for (int i = 0; i < c.gapSeconds; ++i) {
                clock.AdvanceSeconds(1);
                scheduler.Tick();
            }
        } else {
            clock.SleepSeconds(c.gapSeconds);
            scheduler.Tick();
        }
        EXPECT_EQ(static_cast<int>(setup.fired.size()), c.firesExpected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Berlin, DstGapTest,
    ::testing::Values(DstCase{"spring: 02:30 never shows, fires at 03:30", "每天 02:30:00", 28, 3, 2 * 3600, 1},
                      DstCase{"spring: 03:00 shows", "每天 03:00:00", 28, 3, 2 * 3600, 1},
                      DstCase{"spring: 01:59:59 shows", "每天 01:59:59", 28, 3, 2 * 3600, 1},
                      DstCase{"autumn: 02:30 shows twice, fires once", "每天 02:30:00", 31, 10, 3 * 3600, 1},
                      DstCase{"autumn: 02:59:59 fires once", "每天 02:59:59", 31, 10, 3 * 3600, 1}));

// The autumn night in Europe/Berlin, a 02:30 task with a 30-minute window:
// the clock shows 02:30 twice, the task fires once, for the later one when
// a gap hides both, and a miss of the earlier one is no miss.
struct AutumnCase {
    const char* name;
    int tickedSeconds;  // ticks every second from 01:58 summer time, this long
    int gapSeconds;     // then one gap this long
    int firesExpected;
    int missedExpected;
};

void PrintTo(const AutumnCase& c, std::ostream* os)
{
    *os << c.name;
}

class AutumnNightTest : public ::testing::TestWithParam<AutumnCase> {};

TEST_P(AutumnNightTest, FiresOnceForTheLastTwoThirty)
{
    const AutumnCase& c = GetParam();
    test::ZoneScope zone("Europe/Berlin");
    test::LogCapture log;
    test::ZonedFakeClock clock(LocalMoment(2027, 10, 31, 1, 58, 0, 1));
    Rig setup;
    setup.list.states.push_back(Task("每天 02:30:00", true, false));
    Scheduler scheduler(setup.list, clock);
    setup.Wire(scheduler);
    scheduler.SetCatchUpMinutes(30);
    scheduler.Tick();
    for (int i = 0; i < c.tickedSeconds; ++i) {
        clock.AdvanceSeconds(1);
        scheduler.Tick();
    }
    clock.SleepSeconds(c.gapSeconds);
    scheduler.Tick();
    EXPECT_EQ(static_cast<int>(setup.fired.size()), c.firesExpected);
    int missed = 0;
    for (const auto& m : setup.missed)
        missed += static_cast<int>(m.total);
    EXPECT_EQ(missed, c.missedExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Berlin, AutumnNightTest,
    ::testing::Values(
        // 01:58 summer time to 02:45 winter time: 47 minutes and an hour.
        AutumnCase{"one gap to 02:45 winter time", 0, 47 * 60 + 3600, 1, 0},
        // Fires at 02:30 summer time; then 02:40 summer to 02:40 winter time.
        AutumnCase{"ticked through summer 02:30, then a gap of the repeated hour", 42 * 60, 3600, 1, 0}));

// ---------------------------------------------------------------------------
// Timers measure time that really passed (the boot clock), not ticks.
struct TimerCase {
    const char* name;
    const char* time;
    bool loop;
    int ticksBefore;    // ordinary ticks before the sleep
    int sleepSeconds;   // then the machine sleeps this long
    int ticksAfter;     // then ordinary ticks again
    int firesExpected;
    const char* lastStatus;
};

void PrintTo(const TimerCase& c, std::ostream* os)
{
    *os << c.name;
}

class TimerTest : public ::testing::TestWithParam<TimerCase> {};

TEST_P(TimerTest, CountsRealTime)
{
    const TimerCase& c = GetParam();
    test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 0, 0));
    Rig setup;
    setup.list.states.push_back(Task(c.time, false, c.loop));
    setup.list.selected = 0;
    Scheduler scheduler(setup.list, clock);
    setup.Wire(scheduler);
    for (int i = 0; i < c.ticksBefore; ++i) {
        clock.AdvanceSeconds(1);
        scheduler.Tick();
    }
    clock.SleepSeconds(c.sleepSeconds);
    for (int i = 0; i < c.ticksAfter; ++i) {
        if (i > 0)
            clock.AdvanceSeconds(1);
        scheduler.Tick();
    }
    EXPECT_EQ(static_cast<int>(setup.fired.size()), c.firesExpected);
    ASSERT_FALSE(setup.list.status1.empty());
    EXPECT_EQ(setup.list.status1.back(), c.lastStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimerTest,
    ::testing::Values(
        // 20 s count-down: 5 ticks, then the next tick comes 10 s late: 5 remain.
        TimerCase{"count-down shows the real remaining time", "倒计时 20 (20 秒)", false, 5, 10, 1, 0, "5 秒"},
        TimerCase{"count-down fires 20 s after its start", "倒计时 20 (20 秒)", false, 5, 10, 6, 1, "0 秒"},
        TimerCase{"count-up shows the real elapsed time", "正计时 3600 (1 时)", false, 2, 598, 1, 0, "10 分"},
        TimerCase{"repeating timer after a long sleep fires once and restarts", "倒计时 60 (1 分)", true, 1, 3600, 11,
                  1, "50 秒"}));

// ---------------------------------------------------------------------------
TEST(NextReminderTest, NamesTheEarliestStartedClockTimeTask)
{
    test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 0, 0));
    MemoryList list;
    list.states.push_back(Task("每天 09:00:00", true, false));
    list.states.push_back(Task("倒计时 60 (1 分)", false, false));
    list.states.push_back(Task("2027年5月3日 08:30:00", true, false));
    list.states.push_back(Task("每天 08:10:00", true, false));
    list.states.back().started = false;
    Scheduler scheduler(list, clock);
    const auto next = scheduler.Next();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->position, 3);
    EXPECT_EQ(NextReminderLine(next), "下一个：2027年5月3日 08:30:00 提醒 2027年5月3日 08:30:00");
    list.states.clear();
    EXPECT_EQ(NextReminderLine(scheduler.Next()), "");
}

}  // namespace
}  // namespace vornix

namespace vornix {
namespace {

// A wake-up or clock-change signal in a second the tick already handled
// counts no timer twice and fires nothing again.
TEST(CatchUpNow, InAHandledSecondDoesNothing)
{
    test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 0, 0));
    Rig setup;
    setup.list.states.push_back(Task("倒计时 3 (3 秒)", false, false));
    setup.list.selected = 0;
    Scheduler scheduler(setup.list, clock);
    setup.Wire(scheduler);
    clock.AdvanceSeconds(1);
    scheduler.Tick();
    scheduler.CatchUpNow();
    scheduler.CatchUpNow();
    clock.AdvanceSeconds(1);
    scheduler.Tick();
    EXPECT_TRUE(setup.fired.empty());
    EXPECT_EQ(setup.list.status1.back(), "1 秒");
}

// After a gap the scheduler says so when it fired or left out a task, so the
// next reminder is worked out again.
TEST(CatchUpNow, AGapWithAMissedTaskCountsAsAChange)
{
    test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 29, 55));
    Rig setup;
    setup.list.states.push_back(Task("每天 08:30:00", true, false));
    Scheduler scheduler(setup.list, clock);
    setup.Wire(scheduler);
    scheduler.Tick();
    EXPECT_FALSE(scheduler.Changed());
    clock.SleepSeconds(3600);
    scheduler.CatchUpNow();
    EXPECT_TRUE(setup.fired.empty());
    EXPECT_TRUE(scheduler.Changed());
}

// ---------------------------------------------------------------------------
// With a batch launcher, everything one tick fires (its catch-up included)
// goes out at once, in list order, so the runner can tell one tick's
// reminders from the next one's.
struct BatchCase {
    const char* name;
    int tasks;     // daily tasks due at 08:30:00
    int gap;       // seconds slept after the first tick
    std::vector<std::size_t> batches;  // firings per launch
};
void PrintTo(const BatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class BatchTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchTest, OneLaunchPerTick)
{
    const BatchCase& c = GetParam();
    test::FakeClock clock(DateValueOf(2027, 5, 3, 8, 29, 55));
    MemoryList list;
    for (int i = 0; i < c.tasks; ++i)
        list.states.push_back(Task("每天 08:30:00", true, false));
    list.states.push_back(Task("每天 08:30:02", true, false));
    Scheduler scheduler(list, clock);
    std::vector<std::vector<int>> launched;
    int single = 0;
    scheduler.SetActionLauncher([&](int, const TaskState&) { ++single; });
    scheduler.SetBatchLauncher([&](std::vector<Firing> firings) {
        std::vector<int> positions;
        for (const Firing& f : firings) {
            positions.push_back(f.position);
            EXPECT_EQ(f.copy.popup, list.states.at(static_cast<std::size_t>(f.position - 1)).popup);
        }
        launched.push_back(positions);
    });
    scheduler.Tick();
    clock.SleepSeconds(c.gap);
    for (int i = 0; i < 8; ++i) {
        scheduler.Tick();
        clock.AdvanceSeconds(1);
    }
    EXPECT_EQ(single, 0);
    std::vector<std::size_t> sizes;
    for (const auto& positions : launched) {
        sizes.push_back(positions.size());
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    }
    EXPECT_EQ(sizes, c.batches);
}
INSTANTIATE_TEST_SUITE_P(
    Ticks, BatchTest,
    ::testing::Values(BatchCase{"OnTime", 3, 0, {3, 1}}, BatchCase{"CaughtUpTogether", 400, 60, {401}},
                      BatchCase{"CaughtUpThenOnTime", 5, 6, {5, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
