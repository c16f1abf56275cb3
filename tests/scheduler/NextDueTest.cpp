/*
 * Checks NextDueSecond and NextDueLocalSecond against the scheduler tick and against hand-picked
 * edge cases. NextDueYear switches to a real zone and runs RunSchedulerTick through 2027 on a
 * YearClock, ticking only where a firing is possible. It then replays each task through the
 * next-due rule, feeding every named second back in as lastFiredLocalSecond, and expects the same
 * list of seconds. NextDueEdge pins single answers, weekday included. NextDueUnbounded expects day
 * rules that block every day to come back at once. NextDueStopped expects nothing for a stopped
 * task.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "fakes/ZoneScope.h"
#include "scheduler/NextDue.h"
#include "scheduler/Schedule.h"
#include "scheduler/SchedulerTick.h"
#include "tasks/TaskRecord.h"

namespace vornix {
namespace {

// Local midnight of a date as a time_t. tm_isdst = -1 lets mktime pick the offset in force.
std::time_t LocalMoment(int y, int mo, int d)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Follows the local zone; reads it once a minute (zones change their offset
// on whole minutes) so a year of ticks stays quick.
class YearClock final : public Clock {
public:
    std::time_t now = 0;
    LocalTime LocalNow() const override
    {
        // Floors to the minute, negative values included. For now = -1: -1 % 60 = -1, plus 60 is
        // 59, and % 60 is 59, so minute = -60.
        const std::time_t minute = now - ((now % 60) + 60) % 60;
        // The zone is converted only when the minute changes. The cached result is reused for the
        // other 59 seconds.
        if (minute != cachedMinute_) {
            cachedMinute_ = minute;
            cached_ = LocalTimeAt(minute);
        }
        LocalTime t = cached_;
        // The second is the offset into the minute. This holds only because offsets change on
        // whole minutes.
        t.second = static_cast<int>(now - minute);
        return t;
    }
    // Steady and wall time both come from now, so advancing now advances every reading together.
    std::int64_t SteadyMilliseconds() const override { return static_cast<std::int64_t>(now) * 1000; }
    void SleepMilliseconds(int) const override {}
    std::int64_t WallSeconds() const override { return now; }

private:
    // Mutable so that the const LocalNow can fill the cache. -1 is taken as "nothing cached yet".
    mutable std::time_t cachedMinute_ = -1;
    mutable LocalTime cached_;
};

// TaskListPort over a vector, which also exposes the vector's storage through StateArray. Rows are
// indexed with operator[], with no bounds check.
class List final : public TaskListPort {
public:
    TaskStateList states;
    int TaskCount() override { return static_cast<int>(states.size()); }
    int FirstSelectedRow() override { return -1; }
    TaskState& State(int row) override { return states[static_cast<std::size_t>(row)]; }
    TaskState* StateArray() override { return states.data(); }
    void SwitchOff(int row) override { states[static_cast<std::size_t>(row)].started = false; }
    void SetStatusPart(int, const std::string&) override {}
};

TaskState Started(const std::string& time, bool fixedPoint = true)
{
    TimeTask t;
    t.started = true;
    t.fixedPoint = fixedPoint;
    t.loop = !fixedPoint;
    t.time = time;
    return ParseRecord(t);
}

// Every schedule kind, and clock times the daylight saving changes of both
// zones skip or repeat.
const char* const kSchedules[] = {
    "每天 08:30:00",
    "每天 02:30:00",
    "每天 02:00:00",
    "每天 02:59:59",
    "每天 03:00:00",
    "每天 01:59:59",
    "每天 00:00:00",
    "每天 23:59:59",
    "仅一次 02:30:00",
    "星期一三五 07:00:00",
    "星期日 02:30:00",
    "星期六 09:00:00 周限一三五",
    "星期日 10:00:00 周限五",
    "星期二四 00:00:00 周限四",
    "星期 09:00:00",
    "2027年2月28日 23:59:59",
    "2027年3月28日 02:30:00",
    "2027年10月31日 02:30:00",
    "2027年10月3日 02:30:00",
    "2027年4月4日 02:30:00",
    "2027年12月31日 23:59:59",
    "2026年1月1日 09:00:00",
};

struct ZoneCase {
    const char* zone;
};

class NextDueYear : public ::testing::TestWithParam<ZoneCase> {};

// The tick, run for every second of 2027, fires each task exactly at the
// seconds the next-due rule names one after another.
TEST_P(NextDueYear, AgreesWithTheTickEverySecondOf2027)
{
    test::ZoneScope zone(GetParam().zone);
    const std::time_t begin = LocalMoment(2027, 1, 1);
    const std::time_t end = LocalMoment(2028, 1, 1);

    List list;
    std::vector<bool> systemTiming;
    for (const char* text : kSchedules)
        list.states.push_back(Started(text));
    // Two system timing tasks follow the fixed-point schedules. One of them falls in a time that
    // daylight saving changes can skip or repeat.
    list.states.push_back(Started("系统计时 02:30:00", false));
    list.states.push_back(Started("系统计时 12:00:00", false));
    // A copy taken before any tick, so the replay starts from the same states the tick started
    // from.
    const TaskStateList initial = list.states;

    // The tick runs every second of the days around each change of the
    // zone's offset, and elsewhere every second within a few seconds of some
    // task's clock time (no other tick can match a clock time).
    std::vector<std::time_t> changes;
    // Scans the year hour by hour and keeps each hour after which the UTC offset differs.
    // tm_gmtoff is filled by localtime_r on POSIX systems.
    for (std::time_t t = begin; t < end; t += 3600) {
        std::tm a{}, b{};
        localtime_r(&t, &a);
        const std::time_t next = t + 3600;
        localtime_r(&next, &b);
        if (a.tm_gmtoff != b.tm_gmtoff)
            changes.push_back(t);
    }
    ASSERT_EQ(changes.size(), 2u) << "a year of this zone has two daylight saving changes";
    // Marks every second of the day within three seconds of some task's clock time. Adding 86400
    // keeps the index non-negative: for 00:00:00 with d = -3, the slot is 86397.
    std::vector<bool> nearClockTime(86400, false);
    for (const TaskState& s : list.states)
        for (int d = -3; d <= 3; ++d)
            nearClockTime[static_cast<std::size_t>((s.hour * 3600 + s.minute * 60 + s.second + d + 86400) % 86400)] =
                true;

    std::map<int, std::vector<std::int64_t>> ticked;
    YearClock clock;
    ClockShifts shifts;
    std::int64_t tickCount = 0;
    // Every second from one day before each change to two days after it is ticked. Elsewhere, only
    // the marked seconds are ticked.
    for (clock.now = begin; clock.now < end; ++clock.now) {
        bool nearChange = false;
        for (std::time_t c : changes)
            nearChange = nearChange || (clock.now > c - 86400 && clock.now < c + 2 * 86400);
        if (!nearChange) {
            const LocalTime t = clock.LocalNow();
            if (!nearClockTime[static_cast<std::size_t>(t.hour * 3600 + t.minute * 60 + t.second)])
                continue;
        }
        ++tickCount;
        // The same ClockShifts object is passed to every tick so the tick can carry its state
        // across calls. Positions are 1-based, hence position - 1.
        RunSchedulerTick(list, clock, [&](int position, const TaskState&) {
            ticked[position - 1].push_back(LocalSecondOf(clock.LocalNow()));
        }, &shifts);
    }
    // A floor on the tick count (51100), so a loop that skips nearly everything fails.
    EXPECT_GT(tickCount, 365 * 7 * 20);

    // The skipped local times start a day before the year, so a gap right at its start is still
    // known.
    const SkippedLocalTimes skipped = SkippedLocalTimes::Between(begin - 86400, end);
    const std::int64_t last = LocalSecondOf(LocalTimeAt(end - 1));
    for (std::size_t i = 0; i < initial.size(); ++i) {
        TaskState s = initial[i];
        std::vector<std::int64_t> named;
        LocalTime from = LocalTimeAt(begin);
        // Each named second becomes lastFiredLocalSecond, and the search resumes one second later.
        // A task that fires only once stops after its first answer, and answers past the year's
        // last local second are dropped.
        while (auto at = NextDueSecond(s, from, skipped, 400)) {
            const std::int64_t second = LocalSecondOf(*at);
            if (second > last)
                break;
            named.push_back(second);
            s.lastFiredLocalSecond = second;
            if (FiresOnlyOnce(s))
                break;
            from = LocalTimeOfSecond(second + 1);
        }
        EXPECT_EQ(named, ticked[static_cast<int>(i)]) << "task " << i << ": " << initial[i].hour << ':'
                                                       << initial[i].minute << " in " << GetParam().zone;
    }
}

// Zones whose daylight saving changes differ in date, direction and size, including one whose
// shift is not a whole hour.
INSTANTIATE_TEST_SUITE_P(Zones, NextDueYear,
                         ::testing::Values(ZoneCase{"Europe/Berlin"}, ZoneCase{"Australia/Sydney"},
                                           ZoneCase{"America/New_York"}, ZoneCase{"Australia/Lord_Howe"}));

// Edge cases of the rule itself, on a zone without daylight saving time.
struct EdgeCase {
    const char* name;
    const char* schedule;
    bool fixedPoint;
    LocalTime from;
    std::int64_t lastFired;  // INT64_MIN: never fired
    bool expectDue;
    LocalTime expected;
};

class NextDueEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(NextDueEdge, NamesTheSecondTheTickWouldFireAt)
{
    const EdgeCase& c = GetParam();
    TaskState s = Started(c.schedule, c.fixedPoint);
    s.lastFiredLocalSecond = c.lastFired;
    // No bound argument is given here, so the default applies.
    const auto due = NextDueSecond(s, c.from, SkippedLocalTimes());
    ASSERT_EQ(due.has_value(), c.expectDue) << c.name;
    if (due) {
        EXPECT_EQ(LocalSecondOf(*due), LocalSecondOf(c.expected)) << c.name;
        // The weekday is compared too, since LocalSecondOf alone would not show a wrong weekday
        // field.
        EXPECT_EQ(due->weekday, c.expected.weekday) << c.name;
    }
}

LocalTime At(int y, int mo, int d, int h, int mi, int s, int wd)
{
    return LocalTime{y, mo, d, h, mi, s, wd};
}

// 3 May 2027 is a Monday. In February 2027 no Monday falls on the 29th to 31st, so the tail band
// first matches on 29 March. A countdown has no clock time at all, so it is never due.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextDueEdge,
    ::testing::Values(
        EdgeCase{"same second counts", "每天 08:30:00", true, At(2027, 5, 3, 8, 30, 0, 1), INT64_MIN, true,
                 At(2027, 5, 3, 8, 30, 0, 1)},
        EdgeCase{"fired at that second already: next day", "每天 08:30:00", true, At(2027, 5, 3, 8, 30, 0, 1),
                 LocalSecondOf(At(2027, 5, 3, 8, 30, 0, 1)), true, At(2027, 5, 4, 8, 30, 0, 2)},
        EdgeCase{"one second late: next day", "每天 08:30:00", true, At(2027, 5, 3, 8, 30, 1, 1), INT64_MIN,
                 true, At(2027, 5, 4, 8, 30, 0, 2)},
        EdgeCase{"given date passed", "2027年5月2日 08:30:00", true, At(2027, 5, 3, 0, 0, 0, 1), INT64_MIN,
                 false, {}},
        EdgeCase{"given date ahead", "2031年5月2日 08:30:00", true, At(2027, 5, 3, 0, 0, 0, 1), INT64_MIN, true,
                 At(2031, 5, 2, 8, 30, 0, 5)},
        EdgeCase{"weekday tail band waits for a month with a fifth Monday", "星期一 09:00:00 周限五", true,
                 At(2027, 2, 1, 0, 0, 0, 1), INT64_MIN, true, At(2027, 3, 29, 9, 0, 0, 1)},
        EdgeCase{"no weekday chosen never fires", "星期 09:00:00", true, At(2027, 2, 1, 0, 0, 0, 1), INT64_MIN,
                 false, {}},
        EdgeCase{"count-down has no clock time", "倒计时 60 (1 分)", false, At(2027, 2, 1, 0, 0, 0, 1),
                 INT64_MIN, false, {}},
        EdgeCase{"system timing fires daily", "系统计时 23:59:59", false, At(2027, 12, 31, 23, 59, 59, 5),
                 INT64_MIN, true, At(2027, 12, 31, 23, 59, 59, 5)}));

// Day rules that block every day are answered without walking the days:
// even a search without a bound on days comes back at once.
struct NeverDueCase {
    const char* name;
    const char* schedule;
    bool expectDue;
};

class NextDueUnbounded : public ::testing::TestWithParam<NeverDueCase> {};

TEST_P(NextDueUnbounded, AnswersWithoutWalkingEveryDay)
{
    const NeverDueCase& c = GetParam();
    const TaskState s = Started(c.schedule);
    // The start is 1 Feb 2027. The end is INT64_MAX / 2 and the day limit is INT32_MAX, so only a
    // shortcut for impossible day rules can answer quickly.
    const std::int64_t from = LocalSecondOf(At(2027, 2, 1, 0, 0, 0, 1));
    const auto due = NextDueLocalSecond(s, from, INT64_MAX / 2, SkippedLocalTimes(), INT32_MAX);
    EXPECT_EQ(due.has_value(), c.expectDue) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NextDueUnbounded,
    ::testing::Values(NeverDueCase{"no weekday chosen", "星期 09:00:00", false},
                      NeverDueCase{"week limit with no week chosen", "星期一三五 09:00:00 周限", false},
                      NeverDueCase{"neither chosen", "星期 09:00:00 周限", false},
                      NeverDueCase{"a chosen weekday and week is found", "星期一 09:00:00 周限五", true}));

TEST(NextDueStopped, NothingForAStoppedTask)
{
    TaskState s = Started("每天 08:30:00");
    s.started = false;
    EXPECT_FALSE(NextDueSecond(s, At(2027, 5, 3, 0, 0, 0, 1), SkippedLocalTimes()).has_value());
}

}  // namespace
}  // namespace vornix
