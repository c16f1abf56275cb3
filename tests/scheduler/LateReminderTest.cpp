/*
 * Checks the text of the reminder box that ActionRunner shows when the Scheduler fires a
 * clock-time task. Each case ticks once at lastTick on 1 Jan 2024, then sleeps gap seconds. It
 * ticks again with a 60-minute catch-up window. Exactly one box must be asked, and its text is
 * compared with the expected one. When the case offers snoozes, a SnoozeList is handed to the
 * runner, and the single reminder it records must carry the same text.
 */
#include <gtest/gtest.h>

#include <string>

#include "fakes/EventLog.h"
#include "fakes/FakeClock.h"
#include "fakes/FakePower.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSound.h"
#include "fakes/ScriptedMessageBoxes.h"
#include "scheduler/ActionRunner.h"
#include "scheduler/Scheduler.h"
#include "scheduler/Snoozes.h"
#include "tasks/DateValue.h"
#include "tasks/TaskRecord.h"
#include "ActionTestSupport.h"

namespace vornix {
namespace {

// Holds a single task in a vector. It never reports a selected row, and SwitchOff only clears
// started.
class OneTaskList final : public TaskListPort {
public:
    explicit OneTaskList(TaskState s) { states.push_back(std::move(s)); }
    TaskStateList states;
    int TaskCount() override { return static_cast<int>(states.size()); }
    int FirstSelectedRow() override { return -1; }
    TaskState& State(int row) override { return states.at(static_cast<std::size_t>(row)); }
    void SwitchOff(int row) override { states.at(static_cast<std::size_t>(row)).started = false; }
    void SetStatusPart(int, const std::string&) override {}
};

// A reminder the catch-up fires after a gap says when it was due; one on
// time, or a second or two late, says nothing more.
struct LateCase {
    const char* name;
    const char* time;      // the task's schedule
    int lastTick[3];       // hour, minute, second of the tick before the gap
    int gap;               // seconds without a tick
    bool snoozes;          // the box offers snooze lengths
    const char* expected;  // the box text
};
void PrintTo(const LateCase& c, std::ostream* os)
{
    *os << c.name;
}

class LateReminder : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateReminder, SaysWhenItWasDue)
{
    const LateCase& c = GetParam();
    test::EventLog log;
    test::FakeSound sound{&log};
    test::FakeShell shell{&log};
    test::ScriptedMessageBoxes boxes;
    test::FakePower power{&log};
    test::RecordingStatus status;
    // The clock starts at the case's last tick before the gap, on 1 Jan 2024.
    test::FakeClock clock(DateValueOf(2024, 1, 1, c.lastTick[0], c.lastTick[1], c.lastTick[2]));
    SnoozeList list;
    TimeTask t;
    t.started = true;
    t.fixedPoint = true;
    t.time = c.time;
    // The popup text is the first line of the box. Late cases add a second line saying when the
    // task was due.
    t.popup = "喝水";
    OneTaskList tasks(ParseRecord(t));
    {
        // The SnoozeList is passed only when the case offers snooze lengths, otherwise nullptr.
        ActionRunner runner(ActionServices{sound, shell, boxes, power, status, clock, nullptr,
                                           c.snoozes ? &list : nullptr});
        Scheduler scheduler(tasks, clock);
        scheduler.SetActionLauncher(runner.Launcher());
        scheduler.SetCatchUpMinutes(60);
        scheduler.Tick();
        clock.SleepSeconds(c.gap);
        // This second tick is the one that fires. It comes at lastTick plus gap.
        scheduler.Tick();
        runner.WaitAll();
    }
    const auto asked = boxes.Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, c.expected);
    if (c.snoozes) {
        ASSERT_EQ(boxes.Reminders().size(), 1u);
        EXPECT_EQ(boxes.Reminders()[0].box.text, c.expected);
    }
}

// OnTime ticks at 08:00:00 exactly. TwoSecondsLate ticks at 08:00:02 and still shows only the
// popup. FiveMinutesLate ticks at 08:05:00. WithItsSeconds keeps the seconds because 08:00:30 has
// them. DueTheDayBefore ticks at 00:19 on 2 Jan, so the date is named.
INSTANTIATE_TEST_SUITE_P(
    Gaps, LateReminder,
    ::testing::Values(
        LateCase{"OnTime", "每天 08:00:00", {7, 59, 59}, 1, true, "喝水"},
        LateCase{"TwoSecondsLate", "每天 08:00:00", {7, 59, 58}, 4, true, "喝水"},
        LateCase{"FiveMinutesLate", "每天 08:00:00", {7, 59, 58}, 5 * 60 + 2, true, "喝水\r\n应于 08:00"},
        LateCase{"FiveMinutesLateWithoutSnooze", "每天 08:00:00", {7, 59, 58}, 5 * 60 + 2, false,
                 "喝水\r\n应于 08:00"},
        LateCase{"WithItsSeconds", "每天 08:00:30", {8, 0, 0}, 20 * 60, true, "喝水\r\n应于 08:00:30"},
        LateCase{"DueTheDayBefore", "每天 23:50:00", {23, 49, 0}, 30 * 60, true, "喝水\r\n应于 2024年1月1日 23:50"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
