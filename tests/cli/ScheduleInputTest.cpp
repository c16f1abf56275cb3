#include <gtest/gtest.h>

#include "cli/ScheduleInput.h"
#include "tasks/TaskRecord.h"

namespace vornix {
namespace {

using Kind = ScheduleKind;

Kind KindOf(const TaskState& s)
{
    return s.kind;
}

struct Accepted {
    const char* input;
    const char* stored;
    Kind kind;
};

class ScheduleAccepted : public ::testing::TestWithParam<Accepted> {};

// What is stored is the program's own text, and parses back to the kind intended.
TEST_P(ScheduleAccepted, StoresTheProgramsTextOfTheIntendedKind)
{
    const auto& c = GetParam();
    const ScheduleReading r = ReadScheduleText(c.input);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text, c.stored);
    TimeTask t;
    t.fixedPoint = r.fixedPoint;
    t.time = r.text;
    EXPECT_EQ(KindOf(ParseRecord(t)), c.kind);
    EXPECT_EQ(ComposeScheduleText(ParseRecord(t)), r.text);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ScheduleAccepted,
    ::testing::Values(
        Accepted{"每天 08:30:00", "每天 08:30:00", Kind::EveryDay},
        Accepted{"每天 8:30", "每天 08:30:00", Kind::EveryDay},
        Accepted{"每天 23:59:59", "每天 23:59:59", Kind::EveryDay},
        Accepted{"仅一次 00:00:00", "仅一次 00:00:00", Kind::Once},
        Accepted{"星期一三五 08:30:00", "星期一三五 08:30:00", Kind::Weekdays},
        Accepted{"星期五一 08:30:00", "星期一五 08:30:00", Kind::Weekdays},
        Accepted{"星期一三五 08:30:00 周限一三", "星期一三五 08:30:00 周限一三", Kind::Weekdays},
        Accepted{"星期六 09:00:00 周限五", "星期六 09:00:00 周限五", Kind::Weekdays},
        Accepted{"2027年1月5日 09:00:00", "2027年1月5日 09:00:00", Kind::GivenDate},
        Accepted{"2028年02月29日 09:00", "2028年2月29日 09:00:00", Kind::GivenDate},
        Accepted{"系统计时 01:30:00", "系统计时 01:30:00", Kind::SystemTiming},
        Accepted{"倒计时 5400 (1.5 时)", "倒计时 5400 (1.5 时)", Kind::CountDown},
        Accepted{"倒计时 5400", "倒计时 5400 (1.5 时)", Kind::CountDown},
        Accepted{"正计时 3630", "正计时 3630 (1.00833333 时)", Kind::CountUp},
        Accepted{"倒计时 2147483647", "倒计时 2147483647 (69.04204112 年)", Kind::CountDown},
        Accepted{"倒计时 0", "倒计时 0 (0 秒)", Kind::CountDown}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct Refused {
    const char* input;
    const char* says;  // part of the error line
};

class ScheduleRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(ScheduleRefused, NamesTheProblem)
{
    const auto& c = GetParam();
    const ScheduleReading r = ReadScheduleText(c.input);
    EXPECT_FALSE(r.ok) << r.text;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScheduleRefused,
    ::testing::Values(
        Refused{"", "空"},
        Refused{"每日 08:30:00", "不是程序的格式"},  // would parse as a date that never comes
        Refused{"每天", "不是程序的格式"},
        Refused{"每天 08:30:00 周限一", "不是程序的格式"},
        Refused{"每天  08:30:00", "不是程序的格式"},
        Refused{"每天 24:00:00", "无效"},
        Refused{"每天 08:60:00", "无效"},
        Refused{"每天 08:30:5", "无效"},
        Refused{"每天 -1:30:00", "无效"},
        Refused{"每天 8", "无效"},
        Refused{"星期八 08:30:00", "星期"},
        Refused{"星期一一 08:30:00", "星期"},
        Refused{"星期一 08:30:00 周限六", "周限"},
        Refused{"星期一 08:30:00 一三", "周限"},
        Refused{"星期 08:30:00", "没有选择星期几"},  // never due
        Refused{"星期一 08:30:00 周限", "周限没有选择第几周"},
        Refused{"星期 08:30:00 周限", "没有选择星期几"},
        Refused{"2027年2月29日 09:00:00", "不是有效的日期"},
        Refused{"2027年13月1日 09:00:00", "不是有效的日期"},
        Refused{"99年1月1日 09:00:00", "不是有效的日期"},
        Refused{"2027-01-05 09:00:00", "不是程序的格式"},
        Refused{"系统计时 25:00:00", "系统计时"},
        Refused{"系统计时", "系统计时"},
        Refused{"倒计时 2147483648", "超出范围"},
        Refused{"倒计时 99999999999999999999999", "超出范围"},
        Refused{"倒计时 1e3", "不是整数"},
        Refused{"倒计时 90m", "不是整数"},
        Refused{"倒计时", "缺少"},
        Refused{"倒计时 5400 (2 时)", "应写作“倒计时 5400 (1.5 时)”"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// --time also takes a date and time as ISO 8601 writes them, stored as the
// program's date form; everything else reads as the stored forms do.
struct TimeOption {
    const char* input;
    const char* stored;  // nullptr: refused
    const char* says;    // refused: part of the error line
};

class TimeOptionInput : public ::testing::TestWithParam<TimeOption> {};

TEST_P(TimeOptionInput, IsoDateAndTimeOrTheProgramsForms)
{
    const auto& c = GetParam();
    const ScheduleReading r = ReadTimeOption(c.input);
    if (!c.stored) {
        EXPECT_FALSE(r.ok) << r.text;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
        return;
    }
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text, c.stored);
    EXPECT_EQ(r.fixedPoint, ReadScheduleText(c.stored).fixedPoint);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TimeOptionInput,
    ::testing::Values(
        TimeOption{"2027-01-05 10:00:00", "2027年1月5日 10:00:00", nullptr},
        TimeOption{"2027-01-05T10:00", "2027年1月5日 10:00:00", nullptr},
        TimeOption{"2027-01-05 10:00", "2027年1月5日 10:00:00", nullptr},
        TimeOption{"2027-12-31T23:59:59", "2027年12月31日 23:59:59", nullptr},
        TimeOption{"2028-02-29 00:00:00", "2028年2月29日 00:00:00", nullptr},
        TimeOption{"0100-01-01 09:00", "100年1月1日 09:00:00", nullptr},
        TimeOption{"2027年1月5日 09:00:00", "2027年1月5日 09:00:00", nullptr},
        TimeOption{"每天 8:30", "每天 08:30:00", nullptr},
        TimeOption{"倒计时 5400", "倒计时 5400 (1.5 时)", nullptr},
        TimeOption{"2027-02-30 10:00", nullptr, "不是有效的日期"},
        TimeOption{"2027-02-29T10:00", nullptr, "不是有效的日期"},
        TimeOption{"2027-13-01 10:00", nullptr, "不是有效的日期"},
        TimeOption{"2027-00-10 10:00", nullptr, "不是有效的日期"},
        TimeOption{"0099-01-01 10:00", nullptr, "不是有效的日期"},
        TimeOption{"2027-1-5 10:00", nullptr, "不是有效的日期"},
        TimeOption{"27-01-05 10:00", nullptr, "不是程序的格式"},
        TimeOption{"2027-01-05 24:00", nullptr, "无效"},
        TimeOption{"2027-01-05T24:00:00", nullptr, "无效"},
        TimeOption{"2027-01-05 10:60", nullptr, "无效"},
        TimeOption{"2027-01-05T10:00:00Z", nullptr, "无效"},
        TimeOption{"2027-01-05T10:00:00+08:00", nullptr, "无效"},
        TimeOption{"2027-01-05 10:00:00.5", nullptr, "无效"},
        TimeOption{"2027-01-05T", nullptr, "无效"},
        TimeOption{"2027-01-05 10:00:00 x", nullptr, "不是程序的格式"},
        TimeOption{"2027-01-05  10:00", nullptr, "不是程序的格式"},
        TimeOption{"2027-01-05T10:00 10:00", nullptr, "不是程序的格式"},
        TimeOption{"2027-01-05x 10:00", nullptr, "不是有效的日期"},
        TimeOption{"2027-01-05", nullptr, "加上时刻"},
        TimeOption{"", nullptr, "空"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct Duration {
    const char* input;
    bool ok;
    std::int32_t seconds;
};

class DurationInput : public ::testing::TestWithParam<Duration> {};

TEST_P(DurationInput, ReadsSecondsWithinRange)
{
    const auto& c = GetParam();
    std::int32_t seconds = -7;
    std::string error;
    EXPECT_EQ(ReadDurationText(c.input, seconds, error), c.ok) << error;
    if (c.ok)
        EXPECT_EQ(seconds, c.seconds);
    else
        EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DurationInput,
    ::testing::Values(Duration{"90m", true, 5400}, Duration{"90", true, 90}, Duration{"45s", true, 45},
                      Duration{"1h30m", true, 5400}, Duration{"1.5h", true, 5400},
                      Duration{"2d", true, 172800}, Duration{"1w", true, 604800},
                      Duration{"0", true, 0}, Duration{"2147483647s", true, 2147483647},
                      Duration{"2147483648", false, 0}, Duration{"3551w", false, 0},
                      Duration{"", false, 0}, Duration{"m", false, 0}, Duration{"1h30", false, 0},
                      Duration{"-5m", false, 0}, Duration{"5 m", false, 0}, Duration{"5y", false, 0},
                      Duration{".", false, 0}, Duration{"1..5h", false, 0},
                      Duration{"99999999999999999999h", false, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace vornix
