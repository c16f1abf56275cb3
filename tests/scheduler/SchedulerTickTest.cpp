/*
 * Tests RunSchedulerTick, the once-a-second step that counts every task in a list port, hands each
 * due task to a callback as a 1-based position plus a copy of its state, switches off one-shot
 * tasks, and writes the first selected row's text to status part 1. TickFixture drives it by
 * calling the tick and only then advancing the fake clock one second, so tick n reads 08:29:57
 * plus n seconds. FakeTaskList records every switch-off and status write, and several tests repeat
 * over both the per-row and the whole-array ways of reaching the states. The sleep cases move the
 * clock without ticking, and the last test feeds the tick into a real ActionRunner.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ActionTestSupport.h"
#include "fakes/FakeClock.h"
#include "fakes/FakePower.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSound.h"
#include "fakes/ManualMessageBoxes.h"
#include "scheduler/ActionRunner.h"
#include "scheduler/SchedulerTick.h"
#include "tasks/DateValue.h"
#include "tasks/TaskRecord.h"

namespace vornix {
namespace {

// Builds a started task from its time text through ParseRecord. The popup is set to that same text
// so a fired copy shows which task it came from, as Run checks.
TaskState Parsed(const std::string& time, bool fixedPoint, bool loop)
{
    TimeTask task;
    task.started = true;
    task.fixedPoint = fixedPoint;
    task.loop = loop;
    task.time = time;
    task.popup = time;  // lets a test tell the copies apart
    return ParseRecord(task);
}

// The list as the main window shows it, kept in memory.
class FakeTaskList final : public TaskListPort {
public:
    std::vector<TaskState> states;
    int selected = -1;
    // Parameterized tests run each case with this both off and on, so the results must match
    // whichever access path the tick uses.
    bool contiguous = false;  // offer the states as one array
    std::vector<int> switchedOff;
    std::vector<std::pair<int, std::string>> status;

    int TaskCount() override { return static_cast<int>(states.size()); }
    int FirstSelectedRow() override { return selected; }
    // at() throws on a bad row instead of reading past the vector.
    TaskState& State(int row) override { return states.at(static_cast<std::size_t>(row)); }
    TaskState* StateArray() override { return contiguous ? states.data() : nullptr; }
    // Clears started as well as logging the row, so a stopped task reads as stopped on later
    // ticks.
    void SwitchOff(int row) override
    {
        switchedOff.push_back(row);
        states.at(static_cast<std::size_t>(row)).started = false;
    }
    void SetStatusPart(int part, const std::string& text) override { status.emplace_back(part, text); }
};

// One callback call: the fixture's tick number, the position passed in and the state copy.
struct Fired {
    int tick;
    int position;
    TaskState copy;
};

class TickFixture {
public:
    FakeTaskList list;
    // Two seconds before 08:30:00, so a task due at 08:30:00 fires on tick 3 and again on tick
    // kDay + 3 the next day.
    test::FakeClock clock{DateValueOf(2024, 1, 1, 8, 29, 58)};
    std::vector<Fired> fired;
    int tick = 0;

    void Tick()
    {
        // Counted before the call so the first tick is numbered 1 and callbacks made during it
        // record 1.
        ++tick;
        RunSchedulerTick(list, clock, [&](int position, TaskState copy) {
            fired.push_back({tick, position, std::move(copy)});
        });
        clock.AdvanceSeconds(1);
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            Tick();
    }
    std::vector<int> FiredTicks() const
    {
        std::vector<int> ticks;
        for (const Fired& f : fired)
            ticks.push_back(f.tick);
        return ticks;
    }
    // Empty until some status has been written; otherwise the text of the latest write, whichever
    // tick made it.
    std::string LastStatus() const { return list.status.empty() ? std::string() : list.status.back().second; }
};

// ---------------------------------------------------------------------------
// One selected task ticked once a second from 08:29:58 on 2024-01-01.
struct RunCase {
    const char* name;
    const char* time;
    bool fixedPoint;
    bool loop;
    int ticks;
    // Tick numbers on which the callback ran, e.g. {60} for a 60 s count-down whose tick 1 already
    // shows 59 s left.
    std::vector<int> firesOn;
    std::map<int, std::string> statusOn;  // status text shown in the given tick
    // Whether the task is still started after the last tick; a false value also requires exactly
    // one switch-off of row 0.
    bool startedAtEnd;
};

// Prints the case name in gtest output instead of the struct's bytes.
void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

class TickRunTest : public testing::TestWithParam<RunCase> {
protected:
    void Run(bool contiguous);
};

TEST_P(TickRunTest, FiresOnTheRightTicks)
{
    // Same case over both ports; SCOPED_TRACE tells the two runs apart in a failure.
    for (const bool contiguous : {false, true}) {
        SCOPED_TRACE(contiguous ? "state array" : "state per row");
        Run(contiguous);
    }
}

void TickRunTest::Run(bool contiguous)
{
    const RunCase& c = GetParam();
    TickFixture f;
    f.list.contiguous = contiguous;
    f.list.states.push_back(Parsed(c.time, c.fixedPoint, c.loop));
    f.list.selected = 0;
    std::map<int, std::string> shown;
    for (int i = 1; i <= c.ticks; ++i) {
        f.Tick();
        // Taken after every tick; a tick that writes nothing repeats the previous text.
        shown[i] = f.LastStatus();
    }
    EXPECT_EQ(f.FiredTicks(), c.firesOn);
    for (const auto& [tick, text] : c.statusOn)
        EXPECT_EQ(shown[tick], text) << "tick " << tick;
    EXPECT_EQ(f.list.states[0].started, c.startedAtEnd);
    if (!c.startedAtEnd)
        EXPECT_EQ(f.list.switchedOff, std::vector<int>{0});
    else
        EXPECT_TRUE(f.list.switchedOff.empty());
    for (const Fired& fired : f.fired) {
        // Position is 1-based, so the single row 0 reports 1.
        EXPECT_EQ(fired.position, 1);
        // The copy handed out has its count already reset to 0.
        EXPECT_EQ(fired.copy.elapsedSeconds, 0);
        EXPECT_EQ(fired.copy.popup, c.time);
    }
    // Every status write, over all ticks, must go to part 1.
    for (const auto& [part, text] : f.list.status)
        EXPECT_EQ(part, 1);
}

// Seconds per day; with one tick a second this is also ticks per day.
const int kDay = 86400;

// Worked cases: CountDown60 shows 59 s on tick 1 and fires on tick 60; its repeating form restarts
// and shows 59 s again on tick 61. CountDown0Repeating fires every tick, showing -1 s. CountUp90
// switches to minutes at 60 s and shows 89 s as 1.48333333 minutes. GivenDatePast never fires but
// stays started, and the Monday-only task fires on ticks 3 and 7 * kDay + 3 while the status names
// each day's weekday.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TickRunTest,
    testing::Values(
        RunCase{"EveryDay", "每天 08:30:00", true, false, kDay + 5, {3, kDay + 3},
                {{1, " 08:29:58"}, {3, " 08:30:00"}}, true},
        RunCase{"Once", "仅一次 08:30:00", true, false, kDay + 5, {3},
                {{3, " 08:30:00"}, {4, "该任务未启动"}}, false},
        RunCase{"WeekdaysMondayOnly", "星期一 08:30:00", true, false, 7 * kDay + 5, {3, 7 * kDay + 3},
                {{3, "星期一 08:30:00"}, {kDay + 3, "星期二 08:30:00"}}, true},
        RunCase{"OnceWithLoopSet", "仅一次 08:30:00", true, true, kDay + 5, {3},
                {{3, " 08:30:00"}, {4, "该任务未启动"}}, false},
        RunCase{"GivenDateWithLoopSet", "2024年1月1日 08:30:00", true, true, kDay + 5, {3},
                {{3, "2024年1月1日 08:30:00"}, {4, "该任务未启动"}}, false},
        RunCase{"GivenDateToday", "2024年1月1日 08:30:00", true, false, kDay + 5, {3},
                {{2, "2024年1月1日 08:29:59"}, {3, "2024年1月1日 08:30:00"}, {4, "该任务未启动"}}, false},
        RunCase{"GivenDatePast", "2023年12月31日 08:30:00", true, false, kDay + 5, {},
                {{3, "2024年1月1日 08:30:00"}}, true},
        RunCase{"SystemTimingOnce", "系统计时 08:30:00", false, false, kDay + 5, {3},
                {{2, "08:29:59"}, {3, "08:30:00"}, {4, "该任务未启动"}}, false},
        RunCase{"SystemTimingEveryDay", "系统计时 08:30:00", false, true, kDay + 5, {3, kDay + 3},
                {{3, "08:30:00"}, {kDay + 3, "08:30:00"}}, true},
        RunCase{"CountDown60", "倒计时 60 (1 分)", false, false, 130, {60},
                {{1, "59 秒"}, {59, "1 秒"}, {60, "0 秒"}, {61, "该任务未启动"}}, false},
        RunCase{"CountDown60Repeating", "倒计时 60 (1 分)", false, true, 130, {60, 120},
                {{1, "59 秒"}, {60, "0 秒"}, {61, "59 秒"}, {120, "0 秒"}, {121, "59 秒"}}, true},
        RunCase{"CountDown0Repeating", "倒计时 0 (0 秒)", false, true, 3, {1, 2, 3},
                {{1, "-1 秒"}, {2, "-1 秒"}, {3, "-1 秒"}}, true},
        RunCase{"CountUp90", "正计时 90 (1.5 分)", false, false, 95, {90},
                {{1, "1 秒"}, {2, "2 秒"}, {59, "59 秒"}, {60, "1 分"}, {89, "1.48333333 分"}, {90, "1.5 分"}, {91, "该任务未启动"}},
                false},
        RunCase{"CountUp90Repeating", "正计时 90 (1.5 分)", false, true, 181, {90, 180},
                {{90, "1.5 分"}, {91, "1 秒"}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Outside the window (the benchmark, a command-line start) the tick function
// measures a timer on the boot clock too: a sleep counts, as in the window.
struct SleepCase {
    const char* name;
    const char* time;
    bool loop;
    int ticksBefore;   // ordinary ticks, one a second
    int sleepSeconds;  // then the machine sleeps this long
    int ticksAfter;    // then ordinary ticks again
    // Tick numbers as the fixture counts them; sleep time adds none.
    std::vector<int> firesOn;
    const char* lastStatus;
};

void PrintTo(const SleepCase& c, std::ostream* os)
{
    *os << c.name;
}

class TickSleepTest : public testing::TestWithParam<SleepCase> {};

// Counts run one ahead of the seconds since the first tick, as tick 1 of CountDown60 shows. After
// 5 ticks and 10 s asleep, tick 6 comes 15 s after the first and shows 4 s left; tick 10, 19 s
// after it, fires. A 3600 s sleep after one tick makes tick 2 fire at once.
TEST_P(TickSleepTest, CountsTheSleepOnTheBootClock)
{
    const SleepCase& c = GetParam();
    TickFixture f;
    f.list.states.push_back(Parsed(c.time, false, c.loop));
    f.list.selected = 0;
    f.Ticks(c.ticksBefore);
    f.clock.SleepSeconds(c.sleepSeconds);
    f.Ticks(c.ticksAfter);
    EXPECT_EQ(f.FiredTicks(), c.firesOn);
    EXPECT_EQ(f.LastStatus(), c.lastStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Timers, TickSleepTest,
    testing::Values(
        // 20 s count-down, the first tick at its start: five ticks (0 to 4 s),
        // then 10 s asleep: the next tick comes 15 s after the start.
        SleepCase{"CountDownShowsTheRealRemainingTime", "倒计时 20 (20 秒)", false, 5, 10, 1, {}, "4 秒"},
        SleepCase{"CountDownFires20sAfterItsStart", "倒计时 20 (20 秒)", false, 5, 10, 6, {10}, "该任务未启动"},
        SleepCase{"CountDownSleptPastItsEndFiresOnTheNextTick", "倒计时 20 (20 秒)", false, 1, 3600, 2, {2},
                  "该任务未启动"},
        SleepCase{"CountUpShowsTheRealElapsedTime", "正计时 3600 (1 时)", false, 2, 597, 1, {}, "10 分"},
        SleepCase{"RepeatingTimerRestartsFromItsFiring", "倒计时 60 (1 分)", true, 1, 3600, 11, {2}, "50 秒"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TickTest, StoppedTimerKeepsItsCountAndContinues)
{
    TickFixture f;
    f.list.states.push_back(Parsed("倒计时 60 (1 分)", false, true));
    f.list.selected = 0;
    // 20 counted seconds leave 40 of 60.
    f.Ticks(20);
    EXPECT_EQ(f.LastStatus(), "40 秒");

    f.list.states[0].started = false;
    f.Ticks(100);
    EXPECT_EQ(f.LastStatus(), "该任务未启动");
    // While stopped the 100 ticks add nothing to the count.
    EXPECT_EQ(f.list.states[0].elapsedSeconds, 20);

    f.list.states[0].started = true;
    f.Tick();
    EXPECT_EQ(f.LastStatus(), "39 秒");
    f.Ticks(38);
    EXPECT_TRUE(f.fired.empty());
    f.Tick();  // the 40th tick since the restart: 60 counted in all
    ASSERT_EQ(f.fired.size(), 1u);
    // 20 ticks running, 100 stopped, then 40 more reaching 60 counted seconds.
    EXPECT_EQ(f.fired[0].tick, 20 + 100 + 40);
}

class DueTogetherTest : public testing::TestWithParam<bool> {};

TEST_P(DueTogetherTest, FireInListOrderWithOneShotsStopped)
{
    TickFixture f;
    f.list.contiguous = GetParam();
    // Set exactly to 08:30:00 so the very first tick finds the fixed-time tasks due.
    f.clock.Set(2024, 1, 1, 8, 30, 0);
    f.list.states.push_back(Parsed("仅一次 08:30:00", true, false));
    f.list.states.push_back(Parsed("每天 09:00:00", true, false));  // not due
    f.list.states.push_back(Parsed("每天 08:30:00", true, false));
    f.list.states.push_back(Parsed("倒计时 1 (1 秒)", false, false));
    f.list.states.push_back(Parsed("系统计时 08:30:00", false, true));
    f.Tick();

    ASSERT_EQ(f.fired.size(), 4u);
    // Rows 0, 2, 3 and 4 fire (row 1 is not due), reported 1-based in list order.
    const int positions[] = {1, 3, 4, 5};
    const bool startedInCopy[] = {false, true, false, true};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.fired[i].position, positions[i]);
        // A one-shot task is already stopped when its copy is taken.
        EXPECT_EQ(f.fired[i].copy.started, startedInCopy[i]) << i;
        EXPECT_EQ(f.fired[i].copy.elapsedSeconds, 0);
    }
    // Zero-based rows of the two one-shot tasks: the once-only time and the non-looping 1 s
    // count-down.
    EXPECT_EQ(f.list.switchedOff, (std::vector<int>{0, 3}));
    // Nothing selected: status bar field 1 is not written at all.
    EXPECT_TRUE(f.list.status.empty());
}
INSTANTIATE_TEST_SUITE_P(Ports, DueTogetherTest, testing::Bool());

// Due and quiet rows before, at and after the selected row, over either
// port: every row is counted once, the due ones fire in list order, and only
// the selected row's text is shown.
struct AroundSelectedCase {
    const char* name;
    int selected;
    bool contiguous;
};

class AroundSelectedTest : public testing::TestWithParam<AroundSelectedCase> {};

TEST_P(AroundSelectedTest, EveryRowCountedOnceAndTheDueOnesFireInOrder)
{
    const AroundSelectedCase& c = GetParam();
    TickFixture f;
    f.list.contiguous = c.contiguous;
    f.list.selected = c.selected;
    f.clock.Set(2024, 1, 1, 8, 30, 0);
    // A text without the timer marker is a fixed-point time; all rows loop except rows 3 and 4,
    // set below. The due rows are 1, 3, 4 and 6.
    const char* const times[] = {"倒计时 60 (1 分)", "每天 08:30:00", "倒计时 60 (1 分)", "仅一次 08:30:00",
                                 "倒计时 1 (1 秒)",  "每天 09:00:00", "系统计时 08:30:00", "倒计时 60 (1 分)"};
    for (const char* time : times)
        f.list.states.push_back(Parsed(time, std::string(time).find("计时") == std::string::npos, true));
    f.list.states[3].loop = false;
    f.list.states[4].loop = false;
    f.Tick();

    std::vector<int> positions;
    for (const Fired& fired : f.fired)
        positions.push_back(fired.position);
    EXPECT_EQ(positions, (std::vector<int>{2, 4, 5, 7}));
    EXPECT_EQ(f.list.switchedOff, (std::vector<int>{3, 4}));
    // The three 60 s count-downs are quiet but each counted exactly one second, wherever the
    // selection sits.
    for (const int row : {0, 2, 7})
        EXPECT_EQ(f.list.states[static_cast<std::size_t>(row)].elapsedSeconds, 1) << row;
    // Selection at -1 or one past the end (8) writes no status; any row in range writes exactly
    // its own non-empty text.
    if (c.selected >= 0 && c.selected < 8) {
        ASSERT_EQ(f.list.status.size(), 1u);
        EXPECT_EQ(f.list.status[0].second, f.list.states[static_cast<std::size_t>(c.selected)].statusText);
        EXPECT_FALSE(f.list.status[0].second.empty());
    } else {
        EXPECT_TRUE(f.list.status.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AroundSelectedTest,
    testing::Values(AroundSelectedCase{"NoneArray", -1, true}, AroundSelectedCase{"NoneRows", -1, false},
                    AroundSelectedCase{"FirstArray", 0, true}, AroundSelectedCase{"DueArray", 3, true},
                    AroundSelectedCase{"QuietArray", 5, true}, AroundSelectedCase{"LastArray", 7, true},
                    AroundSelectedCase{"DueRows", 3, false}, AroundSelectedCase{"PastTheEndArray", 8, true}),
    [](const testing::TestParamInfo<AroundSelectedCase>& info) { return std::string(info.param.name); });

TEST(TickTest, OnlyTheFirstSelectedRowGetsItsText)
{
    TickFixture f;
    f.list.states.push_back(Parsed("倒计时 60 (1 分)", false, false));
    f.list.states.push_back(Parsed("倒计时 30 (30 秒)", false, false));
    f.list.states[0].statusText = "kept";
    f.list.selected = 1;
    f.Tick();
    ASSERT_EQ(f.list.status.size(), 1u);
    EXPECT_EQ(f.list.status[0], (std::pair<int, std::string>{1, "29 秒"}));
    // Only the selected row's text is written, so row 0 keeps what it had.
    EXPECT_EQ(f.list.states[0].statusText, "kept");
    EXPECT_EQ(f.list.states[0].elapsedSeconds, 1);  // counted all the same
}

TEST(TickTest, ReturnsTheOneReadingItUsed)
{
    TickFixture f;
    f.clock.Set(2010, 7, 8, 14, 3, 0);
    // An empty list needs no callback; the return value is the clock reading the tick took.
    const LocalTime now = RunSchedulerTick(f.list, f.clock, nullptr);
    EXPECT_EQ(DateText(now), "2010年7月8日14时3分");
    EXPECT_EQ(now.weekday, 4);
}

TEST(TickTest, AnOpenReminderDoesNotHoldUpTheNextTask)
{
    test::FakeShell shell;
    test::FakeSound sound;
    // Boxes stay open until answered, so the first task's reminder is still waiting while the
    // second task runs.
    test::ManualMessageBoxes boxes;
    test::FakePower power;
    test::RecordingStatus status;
    test::GatedClock steady;
    ActionRunner runner(ActionServices{sound, shell, boxes, power, status, steady});

    TickFixture f;
    f.clock.Set(2024, 1, 1, 8, 30, 0);
    f.list.states.push_back(Parsed("仅一次 08:30:00", true, false));
    f.list.states[0].popup = "第一个提醒";
    f.list.states.push_back(Parsed("每天 08:30:00", true, false));
    f.list.states[1].popup.clear();
    f.list.states[1].open = "第二个任务的文件";
    // The runner's launcher is the callback, so both due tasks are started during this one tick.
    RunSchedulerTick(f.list, f.clock, runner.Launcher());

    EXPECT_TRUE(boxes.WaitForCount(1));
    EXPECT_EQ(boxes.Asked().size(), 1u);
    // The first task's box is still open; the second task has done its part.
    EXPECT_TRUE(test::WaitUntil([&] { return !shell.Opened().empty(); }));
    EXPECT_EQ(shell.Opened(), std::vector<std::string>{"第二个任务的文件"});
    EXPECT_EQ(boxes.OpenCount(), 1u);
    EXPECT_FALSE(f.list.states[0].started);

    // Answering releases the open box so WaitAll can return before the box text is checked.
    boxes.AnswerAll(BoxAnswer::No);
    runner.WaitAll();
    EXPECT_EQ(boxes.Asked().at(0).text, "第一个提醒");
}

}  // namespace
}  // namespace vornix
