/*
 * Builds an iCalendar feed from the task list and works out when each task next fires.
 * WriteCalendar walks the tasks in list order and skips stopped ones. It records timers and tasks
 * with no future day as left out, and writes every other task as an event with a stable UID, a
 * start, an optional recurrence rule and a display alarm at the start. WriteCalendar and the
 * next-due functions all pass the same skipped local times, built from the context's forward clock
 * jumps, to the scheduler. That is why a context from CurrentCalendarContext is made once and then
 * passed to each call.
 */
#include "cli/CalendarFeed.h"

#include <cstdio>
#include <map>
#include <optional>

#include "cli/IcsText.h"
#include "platform/Sha256.h"
#include "platform/Version.h"
#include "scheduler/IcsRule.h"
#include "scheduler/NextDue.h"
#include "scheduler/Schedule.h"
#include "tasks/DateValue.h"
#include "tasks/TaskRecord.h"

namespace vornix {

namespace {

// Formats the moment in UTC as the basic form YYYYMMDDTHHMMSSZ, e.g. 20240102T030405Z.
std::string IcsUtcStamp(std::time_t stamp)
{
    std::tm tm{};
    gmtime_r(&stamp, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// The UID hashes every text field and the loop flag, joined by the 0x1F separator so that "ab"+"c"
// and "a"+"bc" differ. It keeps 32 hex digits, so the same task gets the same UID in each feed.
std::string Uid(const TimeTask& t, std::map<std::string, int>& seen)
{
    std::string joined;
    for (const std::string* f : {&t.time, &t.popup, &t.audio, &t.open, &t.visit, &t.close, &t.notes}) {
        joined += *f;
        joined += '\x1f';
    }
    joined += t.loop ? '1' : '0';
    const std::string hash = Sha256::Hex(joined).substr(0, 32);
    // Tasks with identical content share a hash; the first keeps it bare, and later ones get "-1",
    // "-2" and so on, in list order.
    const int n = seen[hash]++;
    return hash + (n ? "-" + std::to_string(n) : "") + "@vornix";
}

// Every line goes through IcsContentLine, which folds it to 75 octets and ends it with CRLF.
void Line(std::string& out, std::string_view line)
{
    out += IcsContentLine(line);
}

}  // namespace

// Tasks that do not fire at a clock time, such as timers, have no next local second.
std::optional<std::int64_t> NextDueLocalSecondOf(const TaskState& s, const CalendarContext& c)
{
    if (!FiresAtClockTime(s))
        return std::nullopt;
    return FirstFireSecond(s, c.now, SkippedLocalTimes(c.jumps));
}

std::string NextDueLocalText(const TimeTask& task, const CalendarContext& c, const TaskState* state)
{
    // The record alone gives no holds; a given state adds the skip, the pause and the last-fired
    // second on top of it.
    TaskState s = ParseRecord(task);
    if (state) {
        s.skippedThroughLocalSecond = state->skippedThroughLocalSecond;
        s.pausedUntilLocalSecond = state->pausedUntilLocalSecond;
        s.lastFiredLocalSecond = state->lastFiredLocalSecond;
    }
    const auto at = NextDueLocalSecondOf(s, c);
    // An empty text means the task never fires again, as the header promises.
    if (!at)
        return {};
    const LocalTime t = LocalTimeOfSecond(*at);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

CalendarContext CurrentCalendarContext()
{
    CalendarContext c;
    c.stamp = std::time(nullptr);
    c.now = LocalTimeAt(c.stamp);
    // 366 days per year, so 20 years of lookahead always reach past 20 calendar years, leap days
    // included.
    constexpr std::time_t kYear = 366 * 86400;
    // From a day back: a jump just before now still moves a time ahead.
    c.jumps = ForwardClockJumps(c.stamp - 86400, c.stamp + kCalendarExceptionYears * kYear);
    return c;
}

CalendarFeed WriteCalendar(const std::vector<TimeTask>& tasks, const CalendarContext& c, const TaskStateList* states)
{
    CalendarFeed feed;
    // Built once and shared by every task in the feed.
    const SkippedLocalTimes skipped(c.jumps);
    const std::string stamp = IcsUtcStamp(c.stamp);
    // Shared across the whole feed, so duplicate UIDs get distinct suffixes.
    std::map<std::string, int> seen;
    std::string& out = feed.text;
    Line(out, "BEGIN:VCALENDAR");
    Line(out, "VERSION:2.0");
    Line(out, std::string("PRODID:-//Vornix//") + kProductName + " " + kProductVersion + "//ZH");
    Line(out, "CALSCALE:GREGORIAN");
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const TimeTask& t = tasks[i];
        // Rows count every task, stopped ones included, so each row matches the list position.
        const int row = static_cast<int>(i) + 1;
        // Stopped tasks are dropped without a left-out entry.
        if (!t.started)
            continue;
        // Timers and system timing have no wall-clock form, so they are listed as left out with a
        // reason.
        if (!t.fixedPoint) {
            feed.leftOut.push_back({row, t.time, "定时器没有日历形式"});
            continue;
        }
        TaskState s = ParseRecord(t);
        // A states list shorter than the task list is tolerated; tasks past its end get no holds.
        if (states && i < states->size()) {
            s.skippedThroughLocalSecond = (*states)[i].skippedThroughLocalSecond;
            s.pausedUntilLocalSecond = (*states)[i].pausedUntilLocalSecond;
        }
        // The first day at or after now on which the scheduler fires the task, with holds and
        // clock jumps taken into account.
        const auto first = FirstFireDay(s, c.now, skipped);
        if (!first) {
            feed.leftOut.push_back({row, t.time, "这个任务不会再触发"});
            continue;
        }
        const bool repeats = IcsRepeats(s);
        const std::string uid = Uid(t, seen);
        feed.events.push_back({row, uid});
        // The popup text is the summary; a task with no popup shows its schedule text instead.
        const std::string summary = IcsEscapeText(t.popup.empty() ? t.time : t.popup);

        Line(out, "BEGIN:VEVENT");
        Line(out, "UID:" + uid);
        Line(out, "DTSTAMP:" + stamp);
        // The start has no "Z", so calendars read it as a floating local time.
        Line(out, "DTSTART:" + IcsDateTime(MomentOn(*first, s)));
        // A time the clock skips stays in the rule: calendars read it as the
        // program fires it, as far past the jump as it lay past its start.
        if (repeats)
            Line(out, "RRULE:" + IcsRecurrenceRule(s));
        Line(out, "SUMMARY:" + summary);
        if (!t.notes.empty())
            Line(out, "DESCRIPTION:" + IcsEscapeText(t.notes));
        Line(out, "BEGIN:VALARM");
        Line(out, "ACTION:DISPLAY");
        // A zero offset makes the alarm go off at the event's start.
        Line(out, "TRIGGER:PT0S");
        Line(out, "DESCRIPTION:" + summary);
        Line(out, "END:VALARM");
        Line(out, "END:VEVENT");
    }
    Line(out, "END:VCALENDAR");
    return feed;
}

}  // namespace vornix
