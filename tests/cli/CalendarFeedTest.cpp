/*
 * Checks WriteCalendar, which turns stored tasks into an iCalendar feed for a given local time and
 * stamp. A parameterised suite compares each event's lines, UID and DTSTAMP left out, with the
 * start and recurrence rule expected for each schedule kind. Other tests check which tasks are
 * left out and why, days whose time the clock skips, and the summary, description, UIDs and feed
 * framing. EventLines unfolds the feed and keeps only the lines inside the event, so a case can
 * list them exactly.
 */
#include <gtest/gtest.h>

#include "cli/CalendarFeed.h"
#include "tasks/DateValue.h"

namespace vornix {
namespace {

// A started task with the given schedule text and popup; the remaining text fields are empty.
TimeTask Fixed(const std::string& time, const std::string& popup = "提醒", bool started = true)
{
    return TimeTask{started, true, false, time, popup, "", "", "", "", ""};
}

// The context a feed is written at: now as a local time, and a fixed stamp so DTSTAMP never varies
// between runs.
CalendarContext At(int y, int mo, int d, int h, int mi, int s)
{
    CalendarContext c;
    c.now = LocalTimeOf(DateValueOf(y, mo, d, h, mi, s));
    c.stamp = 1798761600;  // 2027-01-01 00:00:00 UTC
    return c;
}

// The lines of the one event in a feed, unfolded.
std::vector<std::string> EventLines(const std::string& feed)
{
    // Removes each fold: at a CRLF followed by a blank, i moves past the CR and LF and the loop's
    // ++i past the blank.
    std::string unfolded;
    for (std::size_t i = 0; i < feed.size(); ++i) {
        if (feed.compare(i, 3, "\r\n ") == 0) {
            i += 2;
            continue;
        }
        unfolded += feed[i];
    }
    std::vector<std::string> lines;
    bool in = false;
    // Expects every line, the last included, to end in CRLF, as the feed's text does.
    for (std::size_t start = 0; start < unfolded.size();) {
        const std::size_t end = unfolded.find("\r\n", start);
        const std::string line = unfolded.substr(start, end - start);
        start = end + 2;
        // Only lines between BEGIN:VEVENT and END:VEVENT are kept, so the calendar's header lines
        // and the markers themselves drop out.
        if (line == "BEGIN:VEVENT")
            in = true;
        else if (line == "END:VEVENT")
            in = false;
        else if (in && !line.starts_with("UID:") && !line.starts_with("DTSTAMP:"))
            lines.push_back(line);
    }
    return lines;
}

struct Case {
    const char* time;
    CalendarContext at;
    std::vector<std::string> lines;  // the event's lines, UID and DTSTAMP left out
};

class CalendarEvent : public ::testing::TestWithParam<Case> {};

TEST_P(CalendarEvent, RuleAndFirstOccurrence)
{
    const Case& c = GetParam();
    // One started task must give exactly one event; if not, the first left-out reason is printed
    // to show why.
    const CalendarFeed feed = WriteCalendar({Fixed(c.time)}, c.at);
    ASSERT_EQ(feed.events.size(), 1u) << (feed.leftOut.empty() ? "" : feed.leftOut[0].reason);
    // Every event ends with the summary and a display alarm at its start carrying the popup, so
    // these six lines follow each case's own lines.
    std::vector<std::string> want = c.lines;
    for (const char* tail : {"SUMMARY:提醒", "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:PT0S",
                             "DESCRIPTION:提醒", "END:VALARM"})
        want.push_back(tail);
    EXPECT_EQ(EventLines(feed.text), want);
}

// At 2026-12-31 09:00, a Thursday, 08:30 has passed, so the daily start moves to 2027-01-01. Days
// one, three, five first meet Friday the 1st. Week limit five means days 29-31, first met on a
// Sunday on 2027-01-31. Limits one and four mean days 1-7 and 22-28. A dated task gets no rule.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CalendarEvent,
    ::testing::Values(
        // Today's time still ahead: today; already past: tomorrow.
        Case{"每天 08:30:00", At(2026, 12, 31, 8, 0, 0), {"DTSTART:20261231T083000", "RRULE:FREQ=DAILY"}},
        Case{"每天 08:30:00", At(2026, 12, 31, 9, 0, 0), {"DTSTART:20270101T083000", "RRULE:FREQ=DAILY"}},
        Case{"星期一三五 07:00:00", At(2026, 12, 31, 9, 0, 0),  // a Thursday
             {"DTSTART:20270101T070000", "RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR"}},
        Case{"星期日 10:00:00 周限五", At(2026, 12, 31, 9, 0, 0),  // first Sunday on a 29th-31st
             {"DTSTART:20270131T100000", "RRULE:FREQ=MONTHLY;BYDAY=SU;BYMONTHDAY=29,30,31"}},
        Case{"星期二六 10:00:00 周限一四", At(2026, 12, 31, 9, 0, 0),
             {"DTSTART:20270102T100000",
              "RRULE:FREQ=MONTHLY;BYDAY=TU,SA;BYMONTHDAY=1,2,3,4,5,6,7,22,23,24,25,26,27,28"}},
        Case{"2027年3月5日 12:00:00", At(2026, 12, 31, 9, 0, 0), {"DTSTART:20270305T120000"}},
        Case{"仅一次 08:00:00", At(2026, 12, 31, 9, 0, 0), {"DTSTART:20270101T080000"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(CalendarFeed, LeavesOutWhatHasNoCalendarForm)
{
    // Rows count from 1 in task order: row 1 is written; rows 2 and 3 are timers, row 4 a date
    // already past, row 5 a weekday schedule with no day, row 6 a week limit with no week; row 7,
    // stopped, is in neither list.
    const std::vector<TimeTask> tasks = {
        Fixed("每天 08:30:00"),
        TimeTask{true, false, true, "倒计时 5400 (1.5 时)", "", "", "", "", "", ""},
        TimeTask{true, false, true, "系统计时 01:30:00", "", "", "", "", "", ""},
        Fixed("2026年1月1日 09:00:00"),
        Fixed("星期 09:00:00"),
        Fixed("星期一 09:00:00 周限"),
        Fixed("每天 09:00:00", "停止的", false),
    };
    const CalendarFeed feed = WriteCalendar(tasks, At(2026, 12, 31, 9, 0, 0));
    ASSERT_EQ(feed.events.size(), 1u);
    EXPECT_EQ(feed.events[0].row, 1);
    std::vector<int> rows;
    for (const auto& l : feed.leftOut)
        rows.push_back(l.row);
    EXPECT_EQ(rows, (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(feed.leftOut[0].reason, "定时器没有日历形式");
    // leftOut[2] is row 4, the date in the past.
    EXPECT_EQ(feed.leftOut[2].reason, "这个任务不会再触发");
}

// A time the clock skips stays in the rule: the calendar reads it as the
// program fires it, as far past the jump as it lay past its start.
TEST(CalendarFeed, DaysWhoseTimeTheClockSkipsStayInTheRule)
{
    CalendarContext c = At(2026, 12, 31, 9, 0, 0);
    // Clocks go from 01:59:59 to 03:00:00 on 28 March 2027.
    c.jumps.push_back({LocalTimeOf(DateValueOf(2027, 3, 28, 1, 59, 59)), LocalTimeOf(DateValueOf(2027, 3, 28, 3, 0, 0))});
    const CalendarFeed feed = WriteCalendar({Fixed("每天 02:30:00"), Fixed("每天 03:00:00"),
                                             Fixed("星期六 02:30:00"), Fixed("星期日 02:00:00")},
                                            c);
    // Each schedule keeps its one event, and no day is excluded, though 02:30 and 02:00 fall
    // inside the gap.
    ASSERT_EQ(feed.events.size(), 4u);
    EXPECT_EQ(feed.text.find("EXDATE"), std::string::npos) << feed.text;
}

struct SkippedStartCase {
    const char* schedule;
    const char* dtstart;
};

class CalendarFeedSkippedStart : public ::testing::TestWithParam<SkippedStartCase> {};

TEST_P(CalendarFeedSkippedStart, StartsOnTheDayTheProgramFires)
{
    // Now is the day before the jump, so each schedule's first time falls inside the skipped hour
    // on 28 March 2027, and DTSTART must keep that clock time on that day.
    CalendarContext c = At(2027, 3, 27, 9, 0, 0);
    c.jumps.push_back({LocalTimeOf(DateValueOf(2027, 3, 28, 1, 59, 59)), LocalTimeOf(DateValueOf(2027, 3, 28, 3, 0, 0))});
    const CalendarFeed feed = WriteCalendar({Fixed(GetParam().schedule)}, c);
    // The match includes the CRLF, so a longer DTSTART value cannot pass for the expected one.
    EXPECT_NE(feed.text.find(std::string("DTSTART:") + GetParam().dtstart + "\r\n"), std::string::npos) << feed.text;
}

// 02:59:59 is the gap's last second, one second before the clock resumes at 03:00:00.
INSTANTIATE_TEST_SUITE_P(Cases, CalendarFeedSkippedStart,
                         ::testing::Values(SkippedStartCase{"仅一次 02:30:00", "20270328T023000"},
                                           SkippedStartCase{"2027年3月28日 02:59:59", "20270328T025959"},
                                           SkippedStartCase{"星期日 02:00:00", "20270328T020000"}));

TEST(CalendarFeed, SummaryFallsBackToTheScheduleAndNotesBecomeTheDescription)
{
    // An empty popup makes the summary fall back to the schedule text.
    TimeTask t = Fixed("每天 08:30:00", "");
    t.notes = "带, 逗号; 和\n换行";
    const CalendarFeed feed = WriteCalendar({t, t}, At(2026, 12, 31, 9, 0, 0));
    const auto lines = EventLines(feed.text);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SUMMARY:每天 08:30:00"), lines.end());
    // The comma and semicolon gain a backslash, and the line break becomes a backslash-n.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DESCRIPTION:带\\, 逗号\\; 和\\n换行"), lines.end());
    // Two equal tasks still get two events with their own UID.
    ASSERT_EQ(feed.events.size(), 2u);
    EXPECT_NE(feed.events[0].uid, feed.events[1].uid);
    EXPECT_TRUE(feed.text.starts_with("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:"));
    EXPECT_TRUE(feed.text.ends_with("END:VCALENDAR\r\n"));
    // The fixed stamp 1798761600 shows up as DTSTAMP in UTC.
    EXPECT_NE(feed.text.find("DTSTAMP:20270101T000000Z\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vornix
