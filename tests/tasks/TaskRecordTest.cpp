/*
 * Tests the record layer that turns a stored `TimeTask` into a `TaskState` and back. `ParseRecord`
 * splits the time text on each space into a day word, a clock, optional week limits and timer
 * counts, depending on the fixed-point flag. It strips the forced suffix from the close text and
 * maps the rest to a `CloseAction`. Other tests pin the close-action list and its order, the timer
 * unit factors, `DurationText` formatting and `ClockDigits`. Compose and parse tests check that
 * `ComposeFixedPointTime`, `ComposeSystemTimingTime` and `ComposeTimerTime` produce texts that
 * `ParseRecord` and `ComposeScheduleText` reproduce, including all 128 weekday subsets with every
 * week choice.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tasks/DateValue.h"
#include "tasks/TaskRecord.h"

namespace vornix {
namespace {

// Every parsed field that comes from the record.
void ExpectSameState(const TaskState& a, const TaskState& b)
{
    // Checks every state field one by one, so a failure names the exact field.
    EXPECT_EQ(a.started, b.started);
    EXPECT_EQ(a.loop, b.loop);
    EXPECT_EQ(a.kind, b.kind);
    // Weekday index 0 is the first character after "星期" and index 6 is "日". Week index 0 is "一",
    // up to index 4.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(a.weekdays[i], b.weekdays[i]) << "weekday " << i;
    EXPECT_EQ(a.weekLimit, b.weekLimit);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.weeks[i], b.weeks[i]) << "week " << i;
    EXPECT_DOUBLE_EQ(a.date, b.date);
    EXPECT_EQ(a.hour, b.hour);
    EXPECT_EQ(a.minute, b.minute);
    EXPECT_EQ(a.second, b.second);
    EXPECT_EQ(a.totalSeconds, b.totalSeconds);
    EXPECT_EQ(a.elapsedSeconds, b.elapsedSeconds);
    EXPECT_EQ(a.popup, b.popup);
    EXPECT_EQ(a.audio, b.audio);
    EXPECT_EQ(a.open, b.open);
    EXPECT_EQ(a.visit, b.visit);
    EXPECT_EQ(a.close, b.close);
    EXPECT_EQ(a.forced, b.forced);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_EQ(a.statusText, b.statusText);
}

struct ScheduleCase {
    const char* label;
    bool fixedPoint;
    const char* time;
    // Applied to a default `TaskState`, so any field it leaves alone must keep its default.
    std::function<void(TaskState&)> expect;  // changes from a blank state
};

std::ostream& operator<<(std::ostream& os, const ScheduleCase& c)
{
    return os << c.label;
}

class ParseSchedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(ParseSchedule, SetsExactlyTheFieldsOfItsForm)
{
    const ScheduleCase& c = GetParam();
    TimeTask task;
    task.fixedPoint = c.fixedPoint;
    task.time = c.time;
    TaskState expected;
    c.expect(expected);
    // Only `fixedPoint` and `time` are set, so every other expected field stays at its blank
    // default.
    const TaskState parsed = ParseRecord(task);
    EXPECT_EQ(IsFixedPoint(parsed.kind), c.fixedPoint);
    ExpectSameState(parsed, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ParseSchedule,
    ::testing::Values(
        ScheduleCase{"every_day", true, "每天 08:30:00",
                     [](TaskState& s) { s.kind = ScheduleKind::EveryDay; s.hour = 8; s.minute = 30; }},
        ScheduleCase{"once", true, "仅一次 23:30:00",
                     [](TaskState& s) { s.kind = ScheduleKind::Once; s.hour = 23; s.minute = 30; }},
        ScheduleCase{"weekdays_weeks", true, "星期一三五 08:30:00 周限一三五",
                     [](TaskState& s) {
                         s.kind = ScheduleKind::Weekdays;
                         // "一三五" sets weekdays 0, 2 and 4. "周限一三五" sets the week limit and weeks
                         // 0, 2 and 4.
                         s.weekdays[0] = s.weekdays[2] = s.weekdays[4] = true;
                         s.weekLimit = true;
                         s.weeks[0] = s.weeks[2] = s.weeks[4] = true;
                         s.hour = 8;
                         s.minute = 30;
                     }},
        ScheduleCase{"weekday_word_alone", true, "星期 08:30:00",
                     [](TaskState& s) { s.kind = ScheduleKind::Weekdays; s.hour = 8; s.minute = 30; }},
        ScheduleCase{"week_limit_without_weeks", true, "星期一 08:30:00 周限",
                     [](TaskState& s) {
                         s.kind = ScheduleKind::Weekdays;
                         s.weekdays[0] = s.weekLimit = true;
                         s.hour = 8;
                         s.minute = 30;
                     }},
        ScheduleCase{"weekend", true, "星期六日 09:00:00",
                     [](TaskState& s) {
                         s.kind = ScheduleKind::Weekdays;
                         // "六日" sets indices 5 and 6.
                         s.weekdays[5] = s.weekdays[6] = true;
                         s.hour = 9;
                     }},
        ScheduleCase{"given_date", true, "2010年7月6日 12:00:00",
                     [](TaskState& s) {
                         s.kind = ScheduleKind::GivenDate;
                         s.date = DateValueOf(2010, 7, 6);
                         s.hour = 12;
                     }},
        ScheduleCase{"unknown_day_is_a_date", true, "明天 12:00:05",
                     [](TaskState& s) {
                         // A day word that is neither a known word nor a date still gives
                         // GivenDate, with `kNoDateValue`.
                         s.kind = ScheduleKind::GivenDate;
                         s.date = kNoDateValue;
                         s.hour = 12;
                         s.second = 5;
                     }},
        ScheduleCase{"timer_word_under_fixed_point", true, "系统计时 01:30:00",
                     [](TaskState& s) {
                         // A timer word under a fixed-point task is read as an unknown day word.
                         s.kind = ScheduleKind::GivenDate;
                         s.date = kNoDateValue;
                         s.hour = 1;
                         s.minute = 30;
                     }},
        ScheduleCase{"short_clock", true, "每天 8:5",
                     [](TaskState& s) { s.kind = ScheduleKind::EveryDay; s.hour = 8; s.minute = 5; }},
        ScheduleCase{"clock_numbers_truncate", true, "每天 25.7:61:-3.9",
                     [](TaskState& s) {
                         // Each clock part is read as a number and cut toward zero with no range
                         // check: 25.7 gives 25, 61 stays 61, and -3.9 gives -3.
                         s.kind = ScheduleKind::EveryDay;
                         s.hour = 25;
                         s.minute = 61;
                         s.second = -3;
                     }},
        ScheduleCase{"clock_not_numbers", true, "每天 ab:cd:ef",
                     [](TaskState& s) { s.kind = ScheduleKind::EveryDay; }},
        // Every space splits, so a double space leaves the clock piece empty.
        ScheduleCase{"double_space", true, "每天  08:30:00",
                     [](TaskState& s) { s.kind = ScheduleKind::EveryDay; }},
        ScheduleCase{"empty_fixed_point", true, "",
                     [](TaskState& s) { s.kind = ScheduleKind::GivenDate; s.date = kNoDateValue; }},
        ScheduleCase{"fifth_piece_dropped", true, "星期二 07:00:00 周限四 extra",
                     [](TaskState& s) {
                         // Only the first four space-separated pieces are read. "周限四" sets week 3.
                         s.kind = ScheduleKind::Weekdays;
                         s.weekdays[1] = s.weekLimit = s.weeks[3] = true;
                         s.hour = 7;
                     }},
        ScheduleCase{"system_timing", false, "系统计时 01:30:00",
                     [](TaskState& s) { s.kind = ScheduleKind::SystemTiming; s.hour = 1; s.minute = 30; }},
        ScheduleCase{"count_down", false, "倒计时 5400 (1.5 时)",
                     [](TaskState& s) { s.kind = ScheduleKind::CountDown; s.totalSeconds = 5400; }},
        ScheduleCase{"count_up", false, "正计时 3630 (1.00833333 时)",
                     [](TaskState& s) { s.kind = ScheduleKind::CountUp; s.totalSeconds = 3630; }},
        ScheduleCase{"parenthesis_not_read_back", false, "倒计时 60 (9 年)",
                     [](TaskState& s) { s.kind = ScheduleKind::CountDown; s.totalSeconds = 60; }},
        ScheduleCase{"unknown_timer_word_counts_down", false, "倒数 100",
                     [](TaskState& s) { s.kind = ScheduleKind::CountDown; s.totalSeconds = 100; }},
        ScheduleCase{"fixed_word_under_timer", false, "每天 08:00:00",
                     [](TaskState& s) { s.kind = ScheduleKind::CountDown; s.totalSeconds = 8; }},
        ScheduleCase{"count_not_a_number", false, "倒计时 abc",
                     [](TaskState& s) { s.kind = ScheduleKind::CountDown; }},
        ScheduleCase{"count_negative_fraction", false, "正计时 -5.9",
                     [](TaskState& s) { s.kind = ScheduleKind::CountUp; s.totalSeconds = -5; }},
        ScheduleCase{"count_beyond_32_bits", false, "倒计时 1e10",
                     [](TaskState& s) { s.kind = ScheduleKind::CountDown; s.totalSeconds = 10000000000; }},
        ScheduleCase{"count_words_case_sensitive", false, "正计时x 10",
                     [](TaskState& s) { s.kind = ScheduleKind::CountDown; s.totalSeconds = 10; }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ParseRecord, CopiesFlagsAndTextsAndStartsCountersAtZero)
{
    // The fields are in this order: started, fixedPoint, loop, time, popup, audio, open, visit,
    // close, notes.
    TimeTask task{true, true, true, "每天 07:00:00", "起床", "/a.mp3", "x|y", "http://a", "",
                  "备注 一"};
    const TaskState st = ParseRecord(task);
    EXPECT_TRUE(st.started);
    EXPECT_TRUE(st.loop);
    EXPECT_EQ(st.popup, "起床");
    EXPECT_EQ(st.audio, "/a.mp3");
    EXPECT_EQ(st.open, "x|y");
    EXPECT_EQ(st.visit, "http://a");
    EXPECT_EQ(st.notes, "备注 一");
    // An empty close text gives no action and no forced flag.
    EXPECT_EQ(st.close, CloseAction::None);
    EXPECT_FALSE(st.forced);
    // The counter that runs while a task is active starts at 0 and the status text starts empty.
    EXPECT_EQ(st.elapsedSeconds, 0);
    EXPECT_TRUE(st.statusText.empty());
}

struct CloseCase {
    const char* text;
    CloseAction action;
    bool forced;
};

class ParseClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ParseClose, ChoiceAndForcedFlag)
{
    TimeTask task;
    task.close = GetParam().text;
    const TaskState st = ParseRecord(task);
    EXPECT_EQ(st.close, GetParam().action);
    EXPECT_EQ(st.forced, GetParam().forced);
}

TEST_P(ParseClose, ActionOfTheStoredText)
{
    EXPECT_EQ(CloseActionOfText(GetParam().text), GetParam().action);
}

// A forced suffix is removed wherever it appears and sets `forced`. The rest must equal a list
// entry exactly, so "关机" alone, a lower-case "windows" or a trailing space give None.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseClose,
    ::testing::Values(CloseCase{"休眠(让系统处于随时可恢复状态)(强制执行)", CloseAction::Suspend, true},
                      CloseCase{"关灯(关闭显示器以省电)", CloseAction::MonitorOff, false},
                      CloseCase{"冬眠(基本同“休眠”)", CloseAction::Hibernate, false},
                      CloseCase{"", CloseAction::None, false},
                      CloseCase{"关机", CloseAction::None, false},
                      CloseCase{"(强制执行)", CloseAction::None, true},
                      CloseCase{"(强制执行)重启(重新启动Windows)", CloseAction::Reboot, true},
                      CloseCase{"注销(切换到用户选择界面)(强制执行)(强制执行)", CloseAction::LogOff, true},
                      // One pass: the halves around a removed suffix stay.
                      CloseCase{"关机(停止Windows的工作)(强制(强制执行)执行)", CloseAction::None, true},
                      CloseCase{"关机(停止windows的工作)", CloseAction::None, false},
                      CloseCase{"关机(停止Windows的工作) ", CloseAction::None, false}));

TEST(CloseActionIndex, EveryEntryFindsItself)
{
    const auto& list = CloseActionList();
    // Six entries, whose positions are the indices used below.
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0], "关机(停止Windows的工作)");
    EXPECT_EQ(list[4], "冬眠(基本同“休眠”)");
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(CloseActionIndex(list[i]), static_cast<int>(i));
}

TEST(CloseActionIndex, ListOrderIsTheActionOrder)
{
    // Positions 0 to 5 correspond to these actions in order.
    const CloseAction inOrder[] = {CloseAction::PowerOff, CloseAction::Reboot,    CloseAction::LogOff,
                                   CloseAction::Suspend,  CloseAction::Hibernate, CloseAction::MonitorOff};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(CloseActionOfIndex(i), inOrder[i]) << i;
        EXPECT_EQ(CloseActionIndexOf(inOrder[i]), i) << i;
        EXPECT_EQ(CloseActionOfText(CloseActionList()[static_cast<std::size_t>(i)]), inOrder[i]) << i;
    }
    // Indices outside 0..5 give None, and None has index -1.
    EXPECT_EQ(CloseActionOfIndex(-1), CloseAction::None);
    EXPECT_EQ(CloseActionOfIndex(6), CloseAction::None);
    EXPECT_EQ(CloseActionIndexOf(CloseAction::None), -1);
}

TEST(TimerUnitTable, FactorsAreProductsOfTheSteps)
{
    const auto& t = TimerUnitTable();
    const char* names[] = {"秒", "分", "时", "天", "周", "月", "季", "年"};
    // Minute 60, hour 3600, day 86400 and week 7 days. The month is 30 days, 2592000. The season
    // is 3 months, 7776000, and the year is 4 seasons, 31104000, which is 360 days.
    const double seconds[] = {1, 60, 3600, 86400, 604800, 2592000, 7776000, 31104000};
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].name, names[i]);
        EXPECT_NEAR(t[i].seconds, seconds[i], 1e-6) << names[i];
    }
}

struct DurationCase {
    double seconds;
    const char* text;
};

class Duration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Duration, LargestFittingUnit)
{
    EXPECT_EQ(DurationText(GetParam().seconds), GetParam().text);
}

// The largest unit the value reaches is used, with up to 8 decimals and trailing zeros removed:
// 100 / 60 gives "1.66666667 分". A tiny value prints as 0, and negative values stay in seconds.
INSTANTIATE_TEST_SUITE_P(
    Seconds, Duration,
    ::testing::Values(DurationCase{0, "0 秒"}, DurationCase{59, "59 秒"},
                      DurationCase{0.5, "0.5 秒"}, DurationCase{1e-9, "0 秒"},
                      // Within the tolerance of 60 counts as a whole minute.
                      DurationCase{59.99999995, "1 分"}, DurationCase{59.9999, "59.9999 秒"},
                      DurationCase{60, "1 分"}, DurationCase{90, "1.5 分"},
                      DurationCase{100, "1.66666667 分"}, DurationCase{3600, "1 时"},
                      DurationCase{5400, "1.5 时"}, DurationCase{3630, "1.00833333 时"},
                      DurationCase{86400, "1 天"}, DurationCase{129600, "1.5 天"},
                      DurationCase{604800, "1 周"}, DurationCase{2592000, "1 月"},
                      DurationCase{7776000, "1 季"}, DurationCase{31104000, "1 年"},
                      DurationCase{311040000, "10 年"},
                      DurationCase{2147483647, "69.04204112 年"},
                      DurationCase{-1e-9, "0 秒"}, DurationCase{-1, "-1 秒"}, DurationCase{-3600, "-3600 秒"}));

TEST(ClockDigits, TwoDigitsEach)
{
    // Each part is padded to two digits with a leading zero.
    EXPECT_EQ(ClockDigits(8, 30, 0), "08:30:00");
    EXPECT_EQ(ClockDigits(23, 5, 9), "23:05:09");
    EXPECT_EQ(ClockDigits(0, 0, 0), "00:00:00");
}

// Composing a schedule and parsing it gives the schedule back, and the text
// of the parsed state is the text itself.
struct ComposeCase {
    const char* label;
    bool fixedPoint;
    std::function<std::string()> compose;
    const char* text;
};

std::ostream& operator<<(std::ostream& os, const ComposeCase& c)
{
    return os << c.label;
}

class ComposeParse : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeParse, RoundTrip)
{
    const ComposeCase& c = GetParam();
    const std::string text = c.compose();
    // First the composed text must equal the expected one. Then parsing it and composing from the
    // state must return the same text.
    EXPECT_EQ(text, c.text);
    TimeTask task;
    task.fixedPoint = c.fixedPoint;
    task.time = text;
    EXPECT_EQ(ComposeScheduleText(ParseRecord(task)), text);
}

FixedPointSchedule Fixed(FixedDay day, int h, int m, int s)
{
    FixedPointSchedule f;
    f.day = day;
    f.hour = h;
    f.minute = m;
    f.second = s;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ComposeParse,
    ::testing::Values(
        ComposeCase{"every_day", true,
                    [] { return ComposeFixedPointTime(Fixed(FixedDay::EveryDay, 7, 0, 0)); },
                    "每天 07:00:00"},
        ComposeCase{"once", true,
                    [] { return ComposeFixedPointTime(Fixed(FixedDay::Once, 23, 30, 0)); },
                    "仅一次 23:30:00"},
        ComposeCase{"weekdays", true,
                    [] {
                        auto f = Fixed(FixedDay::Weekdays, 8, 30, 0);
                        f.weekdays[0] = f.weekdays[2] = f.weekdays[4] = true;
                        return ComposeFixedPointTime(f);
                    },
                    "星期一三五 08:30:00"},
        ComposeCase{"weekdays_limited", true,
                    [] {
                        auto f = Fixed(FixedDay::Weekdays, 9, 0, 0);
                        f.weekdays[5] = true;
                        f.weekLimit = true;
                        f.weeks[0] = f.weeks[2] = f.weeks[4] = true;
                        return ComposeFixedPointTime(f);
                    },
                    "星期六 09:00:00 周限一三五"},
        ComposeCase{"no_weekday_no_week", true,
                    [] {
                        // With no weekdays the word "星期" stands alone, and a week limit with no
                        // weeks leaves a bare "周限".
                        auto f = Fixed(FixedDay::Weekdays, 0, 0, 1);
                        f.weekLimit = true;
                        return ComposeFixedPointTime(f);
                    },
                    "星期 00:00:01 周限"},
        ComposeCase{"week_limit_only_for_weekdays", true,
                    [] {
                        // A week limit on an every-day schedule is dropped from the text.
                        auto f = Fixed(FixedDay::EveryDay, 6, 0, 0);
                        f.weekLimit = true;
                        f.weeks[1] = true;
                        return ComposeFixedPointTime(f);
                    },
                    "每天 06:00:00"},
        ComposeCase{"given_date_drops_its_time", true,
                    [] {
                        auto f = Fixed(FixedDay::GivenDate, 12, 0, 0);
                        // Only the date of the date value is written. The schedule's own clock,
                        // not 15:20, follows it.
                        f.date = DateValueOf(2010, 7, 6, 15, 20, 0);
                        return ComposeFixedPointTime(f);
                    },
                    "2010年7月6日 12:00:00"},
        ComposeCase{"given_date_far", true,
                    [] {
                        auto f = Fixed(FixedDay::GivenDate, 23, 59, 59);
                        f.date = DateValueOf(9999, 12, 31);
                        return ComposeFixedPointTime(f);
                    },
                    "9999年12月31日 23:59:59"},
        ComposeCase{"system_timing", false, [] { return ComposeSystemTimingTime(1, 30, 0); },
                    "系统计时 01:30:00"},
        ComposeCase{"count_down", false, [] { return ComposeTimerTime(false, 5400); },
                    "倒计时 5400 (1.5 时)"},
        ComposeCase{"count_up", false, [] { return ComposeTimerTime(true, 3630); },
                    "正计时 3630 (1.00833333 时)"},
        ComposeCase{"count_zero", false, [] { return ComposeTimerTime(true, 0); },
                    "正计时 0 (0 秒)"},
        ComposeCase{"count_largest", false, [] { return ComposeTimerTime(false, 2147483647); },
                    "倒计时 2147483647 (69.04204112 年)"}),
    [](const auto& info) { return std::string(info.param.label); });

// Every choice of weekdays, with and without every choice of weeks.
class WeekdayChoices : public ::testing::TestWithParam<int> {};

TEST_P(WeekdayChoices, SurviveComposeAndParse)
{
    // Bit i of the parameter selects weekday i, and the range 0..127 covers every subset.
    const int days = GetParam();
    // Weeks -1 means no week limit. Values 0 to 31 set the limit and choose weeks by bit, giving
    // 33 variants for each weekday subset.
    for (int weeks = -1; weeks < 32; ++weeks) {
        FixedPointSchedule f = Fixed(FixedDay::Weekdays, 10, 20, 30);
        for (int i = 0; i < 7; ++i)
            f.weekdays[i] = (days >> i) & 1;
        f.weekLimit = weeks >= 0;
        for (int i = 0; i < 5; ++i)
            f.weeks[i] = weeks >= 0 && ((weeks >> i) & 1);
        TimeTask task;
        task.fixedPoint = true;
        task.time = ComposeFixedPointTime(f);
        const TaskState st = ParseRecord(task);
        // ASSERT stops at the first mismatch, and the streamed text shows which schedule failed.
        ASSERT_EQ(st.kind, ScheduleKind::Weekdays) << task.time;
        for (int i = 0; i < 7; ++i)
            ASSERT_EQ(st.weekdays[i], f.weekdays[i]) << task.time;
        ASSERT_EQ(st.weekLimit, f.weekLimit) << task.time;
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(st.weeks[i], f.weeks[i]) << task.time;
        // The state must compose back to the exact text it was parsed from.
        ASSERT_EQ(ComposeScheduleText(st), task.time);
    }
}

// Runs one instance for each of the 128 weekday subsets.
INSTANTIATE_TEST_SUITE_P(AllSubsets, WeekdayChoices, ::testing::Range(0, 128));

}  // namespace
}  // namespace vornix
