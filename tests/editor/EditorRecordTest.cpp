/*
 * Tests the conversion between the task editor's control values and the stored task record.
 * EditorToTask builds a TimeTask from EditorValues, given whether the timer uses hour, minute and
 * second boxes or an amount with a unit, and gives no value when the total does not fit.
 * LoadTaskIntoEditor fills the controls back in from a record. The round-trip cases store a
 * record, load it into an editor holding other values, and store again, expecting the same record
 * both times. The remaining tests check which controls a load sets or leaves alone, how close
 * texts map to an index, and the 32-bit limits on timer totals.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/EditorRecord.h"
#include "tasks/DateValue.h"

namespace vornix {
namespace {

// Editor as the user leaves it, the mode of the timer boxes, and the record it gives.
struct RoundTrip {
    const char* name;
    std::function<void(EditorValues&)> set;
    // True for the hour, minute and second boxes, false for an amount with a unit; both the store
    // and the load are given it.
    bool timerEntryMode;
    TimeTask expected;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const RoundTrip& r, std::ostream* os) { *os << r.name; }

// The arguments after time follow the order popup, close, notes, audio, open, visit, which is not
// the order the fields are set in.
TimeTask Record(bool started, bool fixedPoint, bool loop, std::string time, std::string popup = "",
                std::string close = "", std::string notes = "", std::string audio = "",
                std::string open = "", std::string visit = "")
{
    TimeTask t;
    t.started = started;
    t.fixedPoint = fixedPoint;
    t.loop = loop;
    t.time = std::move(time);
    t.popup = std::move(popup);
    t.audio = std::move(audio);
    t.open = std::move(open);
    t.visit = std::move(visit);
    t.close = std::move(close);
    t.notes = std::move(notes);
    return t;
}

// An editor with the reminder box turned off, so round-trip records carry no popup text unless a
// case turns the box back on.
EditorValues Quiet()
{
    EditorValues v;
    v.popupOn = false;
    return v;
}

class EditorRecordRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// editor -> record -> editor -> record gives the same record.
TEST_P(EditorRecordRoundTrip, StoreLoadStoreKeepsTheRecord)
{
    const RoundTrip& c = GetParam();
    EditorValues editor = Quiet();
    c.set(editor);
    const auto first = EditorToTask(editor, c.timerEntryMode);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, c.expected);

    // Load into an editor that shows something else, as after other work.
    EditorValues other;
    // Each control that differs here must be overwritten by the load, or the second record would
    // differ from the first.
    other.fixedPoint = !editor.fixedPoint;
    other.amount = "7";
    other.unitIndex = 3;
    other.hours = "9";
    other.day = FixedDay::Once;
    LoadTaskIntoEditor(*first, c.timerEntryMode, other);
    const auto second = EditorToTask(other, c.timerEntryMode);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, EditorRecordRoundTrip,
    ::testing::Values(
        RoundTrip{"EveryDayStartedRepeating",
                  [](EditorValues& v) {
                      v.time = "08:30:00";
                      // startNow becomes the record's started flag.
                      v.startNow = true;
                      v.loop = true;
                  },
                  false, Record(true, true, true, "每天 08:30:00")},
        RoundTrip{"Once", [](EditorValues& v) { v.day = FixedDay::Once; v.time = "23:30:00"; },
                  false, Record(false, true, false, "仅一次 23:30:00")},
        RoundTrip{"WeekdaysLimitedToWeeks",
                  [](EditorValues& v) {
                      v.day = FixedDay::Weekdays;
                      // Days 0, 2 and 4 and weeks 1, 3 and 5 both appear in the text as 一三五.
                      v.weekdays = {true, false, true, false, true, false, false};
                      v.weekLimit = true;
                      v.weeks = {true, false, true, false, true};
                      v.time = "08:30:00";
                  },
                  false, Record(false, true, false, "星期一三五 08:30:00 周限一三五")},
        RoundTrip{"NoWeekdayChosen",
                  [](EditorValues& v) {
                      // With no day ticked a record is still produced, with nothing after 星期.
                      v.day = FixedDay::Weekdays;
                      v.time = "08:30:00";
                  },
                  false, Record(false, true, false, "星期 08:30:00")},
        RoundTrip{"WeekLimitIgnoredOutsideWeekdayMode",
                  [](EditorValues& v) {
                      v.weekLimit = true;
                      v.weeks[0] = true;
                      v.time = "07:00:00";
                  },
                  false, Record(false, true, false, "每天 07:00:00")},
        RoundTrip{"DatedTaskDropsTheTimeOfDay",
                  [](EditorValues& v) {
                      v.day = FixedDay::GivenDate;
                      // Only the date part is used; its 15:45 is replaced by the time box.
                      v.date = DateValueOf(2010, 7, 6, 15, 45, 0);
                      v.time = "12:00:00";
                  },
                  false, Record(false, true, false, "2010年7月6日 12:00:00")},
        RoundTrip{"CountDownAmountAndUnit",
                  [](EditorValues& v) {
                      v.fixedPoint = false;
                      // Unit 1 multiplies by 60: 90 gives 5400 seconds, shown as 1.5 hours.
                      v.amount = "90";
                      v.unitIndex = 1;
                  },
                  false, Record(false, false, false, "倒计时 5400 (1.5 时)")},
        RoundTrip{"CountUpHourMinuteSecond",
                  [](EditorValues& v) {
                      v.fixedPoint = false;
                      v.timer = TimerKind::CountUp;
                      // 1 h, 0 min and 30 s sum to 3630 seconds, and the hour figure is written to
                      // eight decimals.
                      v.hours = "1";
                      v.minutes = "0";
                      v.seconds = "30";
                  },
                  true, Record(false, false, false, "正计时 3630 (1.00833333 时)")},
        RoundTrip{"FractionalDays",
                  [](EditorValues& v) {
                      v.fixedPoint = false;
                      // Unit 3 multiplies by 86400, so 1.5 gives 129600 seconds.
                      v.amount = "1.5";
                      v.unitIndex = 3;
                  },
                  false, Record(false, false, false, "倒计时 129600 (1.5 天)")},
        RoundTrip{"EmptyAmountIsZero",
                  [](EditorValues& v) {
                      v.fixedPoint = false;
                      // An empty amount counts as zero rather than failing.
                      v.amount = "";
                      v.unitIndex = 2;
                  },
                  false, Record(false, false, false, "倒计时 0 (0 秒)")},
        RoundTrip{"SystemTiming",
                  [](EditorValues& v) {
                      v.fixedPoint = false;
                      v.timer = TimerKind::SystemTiming;
                      v.systemTime = "01:30:00";
                      v.loop = true;
                  },
                  false, Record(false, false, true, "系统计时 01:30:00")},
        RoundTrip{"EveryActionAndForcedClose",
                  [](EditorValues& v) {
                      v.time = "06:00:00";
                      v.popupOn = true;
                      v.popup = "起床";
                      v.audioOn = true;
                      v.audio = "/a/b.wav";
                      v.openOn = true;
                      v.open = "/bin/x|/bin/y";
                      v.visitOn = true;
                      v.visit = "http://a|http://b";
                      v.closeOn = true;
                      // Index 3 with forced gives that entry's close text with the forced suffix
                      // appended.
                      v.closeIndex = 3;
                      v.forced = true;
                      v.notesOn = true;
                      v.notes = "备注";
                  },
                  false,
                  Record(false, true, false, "每天 06:00:00", "起床",
                         "休眠(让系统处于随时可恢复状态)(强制执行)", "备注", "/a/b.wav",
                         "/bin/x|/bin/y", "http://a|http://b")},
        RoundTrip{"UncheckedActionsStoreNothing",
                  [](EditorValues& v) {
                      v.time = "06:00:00";
                      // Texts and a close choice left in unchecked boxes are dropped.
                      v.popup = "x";
                      v.notes = "n";
                      v.closeIndex = 5;
                      v.forced = true;
                  },
                  false, Record(false, true, false, "每天 06:00:00")},
        RoundTrip{"EmptyReminderKeepsItsCheckBox",
                  [](EditorValues& v) {
                      v.time = "06:00:00";
                      v.popupOn = true;
                      // A checked reminder with no text stores nothing, and the load leaves its
                      // box checked, so the second record matches.
                      v.popup = "";
                  },
                  false, Record(false, true, false, "每天 06:00:00")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorRecordLoad, CountDownShowsTotalSecondsInEitherMode)
{
    const TimeTask task = Record(false, false, false, "倒计时 5400 (1.5 时)");
    EditorValues amount;
    amount.unitIndex = 2;
    // The record keeps only total seconds, so the amount is shown in unit 0, seconds, whatever
    // unit was showing before.
    LoadTaskIntoEditor(task, false, amount);
    EXPECT_EQ(amount.amount, "5400");
    EXPECT_EQ(amount.unitIndex, 0);

    EditorValues hms;
    hms.hours = "1";
    hms.minutes = "2";
    // In box mode the whole total goes into the seconds box, and the other two boxes are cleared.
    LoadTaskIntoEditor(task, true, hms);
    EXPECT_EQ(hms.seconds, "5400");
    EXPECT_EQ(hms.minutes, "");
    EXPECT_EQ(hms.hours, "");
}

TEST(EditorRecordLoad, EmptyFieldsLeaveTheActionCheckBoxes)
{
    EditorValues v;  // 弹出提示 checked at start
    v.audioOn = true;
    // A load turns boxes on for fields that have text but does not turn a box off for an empty
    // field, so popupOn and audioOn stay checked.
    LoadTaskIntoEditor(Record(false, true, false, "每天 06:00:00"), false, v);
    EXPECT_TRUE(v.popupOn);
    EXPECT_EQ(v.popup, "");
    EXPECT_TRUE(v.audioOn);
    EXPECT_FALSE(v.closeOn);
    EXPECT_FALSE(v.notesOn);
}

TEST(EditorRecordLoad, OtherKindsControlsAreNotTouched)
{
    EditorValues v;
    v.amount = "90";
    v.unitIndex = 1;
    v.timer = TimerKind::CountUp;
    // A fixed-point record leaves the timer controls as they were.
    LoadTaskIntoEditor(Record(false, true, false, "星期六 09:00:00"), false, v);
    EXPECT_EQ(v.amount, "90");
    EXPECT_EQ(v.unitIndex, 1);
    EXPECT_EQ(v.timer, TimerKind::CountUp);

    v.weeks = {true, true, true, true, true};
    // A weekday record with no week part clears weekLimit but leaves the week boxes.
    LoadTaskIntoEditor(Record(false, true, false, "星期二 09:00:00"), false, v);
    EXPECT_FALSE(v.weekLimit);
    EXPECT_EQ(v.weeks, (std::array<bool, 5>{true, true, true, true, true}));  // kept while off

    v.time = "11:11:11";
    // A system-timing record fills systemTime and the timer kind, not the fixed-time box.
    LoadTaskIntoEditor(Record(false, false, false, "系统计时 01:30:00"), false, v);
    EXPECT_EQ(v.time, "11:11:11");
    EXPECT_EQ(v.systemTime, "01:30:00");
    EXPECT_EQ(v.timer, TimerKind::SystemTiming);
}

TEST(EditorRecordLoad, UnknownCloseTextSelectsNothing)
{
    EditorValues v;
    // A close text without the forced suffix selects its entry, here 5, and clears forced.
    LoadTaskIntoEditor(Record(false, true, false, "每天 06:00:00", "", "关灯(关闭显示器以省电)"), false, v);
    EXPECT_TRUE(v.closeOn);
    EXPECT_EQ(v.closeIndex, 5);
    EXPECT_FALSE(v.forced);
    // An unknown text selects no entry (-1), yet the forced suffix is still recognised.
    LoadTaskIntoEditor(Record(false, true, false, "每天 06:00:00", "", "睡觉(强制执行)"), false, v);
    EXPECT_EQ(v.closeIndex, -1);
    EXPECT_TRUE(v.forced);
}

struct TooLong {
    const char* name;
    std::string amount;
    int unit;
    // Whether EditorToTask should give a record for this amount and unit.
    bool fits;
};

void PrintTo(const TooLong& c, std::ostream* os) { *os << c.name; }

class EditorTimerRange : public ::testing::TestWithParam<TooLong> {};

TEST_P(EditorTimerRange, TotalsBeyond32BitsAreRefused)
{
    EditorValues v;
    v.fixedPoint = false;
    v.amount = GetParam().amount;
    v.unitIndex = GetParam().unit;
    EXPECT_EQ(EditorToTask(v, false).has_value(), GetParam().fits);
}

// Totals must fit a 32-bit signed int. 2147483647.9 still fits, unit 7's factor puts 69 under the
// limit and 70 over it, and 1e400 is refused too.
INSTANTIATE_TEST_SUITE_P(
    Limits, EditorTimerRange,
    ::testing::Values(TooLong{"Largest", "2147483647", 0, true},
                      TooLong{"LargestWithFraction", "2147483647.9", 0, true},
                      TooLong{"OneMore", "2147483648", 0, false},
                      TooLong{"SixtyNineYears", "69", 7, true},
                      TooLong{"SeventyYears", "70", 7, false},
                      TooLong{"Smallest", "-2147483648", 0, true},
                      TooLong{"BelowSmallest", "-2147483649", 0, false},
                      TooLong{"Huge", "1e400", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorTimerRange, HourMinuteSecondBoxesAreCheckedToo)
{
    EditorValues v;
    v.fixedPoint = false;
    v.hours = "596523";  // 2147482800 s
    // 596523 h + 14 min + 7 s = 2147482800 + 840 + 7 = 2147483647, the largest int, so one more
    // second is refused.
    v.minutes = "14";
    v.seconds = "7";
    EXPECT_EQ(TimerTotalSeconds(v, true), 2147483647);
    v.seconds = "8";
    EXPECT_FALSE(TimerTotalSeconds(v, true).has_value());
}

}  // namespace
}  // namespace vornix
