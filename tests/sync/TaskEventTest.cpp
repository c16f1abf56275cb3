/*
 * Tests conversion between TimeTask and iCalendar event text. WriteTaskEvent gets a fixed
 * EventContext in Berlin with that zone's forward clock jumps; its output is checked line by line
 * after unfolding, then read back with ReadTaskEvent into the same task and uid, marked as ours.
 * Other tables cover tasks that stay local with a reason, UTC-named zones that write Z times, and
 * events from other clients, which become tasks only when their rule maps exactly onto a schedule
 * and are otherwise refused with a reason. Each test pins the process zone with ZoneScope, since
 * local times depend on it.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include "fakes/ZoneScope.h"
#include "platform/LocalZone.h"
#include "sync/TaskEvent.h"
#include "tasks/DateValue.h"

namespace vornix {
namespace {

// Leading flags are left as the tests need: Stopped clears started, and the not-synced test sets
// fixedPoint itself.
TimeTask Fixed(const std::string& time, const std::string& popup = "提醒")
{
    return TimeTask{true, true, false, time, popup, "", "", "", "", ""};
}

// 2027-03-20 10:00 in Berlin: the clocks go forward on the 28th.
EventContext BerlinContext()
{
    EventContext c;
    // now is a local wall time from a date value; stamp separately gives the instant from which
    // clock jumps are looked up.
    c.now = LocalTimeOf(DateValueOf(2027, 3, 20, 10, 0, 0));
    c.stamp = 1805446800;
    c.zone = "Europe/Berlin";
    // The jump list spans three 366-day years from stamp, long enough for any date written
    // relative to now in these tests.
    c.jumps = ForwardClockJumps(c.stamp, c.stamp + 3 * 366 * 86400);
    return c;
}

// The unfolded content lines of a calendar object.
std::vector<std::string> Lines(const std::string& ics)
{
    std::vector<std::string> lines;
    std::string unfolded;
    for (std::size_t i = 0; i < ics.size(); ++i) {
        // A folded line is broken by a line break followed by one space; both the CRLF and bare LF
        // forms are removed with their space, since the index moves onto the space and the loop
        // increment then skips it.
        if (ics.compare(i, 3, "\r\n ") == 0 || ics.compare(i, 2, "\n ") == 0) {
            i += ics[i] == '\r' ? 2 : 1;
            continue;
        }
        unfolded += ics[i];
    }
    std::size_t start = 0;
    // Splits on LF and drops a trailing CR, so lines compare equal whether the writer used CRLF or
    // LF; a final line break adds no empty line.
    while (start < unfolded.size()) {
        std::size_t end = unfolded.find('\n', start);
        if (end == std::string::npos)
            end = unfolded.size();
        std::string line = unfolded.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool HasLine(const std::string& ics, const std::string& line)
{
    // Only an exact whole-line match counts, so the same property with other parameters or value
    // does not pass.
    for (const std::string& l : Lines(ics))
        if (l == line)
            return true;
    return false;
}

struct RoundTrip {
    const char* name;
    TimeTask task;
    std::vector<std::string> lines;  // expected among the written lines
};

class TaskEventRoundTrip : public ::testing::TestWithParam<RoundTrip> {
protected:
    test::ZoneScope zone_{"Europe/Berlin"};
};

TEST_P(TaskEventRoundTrip, WritesTheEventAndReadsTheSameTaskBack)
{
    const RoundTrip& c = GetParam();
    std::string why;
    const auto ics = WriteTaskEvent(c.task, "uid-1@vornix", BerlinContext(), &why);
    ASSERT_TRUE(ics) << why;
    for (const std::string& line : c.lines)
        EXPECT_TRUE(HasLine(*ics, line)) << line << "\n" << *ics;
    const auto back = ReadTaskEvent(*ics, &why);
    ASSERT_TRUE(back) << why << "\n" << *ics;
    EXPECT_EQ(back->uid, "uid-1@vornix");
    EXPECT_TRUE(back->ours);
    // Whole-task equality shows nothing is lost in escaping, including the commas, semicolons,
    // backslash and line breaks in Full.
    EXPECT_EQ(back->task, c.task) << *ics;
}

TimeTask Full()
{
    // The reminder text mixes commas, semicolons, a backslash and a newline, each of which
    // iCalendar text values must escape.
    TimeTask t = Fixed("每天 07:15:30", "起床,吃药;喝水\\\n第二行");
    t.loop = true;
    t.audio = "/home/u/音乐/铃声 1.mp3";
    // Paths and the link also hold commas and semicolons, so every text property is escaped, not
    // only the summary.
    t.open = "/home/u/a,b;c.txt";
    t.visit = "https://example.com/?a=1,2;3";
    t.close = "关机(停止Windows的工作)(强制执行)";
    t.notes = "备注\n第二行, 有逗号";
    return t;
}

TimeTask Stopped(TimeTask t)
{
    t.started = false;
    return t;
}

// At 10:00 on Saturday the 20th, a daily 08:30 task starts on the 21st since today's time has
// passed, while 23:00 still starts today; weekdays start on the next matching day, Monday the
// 22nd. A week-of-month limit becomes a MONTHLY rule listing that week's seven-day band, so weeks
// one and four give days 1–7 and 22–28, and week five gives 29–31.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TaskEventRoundTrip,
    ::testing::Values(
        RoundTrip{"EveryDay", Fixed("每天 08:30:00"),
                  {"DTSTART;TZID=Europe/Berlin:20270321T083000", "RRULE:FREQ=DAILY", "SUMMARY:提醒",
                   "BEGIN:VTIMEZONE", "TZID:Europe/Berlin", "BEGIN:VALARM", "ACTION:DISPLAY",
                   "TRIGGER:PT0S"}},
        RoundTrip{"EveryDayLaterToday", Fixed("每天 23:00:00"), {"DTSTART;TZID=Europe/Berlin:20270320T230000"}},
        RoundTrip{"EveryDayInTheSkippedHour", Fixed("每天 02:30:00"),
                  {"DTSTART;TZID=Europe/Berlin:20270321T023000"}},
        RoundTrip{"Once", Fixed("仅一次 09:00:00"),
                  {"DTSTART;TZID=Europe/Berlin:20270321T090000", "X-VORNIX-ONCE:TRUE"}},
        RoundTrip{"Weekdays", Fixed("星期一三五 08:30:00"),
                  {"RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR", "DTSTART;TZID=Europe/Berlin:20270322T083000"}},
        RoundTrip{"WeekdaysInWeeks", Fixed("星期二六 10:00:00 周限一四"),
                  {"RRULE:FREQ=MONTHLY;BYDAY=TU,SA;BYMONTHDAY=1,2,3,4,5,6,7,22,23,24,25,26,27,28"}},
        RoundTrip{"SundayInTheTail", Fixed("星期日 10:00:00 周限五"),
                  {"RRULE:FREQ=MONTHLY;BYDAY=SU;BYMONTHDAY=29,30,31"}},
        RoundTrip{"GivenDate", Fixed("2027年7月6日 12:00:00"),
                  {"DTSTART;TZID=Europe/Berlin:20270706T120000"}},
        RoundTrip{"GivenDateInTheSkippedHour", Fixed("2027年3月28日 02:30:00"),
                  {"DTSTART;TZID=Europe/Berlin:20270328T023000"}},
        RoundTrip{"GivenDatePast", Fixed("2010年7月6日 12:00:00"),
                  {"DTSTART;TZID=Europe/Berlin:20100706T120000"}},
        RoundTrip{"LinesInTheText", Fixed("每天 08:30:00", "第一行\r\n第二行"), {}},
        RoundTrip{"NoReminderText", Fixed("每天 08:30:00", ""),
                  {"SUMMARY:每天 08:30:00", "X-VORNIX-NO-TEXT:TRUE"}},
        RoundTrip{"ReminderTextLikeTheTime", Fixed("每天 08:30:00", "每天 08:30:00"), {}},
        RoundTrip{"StoppedHasNoAlarm", Stopped(Fixed("每天 08:30:00")), {"X-VORNIX-STARTED:FALSE"}},
        RoundTrip{"EveryField", Full(), {"X-VORNIX-LOOP:TRUE"}},
        RoundTrip{"StoppedOnce", Stopped(Fixed("仅一次 09:00:00", "一次")), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A time summer time skips stays in the event: calendars read 02:30 on that
// night as 03:30, where the program fires it.
TEST(TaskEvent, ATimeTheClockSkipsIsNotLeftOut)
{
    test::ZoneScope zone("Europe/Berlin");
    for (const char* time : {"每天 02:30:00", "2027年3月28日 02:30:00"}) {
        const auto ics = WriteTaskEvent(Fixed(time), "u", BerlinContext());
        ASSERT_TRUE(ics) << time;
        // EXDATE would drop that night's occurrence from other calendars; its absence keeps the
        // 28th as a firing day there too.
        EXPECT_EQ(ics->find("EXDATE"), std::string::npos) << *ics;
    }
}

TEST(TaskEvent, StoppedTaskRingsNowhereElse)
{
    test::ZoneScope zone("Europe/Berlin");
    const auto ics = WriteTaskEvent(Stopped(Fixed("每天 08:30:00")), "u", BerlinContext());
    ASSERT_TRUE(ics);
    // With no VALARM, other calendars show the event but raise no alert.
    EXPECT_FALSE(HasLine(*ics, "BEGIN:VALARM")) << *ics;
}

// A machine on UTC, under any of the names the zone database gives it (a
// Debian machine's /etc/localtime names Etc/UTC), writes UTC times that
// another such machine reads back as its own repeating task.
class UtcMachine : public ::testing::TestWithParam<const char*> {};

TEST_P(UtcMachine, WritesUtcTimesAndReadsThemBack)
{
    test::ZoneScope zone(GetParam());
    EventContext c = BerlinContext();
    // The zone name is the parameter so the writer sees the alias itself, and jumps are cleared
    // since UTC has no clock changes.
    c.zone = GetParam();
    c.jumps.clear();
    std::string why;
    const auto ics = WriteTaskEvent(Fixed("每天 08:30:00"), "u", c, &why);
    ASSERT_TRUE(ics) << why;
    // A UTC zone is written as a Z time with no TZID, and 08:30 stays 08:30.
    EXPECT_TRUE(HasLine(*ics, "DTSTART:20270321T083000Z")) << *ics;
    const auto back = ReadTaskEvent(*ics, &why);
    ASSERT_TRUE(back) << why << "\n" << *ics;
    // Read back on a UTC machine, the Z time gives the daily schedule again rather than a single
    // date, because UTC is the machine's own zone.
    EXPECT_EQ(back->task.time, "每天 08:30:00");
}

INSTANTIATE_TEST_SUITE_P(Names, UtcMachine, ::testing::Values("UTC", "Etc/UTC", "Etc/Universal", "Etc/Zulu"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // Test parameter names may hold only letters, digits and underscores,
                             // so slashes are replaced.
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

struct NotSynced {
    const char* name;
    const char* time;
    const char* reason;
};

class TaskEventNotSynced : public ::testing::TestWithParam<NotSynced> {};

TEST_P(TaskEventNotSynced, StaysOnThisMachineWithTheReason)
{
    test::ZoneScope zone("Europe/Berlin");
    TimeTask t = Fixed(GetParam().time);
    // fixedPoint is false for every schedule containing 计时, including 系统计时, and true for the dated
    // and weekday ones.
    t.fixedPoint = std::string(GetParam().time).find("计时") == std::string::npos;
    std::string why;
    EXPECT_FALSE(WriteTaskEvent(t, "u", BerlinContext(), &why));
    EXPECT_EQ(why, GetParam().reason);
}

// Refused here are timers, a year the calendar format cannot hold, and schedules whose weekday or
// week-of-month list is empty, which never fire.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TaskEventNotSynced,
    ::testing::Values(NotSynced{"CountDown", "倒计时 5400 (1.5 时)", "计时器只在本机"},
                      NotSynced{"CountUp", "正计时 60 (1 分)", "计时器只在本机"},
                      NotSynced{"SystemTiming", "系统计时 01:30:00", "系统计时只在本机"},
                      NotSynced{"PastTheCalendarsYears", "6220年12月14日 07:00:00", "日期超出日历能表示的范围"},
                      NotSynced{"NoWeekday", "星期 08:00:00", "这个任务不会触发"},
                      NotSynced{"NoWeekOfMonth", "星期一 08:00:00 周限", "这个任务不会触发"}),
    [](const auto& info) { return std::string(info.param.name); });

// Events other clients wrote.
std::string Calendar(const std::string& eventLines, const std::string& extra = "")
{
    // Wraps the lines in one VEVENT with a fixed UID and stamp; extra goes between the calendar
    // header and the event.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n" + extra +
           "BEGIN:VEVENT\r\nUID:other-1\r\nDTSTAMP:20270101T000000Z\r\n" + eventLines +
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

struct Foreign {
    const char* name;
    std::string ics;
    const char* time;    // the task's schedule text, or nullptr when refused
    const char* reason;  // the refusal
};

class TaskEventForeign : public ::testing::TestWithParam<Foreign> {
protected:
    test::ZoneScope zone_{"Europe/Berlin"};
};

TEST_P(TaskEventForeign, BecomesATaskOnlyWhenTheKindsExpressItExactly)
{
    const Foreign& c = GetParam();
    std::string why;
    const auto read = ReadTaskEvent(c.ics, &why);
    if (c.time) {
        ASSERT_TRUE(read) << why;
        // Every accepted row has the summary 会议, and a foreign event is always read as started and
        // not ours.
        EXPECT_EQ(read->task.time, c.time);
        EXPECT_EQ(read->task.popup, "会议");
        EXPECT_TRUE(read->task.started);
        EXPECT_FALSE(read->ours);
        EXPECT_EQ(read->uid, "other-1");
    } else {
        EXPECT_FALSE(read);
        EXPECT_EQ(why, c.reason);
    }
}

const std::string kSummary = "SUMMARY:会议\r\n";

// Times in other zones become Berlin wall time: on 1 April 2027, 07:30Z and 03:30 in New York are
// both 09:30 in Berlin on summer time. A single event becomes a dated task, while a repeating one
// is kept only if it is floating or in the machine's zone.
INSTANTIATE_TEST_SUITE_P(
    Events, TaskEventForeign,
    ::testing::Values(
        Foreign{"Floating", Calendar("DTSTART:20270401T093000\r\n" + kSummary), "2027年4月1日 09:30:00", ""},
        Foreign{"Utc", Calendar("DTSTART:20270401T073000Z\r\n" + kSummary), "2027年4月1日 09:30:00", ""},
        Foreign{"OtherZoneOnce", Calendar("DTSTART;TZID=America/New_York:20270401T033000\r\n" + kSummary),
                "2027年4月1日 09:30:00", ""},
        Foreign{"SecondAndFourthMonday",
                Calendar("DTSTART;TZID=Europe/Berlin:20270412T080000\r\n"
                         "RRULE:FREQ=MONTHLY;BYDAY=2MO,2WE,4MO,4WE\r\n" + kSummary),
                "星期一三 08:00:00 周限二四", ""},
        Foreign{"SetPosition",
                Calendar("DTSTART:20270412T080000\r\nRRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=2\r\n" + kSummary),
                "星期一 08:00:00 周限二", ""},
        Foreign{"Weekly", Calendar("DTSTART:20270412T080000\r\nRRULE:FREQ=WEEKLY;BYDAY=SA,SU\r\n" + kSummary),
                "星期六日 08:00:00", ""},
        Foreign{"Daily", Calendar("DTSTART:20270412T080000\r\nRRULE:FREQ=DAILY\r\n" + kSummary),
                "每天 08:00:00", ""},
        Foreign{"LastFriday",
                Calendar("DTSTART:20270430T080000\r\nRRULE:FREQ=MONTHLY;BYDAY=-1FR\r\n" + kSummary), nullptr,
                "重复规则不能表达"},
        Foreign{"UnevenPairs",
                Calendar("DTSTART:20270412T080000\r\nRRULE:FREQ=MONTHLY;BYDAY=2MO,4WE\r\n" + kSummary), nullptr,
                "重复规则不能表达"},
        Foreign{"PartOfABand",
                Calendar("DTSTART:20270412T080000\r\nRRULE:FREQ=MONTHLY;BYDAY=MO;BYMONTHDAY=1,2,3\r\n" +
                         kSummary),
                nullptr, "重复规则不能表达"},
        Foreign{"Count", Calendar("DTSTART:20270412T080000\r\nRRULE:FREQ=DAILY;COUNT=5\r\n" + kSummary),
                nullptr, "重复有结束"},
        Foreign{"Interval", Calendar("DTSTART:20270412T080000\r\nRRULE:FREQ=DAILY;INTERVAL=2\r\n" + kSummary),
                nullptr, "重复有间隔"},
        Foreign{"Yearly", Calendar("DTSTART:20270412T080000\r\nRRULE:FREQ=YEARLY\r\n" + kSummary), nullptr,
                "重复规则不能表达"},
        Foreign{"OtherZoneRepeats",
                Calendar("DTSTART;TZID=America/New_York:20270412T080000\r\nRRULE:FREQ=DAILY\r\n" + kSummary),
                nullptr, "重复事件不在本机的时区"},
        Foreign{"AllDay", Calendar("DTSTART;VALUE=DATE:20270412\r\n" + kSummary), nullptr, "全天事件没有时刻"},
        Foreign{"UnknownZone", Calendar("DTSTART;TZID=Mars/Olympus:20270412T080000\r\n" + kSummary), nullptr,
                "不认识的时区"},
        Foreign{"Exception",
                Calendar("DTSTART:20270412T080000\r\nRRULE:FREQ=DAILY\r\nEXDATE:20270413T080000\r\n" + kSummary),
                nullptr, "有例外日期"},
        Foreign{"NoStart", Calendar(kSummary), nullptr, "没有开始时间"},
        Foreign{"TwoEvents",
                Calendar("DTSTART:20270412T080000\r\n" + kSummary +
                         "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:other-2\r\nDTSTART:20270412T080000\r\n"),
                nullptr, "不是一个单独的事件"},
        Foreign{"NotCalendar", "<html>nope</html>", nullptr, "不是日历数据"},
        Foreign{"ImpossibleDate", Calendar("DTSTART:20275259T120000\r\n" + kSummary), nullptr,
                "开始时间不是有效的日期"},
        Foreign{"PastTheCalendarsYears", Calendar("DTSTART:62201214T070000Z\r\n" + kSummary), nullptr,
                "日期超出日历能表示的范围"},
        Foreign{"ImpossibleTime", Calendar("DTSTART:20270412T256100\r\n" + kSummary), nullptr,
                "开始时间不是有效的日期"},
        Foreign{"StrayCarriageReturn", Calendar("DTSTART:20270412T080000\r\nSUMMARY:会\r议\n"), nullptr,
                "“提示”含有控制字符"},
        Foreign{"NotUtf8", Calendar("DTSTART:20270412T080000\r\nSUMMARY:会\x91议\r\n"), nullptr,
                "“提示”不是 UTF-8 文字"},
        Foreign{"TooBig", Calendar("DTSTART:20270412T080000\r\n" + kSummary + "X-PAD:" +
                                   std::string(kEventMaxBytes, 'a') + "\r\n"),
                nullptr, "日历项太大"},
        Foreign{"TextTooWide",
                Calendar("DTSTART:20270412T080000\r\nSUMMARY:" + std::string(600, 'a') + "\r\n"), nullptr,
                "“提示”太长"},
        Foreign{"UnknownClose",
                Calendar("DTSTART:20270412T080000\r\n" + kSummary + "X-VORNIX-CLOSE:rm -rf /\r\n"), nullptr,
                "不认识的关闭动作"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
