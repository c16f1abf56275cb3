/*
 * Tests the schedule functions that the scheduler builds on. ClockText and WeekdayText format
 * times and weekdays. EvaluateTask decides whether a parsed task is due at one moment, optionally
 * writing its status text. Clock-time cases cover daily, once, weekday, week-band, given-date and
 * system-timing schedules. Further tests cover stopped tasks, the count-down and count-up timers
 * that add one to elapsedSeconds per call, and a single firing per local date and time when the
 * clock is set back or two ticks share a second. The last test runs through the Berlin autumn
 * change, where an hour repeats.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "fakes/FakeClock.h"
#include "fakes/ZoneScope.h"
#include "scheduler/Schedule.h"
#include "tasks/DateValue.h"
#include "tasks/TaskRecord.h"

namespace vornix {
namespace {

// Builds a task from schedule text. loop and started default to a non-looping started task;
// NotStartedTest overrides both.
TaskState Parsed(const std::string& time, bool fixedPoint, bool loop = false, bool started = true)
{
    TimeTask task;
    task.started = started;
    task.fixedPoint = fixedPoint;
    task.loop = loop;
    task.time = time;
    return ParseRecord(task);
}

// Goes through DateValueOf and LocalTimeOf, so the weekday is worked out from the date rather than
// passed in.
LocalTime At(int y, int mo, int d, int h, int mi, int s)
{
    return LocalTimeOf(DateValueOf(y, mo, d, h, mi, s));
}

// ---------------------------------------------------------------------------
struct ClockCase {
    int h, m, s;
    const char* text;
};
class ClockTextTest : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockTextTest, PadsSingleDigits)
{
    const ClockCase& c = GetParam();
    // Pads to two digits but never cuts: an hour of 123 stays "123:07:00".
    EXPECT_EQ(ClockText(c.h, c.m, c.s), c.text);
}
INSTANTIATE_TEST_SUITE_P(Clock, ClockTextTest,
                         testing::Values(ClockCase{0, 0, 0, "00:00:00"}, ClockCase{8, 5, 9, "08:05:09"},
                                         ClockCase{23, 59, 59, "23:59:59"}, ClockCase{10, 10, 10, "10:10:10"},
                                         ClockCase{123, 7, 0, "123:07:00"}));

struct WeekdayCase {
    int y, m, d;
    const char* text;
};
class WeekdayTextTest : public testing::TestWithParam<WeekdayCase> {};

TEST_P(WeekdayTextTest, MondayFirstSundayLast)
{
    const WeekdayCase& c = GetParam();
    // The 13:00 time of day is fixed for every date, including 30 Dec 1899, which must read as a
    // Saturday.
    EXPECT_EQ(WeekdayText(DateValueOf(c.y, c.m, c.d, 13, 0, 0)), c.text);
}
INSTANTIATE_TEST_SUITE_P(Weekday, WeekdayTextTest,
                         testing::Values(WeekdayCase{2024, 1, 1, "星期一"}, WeekdayCase{2024, 1, 3, "星期三"},
                                         WeekdayCase{2024, 1, 6, "星期六"}, WeekdayCase{2024, 1, 7, "星期日"},
                                         WeekdayCase{1899, 12, 30, "星期六"}, WeekdayCase{2010, 7, 8, "星期四"}));

// ---------------------------------------------------------------------------
// One evaluation of a clock-time task at one moment.
struct ClockTaskCase {
    const char* name;
    const char* time;
    bool fixedPoint;
    LocalTime now;
    bool due;
    const char* status;  // with wantText
};
void PrintTo(const ClockTaskCase& c, std::ostream* os)
{
    *os << c.name;
}


class ClockTaskTest : public testing::TestWithParam<ClockTaskCase> {};

TEST_P(ClockTaskTest, DueAndStatus)
{
    const ClockTaskCase& c = GetParam();
    TaskState state = Parsed(c.time, c.fixedPoint);
    // wantText true writes the status line. A clock-time task leaves elapsedSeconds at 0.
    EXPECT_EQ(EvaluateTask(state, true, c.now), c.due);
    EXPECT_EQ(state.statusText, c.status);
    EXPECT_EQ(state.elapsedSeconds, 0);

    // Without wantText the answer is the same and the text is left alone.
    TaskState quiet = Parsed(c.time, c.fixedPoint);
    quiet.statusText = "old";
    // The due answer must not depend on wantText. With wantText false, the "old" text must
    // survive.
    EXPECT_EQ(EvaluateTask(quiet, false, c.now), c.due);
    EXPECT_EQ(quiet.statusText, "old");
}

// 2024-01-01 is a Monday; its Mondays fall on the 1st, 8th, 15th, 22nd and 29th.
INSTANTIATE_TEST_SUITE_P(
    Schedules, ClockTaskTest,
    testing::Values(
        ClockTaskCase{"EveryDayOnTheSecond", "每天 08:30:00", true, At(2024, 1, 1, 8, 30, 0), true, " 08:30:00"},
        ClockTaskCase{"EveryDayASecondLate", "每天 08:30:00", true, At(2024, 1, 1, 8, 30, 1), false, " 08:30:01"},
        ClockTaskCase{"EveryDayASecondEarly", "每天 08:30:00", true, At(2024, 1, 1, 8, 29, 59), false, " 08:29:59"},
        ClockTaskCase{"EveryDayOtherHour", "每天 08:30:00", true, At(2024, 1, 1, 9, 30, 0), false, " 09:30:00"},
        ClockTaskCase{"OnceAnyDate", "仅一次 23:30:00", true, At(2031, 5, 17, 23, 30, 0), true, " 23:30:00"},
        ClockTaskCase{"WeekdayChosen", "星期一三五 08:30:00", true, At(2024, 1, 3, 8, 30, 0), true, "星期三 08:30:00"},
        ClockTaskCase{"WeekdayNotChosen", "星期一三五 08:30:00", true, At(2024, 1, 2, 8, 30, 0), false, "星期二 08:30:00"},
        ClockTaskCase{"Sunday", "星期日 06:00:00", true, At(2024, 1, 7, 6, 0, 0), true, "星期日 06:00:00"},
        ClockTaskCase{"NoWeekdayChosen", "星期 08:30:00", true, At(2024, 1, 1, 8, 30, 0), false, "星期一 08:30:00"},
        // Week bands: every weekday chosen, one band.
        ClockTaskCase{"Band1Day1", "星期一二三四五六日 07:00:00 周限一", true, At(2024, 1, 1, 7, 0, 0), true, "本月第一周 星期一 07:00:00"},
        ClockTaskCase{"Band1Day7", "星期一二三四五六日 07:00:00 周限一", true, At(2024, 1, 7, 7, 0, 0), true, "本月第一周 星期日 07:00:00"},
        ClockTaskCase{"Band1Day8", "星期一二三四五六日 07:00:00 周限一", true, At(2024, 1, 8, 7, 0, 0), false, "本月第二周 星期一 07:00:00"},
        ClockTaskCase{"Band2Day8", "星期一二三四五六日 07:00:00 周限二", true, At(2024, 1, 8, 7, 0, 0), true, "本月第二周 星期一 07:00:00"},
        ClockTaskCase{"Band2Day14", "星期一二三四五六日 07:00:00 周限二", true, At(2024, 1, 14, 7, 0, 0), true, "本月第二周 星期日 07:00:00"},
        ClockTaskCase{"Band2Day15", "星期一二三四五六日 07:00:00 周限二", true, At(2024, 1, 15, 7, 0, 0), false, "本月第三周 星期一 07:00:00"},
        ClockTaskCase{"Band3Day21", "星期一二三四五六日 07:00:00 周限三", true, At(2024, 1, 21, 7, 0, 0), true, "本月第三周 星期日 07:00:00"},
        ClockTaskCase{"Band4Day22", "星期一二三四五六日 07:00:00 周限四", true, At(2024, 1, 22, 7, 0, 0), true, "本月第四周 星期一 07:00:00"},
        ClockTaskCase{"Band4Day28", "星期一二三四五六日 07:00:00 周限四", true, At(2024, 1, 28, 7, 0, 0), true, "本月第四周 星期日 07:00:00"},
        ClockTaskCase{"Band4Day29", "星期一二三四五六日 07:00:00 周限四", true, At(2024, 1, 29, 7, 0, 0), false, "本月第余周 星期一 07:00:00"},
        ClockTaskCase{"TailDay29", "星期一二三四五六日 07:00:00 周限五", true, At(2024, 1, 29, 7, 0, 0), true, "本月第余周 星期一 07:00:00"},
        ClockTaskCase{"TailDay31", "星期一二三四五六日 07:00:00 周限五", true, At(2024, 1, 31, 7, 0, 0), true, "本月第余周 星期三 07:00:00"},
        ClockTaskCase{"TailDay28", "星期一二三四五六日 07:00:00 周限五", true, At(2024, 1, 28, 7, 0, 0), false, "本月第四周 星期日 07:00:00"},
        // Monday with only the tail: only Mondays on the 29th-31st.
        ClockTaskCase{"MondayTailOn29", "星期一 08:30:00 周限五", true, At(2024, 1, 29, 8, 30, 0), true, "本月第余周 星期一 08:30:00"},
        ClockTaskCase{"MondayTailOn22", "星期一 08:30:00 周限五", true, At(2024, 1, 22, 8, 30, 0), false, "本月第四周 星期一 08:30:00"},
        ClockTaskCase{"MondayTailOnWednesday31", "星期一 08:30:00 周限五", true, At(2024, 1, 31, 8, 30, 0), false, "本月第余周 星期三 08:30:00"},
        ClockTaskCase{"LimitWithoutWeeks", "星期一 08:30:00 周限", true, At(2024, 1, 1, 8, 30, 0), false, "本月第一周 星期一 08:30:00"},
        ClockTaskCase{"LimitWithoutWeeksTail", "星期一 08:30:00 周限", true, At(2024, 1, 29, 8, 30, 0), false, "本月第余周 星期一 08:30:00"},
        // Given date.
        ClockTaskCase{"GivenDateToday", "2024年1月1日 08:30:00", true, At(2024, 1, 1, 8, 30, 0), true, "2024年1月1日 08:30:00"},
        ClockTaskCase{"GivenDateTodayOtherTime", "2024年1月1日 08:30:00", true, At(2024, 1, 1, 8, 31, 0), false, "2024年1月1日 08:31:00"},
        ClockTaskCase{"GivenDatePast", "2023年12月31日 08:30:00", true, At(2024, 1, 1, 8, 30, 0), false, "2024年1月1日 08:30:00"},
        ClockTaskCase{"GivenDateFuture", "2024年1月2日 08:30:00", true, At(2024, 1, 1, 8, 30, 0), false, "2024年1月1日 08:30:00"},
        ClockTaskCase{"NoDateNeverFires", "明天 08:30:00", true, At(2024, 1, 1, 8, 30, 0), false, "2024年1月1日 08:30:00"},
        // System timing: any day.
        ClockTaskCase{"SystemTiming", "系统计时 01:30:00", false, At(2024, 2, 29, 1, 30, 0), true, "01:30:00"},
        ClockTaskCase{"SystemTimingOtherSecond", "系统计时 01:30:00", false, At(2024, 2, 29, 1, 30, 59), false, "01:30:59"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
struct NotStartedCase {
    const char* name;
    const char* time;
    bool fixedPoint;
};
void PrintTo(const NotStartedCase& c, std::ostream* os)
{
    *os << c.name;
}

class NotStartedTest : public testing::TestWithParam<NotStartedCase> {};

// A stopped task is never due. It writes its status even with wantText false, and leaves
// elapsedSeconds untouched at 7.
TEST_P(NotStartedTest, NeverDueAndSaysSoEvenUnselected)
{
    const NotStartedCase& c = GetParam();
    TaskState state = Parsed(c.time, c.fixedPoint, true, false);
    state.elapsedSeconds = 7;
    // A moment at which the started task would be due.
    EXPECT_FALSE(EvaluateTask(state, false, At(2024, 1, 1, 8, 30, 0)));
    EXPECT_EQ(state.statusText, "该任务未启动");
    EXPECT_EQ(state.elapsedSeconds, 7);
}
INSTANTIATE_TEST_SUITE_P(Kinds, NotStartedTest,
                         testing::Values(NotStartedCase{"EveryDay", "每天 08:30:00", true},
                                         NotStartedCase{"GivenDate", "2024年1月1日 08:30:00", true},
                                         NotStartedCase{"SystemTiming", "系统计时 08:30:00", false},
                                         NotStartedCase{"CountDownZero", "倒计时 0 (0 秒)", false},
                                         NotStartedCase{"CountUp", "正计时 5 (5 秒)", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Counting timers: ticks counted, texts, the tick on which they are due.
struct CountCase {
    const char* name;
    const char* time;
    int ticks;                // evaluations made
    int firstDueTick;         // 1-based; 0: never within `ticks`
    const char* lastStatus;   // after the last evaluation
};
void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class CountingTest : public testing::TestWithParam<CountCase> {};

TEST_P(CountingTest, CountsTicks)
{
    const CountCase& c = GetParam();
    // Counting timers are parsed without fixedPoint. The moment stays fixed, so only the number of
    // calls matters.
    TaskState state = Parsed(c.time, false);
    const LocalTime now = At(2024, 1, 1, 8, 0, 0);
    int firstDue = 0;
    for (int tick = 1; tick <= c.ticks; ++tick) {
        // Only the first due tick is recorded. Later calls keep counting, since the test expects
        // elapsedSeconds to equal the number of calls.
        if (EvaluateTask(state, true, now) && firstDue == 0)
            firstDue = tick;
    }
    EXPECT_EQ(firstDue, c.firstDueTick);
    EXPECT_EQ(state.elapsedSeconds, c.ticks);  // EvaluateTask never resets; the tick does
    EXPECT_EQ(state.statusText, c.lastStatus);
}
INSTANTIATE_TEST_SUITE_P(
    Timers, CountingTest,
    testing::Values(CountCase{"CountDown60After1", "倒计时 60 (1 分)", 1, 0, "59 秒"},
                    CountCase{"CountDown60After59", "倒计时 60 (1 分)", 59, 0, "1 秒"},
                    CountCase{"CountDown60After60", "倒计时 60 (1 分)", 60, 60, "0 秒"},
                    CountCase{"CountDown5400", "倒计时 5400 (1.5 时)", 1, 0, "1.49972222 时"},
                    CountCase{"CountDownZero", "倒计时 0 (0 秒)", 1, 1, "-1 秒"},
                    // The lowest count a record can hold, less one tick, is no overflow.
                    CountCase{"CountDownFarBelowZero", "倒计时 -1e19", 1, 1, "-9.223372036855e+18 秒"},
                    CountCase{"CountUp90After1", "正计时 90 (1.5 分)", 1, 0, "1 秒"},
                    CountCase{"CountUp90After2", "正计时 90 (1.5 分)", 2, 0, "2 秒"},
                    CountCase{"CountUp90After89", "正计时 90 (1.5 分)", 89, 0, "1.48333333 分"},
                    CountCase{"CountUp90After90", "正计时 90 (1.5 分)", 90, 90, "1.5 分"},
                    CountCase{"UnknownWordCountsDown", "计时 3 (3 秒)", 3, 3, "0 秒"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A clock-time task fires at most once for one local date and time.

TEST(RepeatedSecond, ClockSetBackDoesNotFireTwice)
{
    // Each call takes the clock. The first five calls cover 08:29:58 to 08:30:02 and fire once.
    TaskState state = Parsed("每天 08:30:00", true);
    test::FakeClock clock(DateValueOf(2024, 1, 1, 8, 29, 58));
    int fired = 0;
    for (int i = 0; i < 5; ++i) {  // 08:29:58 ... 08:30:02
        fired += EvaluateTask(state, false, clock) ? 1 : 0;
        clock.AdvanceSeconds(1);
    }
    // After the clock is set back, the second five calls pass 08:30:00 again. The same local date
    // and time must not fire a second time.
    clock.Set(2024, 1, 1, 8, 29, 57);  // set back by a few seconds
    for (int i = 0; i < 5; ++i) {
        fired += EvaluateTask(state, false, clock) ? 1 : 0;
        clock.AdvanceSeconds(1);
    }
    EXPECT_EQ(fired, 1);
    // A new date is a new local date and time, so it fires again.
    clock.Set(2024, 1, 2, 8, 30, 0);  // the next day it fires again
    EXPECT_TRUE(EvaluateTask(state, false, clock));
}

TEST(RepeatedSecond, TwoTicksInOneSecondFireOnce)
{
    // A system timing task that loops. The second call at the same second must be refused.
    TaskState state = Parsed("系统计时 12:00:00", false, true);
    const LocalTime now = At(2024, 1, 1, 12, 0, 0);
    EXPECT_TRUE(EvaluateTask(state, false, now));
    EXPECT_FALSE(EvaluateTask(state, false, now));
}

// Runs the test in a time zone of its own and restores the old one.
class ZoneTest : public testing::Test {
protected:
    // Sets the zone for each test's lifetime. The old zone is restored when the fixture is torn
    // down.
    test::ZoneScope zone_{"Europe/Berlin"};

    // The local time the system shows at a UTC moment, as SystemClock reads it.
    static LocalTime LocalAt(std::time_t t) { return LocalTimeAt(t); }

    // Ticks once a second through [from, to) UTC and counts the firings.
    static int FiringsBetween(TaskState& state, std::time_t from, std::time_t to)
    {
        int fired = 0;
        // Feeds every UTC second of the range through the zone, so a repeated local hour is seen
        // twice.
        for (std::time_t t = from; t < to; ++t)
            fired += EvaluateTask(state, false, LocalAt(t)) ? 1 : 0;
        return fired;
    }
};

struct ZoneCase {
    const char* name;
    const char* time;
    bool fixedPoint;
};
void PrintTo(const ZoneCase& c, std::ostream* os)
{
    *os << c.name;
}

class DaylightSavingEndTest : public ZoneTest, public testing::WithParamInterface<ZoneCase> {};

// 27 October 2024, Berlin: at 03:00 CEST the clocks go back to 02:00 CET, so
// 02:00-02:59 local happens twice (00:00-00:59 and 01:00-01:59 UTC).
TEST_P(DaylightSavingEndTest, RepeatedHourFiresOnce)
{
    const ZoneCase& c = GetParam();
    // Both asserts confirm the zone data: 00:00 UTC is 02:00 CEST, and 01:00 UTC is 02:00 CET.
    const std::time_t midnightUtc = 1729987200;  // 2024-10-27 00:00:00 UTC
    ASSERT_EQ(LocalAt(midnightUtc).hour, 2);
    ASSERT_EQ(LocalAt(midnightUtc + 3600).hour, 2);

    TaskState state = Parsed(c.time, c.fixedPoint, true);
    // The range 23:00 UTC on 26 Oct to 03:00 UTC on 27 Oct covers 02:30 local twice, at 00:30 and
    // at 01:30 UTC. It must fire once.
    EXPECT_EQ(FiringsBetween(state, midnightUtc - 3600, midnightUtc + 3 * 3600), 1);
    // And it is still there the next night.
    EXPECT_EQ(FiringsBetween(state, midnightUtc + 86400 - 3600, midnightUtc + 86400 + 3 * 3600), 1);
}
INSTANTIATE_TEST_SUITE_P(Berlin, DaylightSavingEndTest,
                         testing::Values(ZoneCase{"EveryDay", "每天 02:30:00", true},
                                         ZoneCase{"Weekdays", "星期一日 02:30:00", true},
                                         ZoneCase{"SystemTiming", "系统计时 02:30:00", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
