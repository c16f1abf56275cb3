/*
 * Converts one fixed-point task into a calendar object holding a single VEVENT, and parses such an
 * object back into a task. WriteTaskEvent checks TaskSyncs first. It then picks the start day:
 * either the given date, or the first firing day after the context's now that avoids skipped clock
 * times. From that it builds VCALENDAR, an optional VTIMEZONE, DTSTART, an optional RRULE, the
 * texts, the X-VORNIX-* fields and, for started tasks, a display alarm. ReadTaskEvent reverses
 * this: WallOf maps times to the local wall clock, ReadRule maps the RRULE onto weekdays and month
 * bands, and EXDATEs pass only where the local clock skips. Every refusal reports its reason
 * through the optional whyNot string, via Refuse or Fail.
 */
#include "sync/TaskEvent.h"

#include <libical/ical.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "scheduler/IcsRule.h"
#include "platform/CHandle.h"
#include "platform/TextCodec.h"
#include "platform/Version.h"
#include "scheduler/NextDue.h"
#include "scheduler/Schedule.h"
#include "sync/ZoneName.h"
#include "tasks/DateValue.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskRecord.h"

namespace vornix {

namespace {

using Component = CHandle<icalcomponent, icalcomponent_free>;

// The program's own fields.
// Marks every event this program writes.
constexpr char kXTask[] = "X-VORNIX-TASK";
// Written only as FALSE for a task that is not started; the reader treats any other value, or no
// property, as started.
constexpr char kXStarted[] = "X-VORNIX-STARTED";
// These flags are written only when set, and read back as set only for the exact value TRUE.
constexpr char kXLoop[] = "X-VORNIX-LOOP";
constexpr char kXOnce[] = "X-VORNIX-ONCE";
constexpr char kXNoText[] = "X-VORNIX-NO-TEXT";
// These text fields are written only when non-empty; a missing property reads back as an empty
// string.
constexpr char kXAudio[] = "X-VORNIX-AUDIO";
constexpr char kXOpen[] = "X-VORNIX-OPEN";
constexpr char kXVisit[] = "X-VORNIX-VISIT";
constexpr char kXClose[] = "X-VORNIX-CLOSE";
constexpr char kXCrLf[] = "X-VORNIX-CRLF";  // the texts' line breaks are CR LF here

// libical writes no date-time past this year.
constexpr int kLastCalendarYear = 3000;

// Repeating events carry the clock's forward jumps this many years ahead.
constexpr int kExceptionYears = 20;

// Stores the reason only when the caller passed somewhere to put it, and always returns false so a
// check can return it directly.
bool Refuse(std::string* whyNot, std::string text)
{
    if (whyNot)
        *whyNot = std::move(text);
    return false;
}

// Takes a heap string from libical's _r serialiser, copies it, and frees it with std::free; null
// gives an empty string.
std::string Owned(char* text)
{
    std::string s = text ? text : "";
    std::free(text);
    return s;
}

// iCalendar text breaks lines with LF alone; the program's texts use CR LF.
std::string LfBreaks(std::string text)
{
    // Erases only the CR of each CR LF pair, so "a\r\nb" becomes "a\nb". The search resumes on the
    // remaining LF, and a lone CR is kept.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// Puts a CR before every LF, so "a\nb" becomes "a\r\nb". The reader calls this only after
// TextProblem has refused any CR, so each LF gains exactly one.
std::string CrLfBreaks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// What a text field may hold as the server gives it: UTF-8 with no control
// characters but line breaks and tabs.
const char* TextProblem(const std::string& text)
{
    // Returns the reason, or null when the text passes. CR (0x0D) counts as a control character,
    // so a server text with CR LF breaks is refused.
    if (!IsValidUtf8(text))
        return "不是 UTF-8 文字";
    // Refuses bytes below 0x20 other than LF and tab, and DEL; bytes from 0x80 up were already
    // checked as UTF-8.
    for (const unsigned char c : text)
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            return "含有控制字符";
    return nullptr;
}

// The new X property is named after creation and then owned by the component it is added to.
void AddX(icalcomponent* c, const char* name, const std::string& value)
{
    icalproperty* p = icalproperty_new_x(value.c_str());
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(c, p);
}

// Copies the wall-clock fields only. The zone is set only for UTC, so libical writes the time with
// Z; otherwise the time stays without a zone, and WithZone's TZID parameter names it.
icaltimetype IcalTime(const LocalTime& t, bool utc)
{
    icaltimetype v = icaltime_null_time();
    v.year = t.year;
    v.month = t.month;
    v.day = t.day;
    v.hour = t.hour;
    v.minute = t.minute;
    v.second = t.second;
    v.is_date = 0;
    if (utc)
        v.zone = icaltimezone_get_utc_timezone();
    return v;
}

// The local zone as libical knows it: nullptr for floating time; the UTC zone
// (which has no VTIMEZONE) when the machine runs on UTC.
icaltimezone* ZoneOf(const std::string& name)
{
    // The zone database's other names for UTC (a Debian machine names Etc/UTC)
    // are UTC itself: its times are written with Z and read back as local.
    for (const char* utc : {"UTC", "Etc/UTC", "UCT", "Etc/UCT", "Universal", "Etc/Universal", "Zulu", "Etc/Zulu"})
        if (name == utc)
            return icaltimezone_get_utc_timezone();
    // An empty name gives floating time. A name missing from libical's built-in zones also gives
    // nullptr, so the event is then written floating too.
    return name.empty() ? nullptr : icaltimezone_get_builtin_timezone(name.c_str());
}

bool IsUtc(const icaltimezone* zone)
{
    // A null zone (floating time) is not UTC.
    return zone && zone == icaltimezone_get_utc_timezone();
}

// A date-time property in the local zone: TZID named as the zone's own name.
icalproperty* WithZone(icalproperty* p, const std::string& tzid)
{
    // An empty tzid adds no parameter; that is the case for floating and UTC times.
    if (!tzid.empty())
        icalproperty_add_parameter(p, icalparameter_new_tzid(tzid.c_str()));
    return p;
}

// The zone's VTIMEZONE, its TZID the plain zone name (libical's own carries a prefix).
icalcomponent* ZoneComponent(icaltimezone* zone, const std::string& name)
{
    // The UTC zone and a null zone yield no component, so the calendar then carries no VTIMEZONE.
    icalcomponent* source = zone ? icaltimezone_get_component(zone) : nullptr;
    if (!source)
        return nullptr;
    // Cloned so the built-in zone's component is left untouched. The caller owns the copy until it
    // is added to the calendar. Its TZID is renamed to match the TZID parameter that WithZone
    // writes.
    icalcomponent* copy = icalcomponent_new_clone(source);
    if (icalproperty* id = icalcomponent_get_first_property(copy, ICAL_TZID_PROPERTY))
        icalproperty_set_tzid(id, name.c_str());
    return copy;
}

}  // namespace

// Captures the clock once, so DTSTAMP, the start search and the skipped times all refer to the
// same instant.
EventContext CurrentEventContext()
{
    EventContext c;
    c.stamp = std::time(nullptr);
    c.now = LocalTimeAt(c.stamp);
    c.zone = LocalZoneName();
    // 366 days a year overshoots, so the jump window always covers at least kExceptionYears years.
    constexpr std::time_t kYear = 366 * 86400;
    c.jumps = ForwardClockJumps(c.stamp, c.stamp + kExceptionYears * kYear);
    return c;
}

// Refuses system timing, every kind that is not a fixed point (timers), a time of day with no
// clock second, and a weekday rule with no weekday, or with a week limit but no band chosen.
bool TaskSyncs(const TimeTask& task, std::string* whyNot)
{
    const TaskState s = ParseRecord(task);
    if (s.kind == ScheduleKind::SystemTiming)
        return Refuse(whyNot, "系统计时只在本机");
    if (!IsFixedPoint(s.kind))
        return Refuse(whyNot, "计时器只在本机");
    if (ClockSecondOfDay(s) < 0)
        return Refuse(whyNot, "时刻不存在");
    if (s.kind == ScheduleKind::Weekdays) {
        bool day = false;
        // With no week limit, the week test passes at once; only a limited rule needs at least one
        // chosen band.
        bool week = !s.weekLimit;
        for (bool d : s.weekdays)
            day = day || d;
        for (bool w : s.weeks)
            week = week || (s.weekLimit && w);
        if (!day || !week)
            return Refuse(whyNot, "这个任务不会触发");
    }
    return true;
}

// The returned text is the serialised VCALENDAR, and every libical object built here belongs to
// it.
std::optional<std::string> WriteTaskEvent(const TimeTask& task, const std::string& uid,
                                          const EventContext& c, std::string* whyNot)
{
    if (!TaskSyncs(task, whyNot))
        return std::nullopt;
    const TaskState s = ParseRecord(task);
    icaltimezone* zone = ZoneOf(c.zone);
    const bool utc = IsUtc(zone);
    // A TZID is used only for a named, non-UTC zone that libical knows. UTC times carry Z, and
    // floating times carry nothing.
    const std::string tzid = zone && !utc ? c.zone : std::string();

    double day = 0;
    if (s.kind == ScheduleKind::GivenDate) {
        // A given date starts at midnight of its clamped day; a year past kLastCalendarYear is
        // refused because libical could not write it.
        day = DatePartOf(ClampDateValue(s.date));
        if (LocalTimeOf(day).year > kLastCalendarYear) {
            Refuse(whyNot, "日期超出日历能表示的范围");
            return std::nullopt;
        }
    } else {
        // Repeating and once tasks start on their first firing day from now, leaving out local
        // times that the clock jumps over; no such day means the task never fires.
        const auto first = FirstFireDay(s, c.now, SkippedLocalTimes(c.jumps));
        if (!first) {
            Refuse(whyNot, "这个任务不会触发");
            return std::nullopt;
        }
        day = *first;
    }

    // Component frees the calendar on every return. The event, the VTIMEZONE, the alarm and every
    // property added become owned by it.
    Component calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    // The PRODID is built from the product name and version.
    const std::string prodid = std::string("-//Vornix//") + kProductName + " " + kProductVersion + "//ZH";
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(prodid.c_str()));
    if (!tzid.empty())
        if (icalcomponent* vtz = ZoneComponent(zone, tzid))
            icalcomponent_add_component(calendar.get(), vtz);

    icalcomponent* event = icalcomponent_new_vevent();
    icalcomponent_add_component(calendar.get(), event);
    icalcomponent_add_property(event, icalproperty_new_uid(uid.c_str()));
    // DTSTAMP is the context's stamp expressed in UTC.
    icalcomponent_add_property(event,
                               icalproperty_new_dtstamp(icaltime_from_timet_with_zone(
                                   c.stamp, 0, icaltimezone_get_utc_timezone())));
    // DTSTART is the task's time on the chosen day, marked Z on a UTC machine and otherwise tagged
    // with the local TZID.
    icalcomponent_add_property(event,
                               WithZone(icalproperty_new_dtstart(IcalTime(MomentOn(day, s), utc)), tzid));
    // The rule text from IcsRecurrenceRule is parsed back into libical's structure so it can be
    // attached as an RRULE.
    if (IcsRepeats(s)) {
        const std::string rule = IcsRecurrenceRule(s);
        icalcomponent_add_property(
            event, icalproperty_new_rrule(icalrecurrencetype_from_string(rule.c_str())));
    }
    // With no popup text, the summary falls back to the task's time text; X-VORNIX-NO-TEXT lets
    // the reader clear it again.
    const std::string summary = LfBreaks(task.popup.empty() ? task.time : task.popup);
    icalcomponent_add_property(event, icalproperty_new_summary(summary.c_str()));
    if (!task.notes.empty())
        icalcomponent_add_property(event, icalproperty_new_description(LfBreaks(task.notes).c_str()));
    // The original texts are checked, before LfBreaks, so the reader knows to restore CR LF.
    if (task.popup.find("\r\n") != std::string::npos || task.notes.find("\r\n") != std::string::npos)
        AddX(event, kXCrLf, "TRUE");

    AddX(event, kXTask, "1");
    if (!task.started)
        AddX(event, kXStarted, "FALSE");
    if (task.loop)
        AddX(event, kXLoop, "TRUE");
    if (s.kind == ScheduleKind::Once)
        AddX(event, kXOnce, "TRUE");
    if (task.popup.empty())
        AddX(event, kXNoText, "TRUE");
    const std::pair<const char*, const std::string*> fields[] = {
        {kXAudio, &task.audio}, {kXOpen, &task.open}, {kXVisit, &task.visit},
        {kXClose, &task.close}};
    for (const auto& [name, value] : fields)
        if (!value->empty())
            AddX(event, name, *value);

    // Other calendars ring a started task by themselves.
    if (task.started) {
        // A DISPLAY alarm needs a DESCRIPTION, so it gets the summary. A trigger with a null time
        // and a zero duration rings at the event's start.
        icalcomponent* alarm = icalcomponent_new_valarm();
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icaltriggertype trigger{};
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_null_duration();
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        icalcomponent_add_property(alarm, icalproperty_new_description(summary.c_str()));
        icalcomponent_add_component(event, alarm);
    }
    return Owned(icalcomponent_as_ical_string_r(calendar.get()));
}

namespace {

using Failed = std::optional<EventTask>;

// Same as Refuse, but returns an empty EventTask so ReadTaskEvent can return it directly.
Failed Fail(std::string* whyNot, std::string text)
{
    Refuse(whyNot, std::move(text));
    return std::nullopt;
}

// Scans X properties from the first one each call, setting *ours on any X-VORNIX- name seen up to
// the match. It returns the first match's value, or an empty string when the property is absent or
// has no value.
std::string XValue(icalcomponent* event, const char* name, bool* ours)
{
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_X_PROPERTY)) {
        const char* n = icalproperty_get_x_name(p);
        if (n && std::strncmp(n, "X-VORNIX-", 9) == 0)
            *ours = true;
        if (n && std::strcmp(n, name) == 0) {
            const char* v = icalproperty_get_x(p);
            return v ? v : "";
        }
    }
    return {};
}

// A date-time property as the local wall clock. Nothing for a date without a
// time, a zone nobody knows, or (with `sameZone` asked) a time that is not in
// the local zone's own wall clock.
struct WallTime {
    // The time on the local zone's wall clock.
    LocalTime at;
    bool converted = false;  // from another zone or UTC
};

// Picks the zone that the time is read in. A UTC time is converted unless the machine itself runs
// on UTC. A TZID other than the local zone's name is converted. A floating time, or one tagged
// with the local name, is kept as written.
std::optional<WallTime> WallOf(icalcomponent* calendar, icalproperty* p, icaltimetype t,
                               const std::string& localZone, std::string* whyNot)
{
    if (t.is_date || icaltime_is_null_time(t)) {
        Refuse(whyNot, "全天事件没有时刻");
        return std::nullopt;
    }
    // The year is checked before any conversion so the time_t arithmetic stays within the range of
    // real dates.
    if (t.year < 1900 || t.year > 9999) {
        Refuse(whyNot, "日期超出范围");
        return std::nullopt;
    }
    const char* tzid = nullptr;
    if (icalparameter* param = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
        tzid = icalparameter_get_tzid(param);
    icaltimezone* zone = nullptr;
    if (icaltime_is_utc(t)) {
        // A machine on UTC reads UTC times as its own wall clock.
        if (!IsUtc(ZoneOf(localZone)))
            zone = icaltimezone_get_utc_timezone();
    } else if (tzid && localZone != tzid) {
        // The lookup runs in order: the calendar's own VTIMEZONE, then libical's prefixed built-in
        // TZID, then the plain zone name.
        zone = icalcomponent_get_timezone(calendar, tzid);
        if (!zone)
            zone = icaltimezone_get_builtin_timezone_from_tzid(tzid);
        if (!zone)
            zone = icaltimezone_get_builtin_timezone(tzid);
        if (!zone) {
            Refuse(whyNot, "不认识的时区");
            return std::nullopt;
        }
    }
    WallTime w;
    if (!zone) {
        w.at.year = t.year;
        w.at.month = t.month;
        w.at.day = t.day;
        w.at.hour = t.hour;
        w.at.minute = t.minute;
        w.at.second = t.second;
        return w;
    }
    // The zone is cleared so that only `zone` interprets the fields. LocalTimeAt then turns that
    // instant into local wall-clock time.
    t.zone = nullptr;
    w.at = LocalTimeAt(static_cast<std::time_t>(icaltime_as_timet_with_zone(t, zone)));
    w.converted = true;
    return w;
}

// libical ends each BY array with ICAL_RECURRENCE_ARRAY_MAX, so an ended first element means that
// part is absent.
bool Ended(short value)
{
    return value == ICAL_RECURRENCE_ARRAY_MAX;
}

// The kinds an RRULE can be: every day, weekdays, weekdays in bands of the month.
bool ReadRule(const icalrecurrencetype& r, FixedPointSchedule& f, std::string* whyNot)
{
    // A COUNT or an UNTIL gives the rule an end, which no schedule kind holds.
    if (r.count > 0 || !icaltime_is_null_time(r.until))
        return Refuse(whyNot, "重复有结束");
    if (r.interval != 1)
        return Refuse(whyNot, "重复有间隔");
    // BYSECOND, BYMINUTE, BYHOUR, BYYEARDAY, BYWEEKNO and BYMONTH are all refused.
    const bool other = !Ended(r.by_second[0]) || !Ended(r.by_minute[0]) || !Ended(r.by_hour[0]) ||
                       !Ended(r.by_year_day[0]) || !Ended(r.by_week_no[0]) || !Ended(r.by_month[0]);
    if (other)
        return Refuse(whyNot, "重复规则不能表达");
    const bool hasDays = !Ended(r.by_day[0]);
    const bool hasMonthDays = !Ended(r.by_month_day[0]);
    const bool hasSetPos = !Ended(r.by_set_pos[0]);
    // Only a plain DAILY rule is every day. A DAILY rule with BYDAY falls through and is refused
    // below, because its frequency is neither weekly nor monthly.
    if (r.freq == ICAL_DAILY_RECURRENCE && !hasDays && !hasMonthDays && !hasSetPos) {
        f.day = FixedDay::EveryDay;
        return true;
    }
    if (!hasDays)
        return Refuse(whyNot, "重复规则不能表达");
    f.day = FixedDay::Weekdays;
    // bandOf[weekday][band] records which pairs the rule names. Band 4 holds month days 29 to 31.
    bool bandOf[7][5] = {};
    bool anyPosition = false;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && !Ended(r.by_day[i]); ++i) {
        const int weekday = static_cast<int>(icalrecurrencetype_day_day_of_week(r.by_day[i]));
        const int position = icalrecurrencetype_day_position(r.by_day[i]);
        if (weekday < 1 || weekday > 7)
            return Refuse(whyNot, "重复规则不能表达");
        // Sunday = 1 maps to (1 + 5) % 7 = 6, and Monday = 2 maps to 0.
        const int monday0 = (weekday + 5) % 7;  // libical counts from Sunday = 1
        f.weekdays[monday0] = true;
        if (position != 0) {
            // The n-th such weekday of the month is that weekday in band n.
            if (position < 1 || position > 4 || r.freq != ICAL_MONTHLY_RECURRENCE)
                return Refuse(whyNot, "重复规则不能表达");
            anyPosition = true;
            bandOf[monday0][position - 1] = true;
        }
    }
    // A plain WEEKLY rule keeps weekLimit false, so it fires in every week.
    if (r.freq == ICAL_WEEKLY_RECURRENCE && !hasMonthDays && !hasSetPos && !anyPosition)
        return true;
    if (r.freq != ICAL_MONTHLY_RECURRENCE)
        return Refuse(whyNot, "重复规则不能表达");
    // From here on the rule is MONTHLY and limited to bands.
    f.weekLimit = true;
    if (anyPosition) {
        if (hasMonthDays || hasSetPos)
            return Refuse(whyNot, "重复规则不能表达");
        // The bands become the union of all positions. The final check then refuses uneven pairs:
        // BYDAY=MO,1TU fails because MO is not paired with band 1.
        for (int d = 0; d < 7; ++d)
            for (int b = 0; b < 4; ++b)
                f.weeks[b] = f.weeks[b] || bandOf[d][b];
    } else if (hasSetPos) {
        // BYDAY=MO;BYSETPOS=2 is the second Monday: one weekday only.
        int days = 0;
        // With one weekday, its n-th occurrence in the month falls in band n;
        // MONTHLY;BYDAY=MO;BYSETPOS=2 sets weeks[1].
        for (bool d : f.weekdays)
            days += d ? 1 : 0;
        if (days != 1 || hasMonthDays)
            return Refuse(whyNot, "重复规则不能表达");
        for (int i = 0; i < ICAL_BY_SETPOS_SIZE && !Ended(r.by_set_pos[i]); ++i) {
            const int pos = r.by_set_pos[i];
            if (pos < 1 || pos > 4)
                return Refuse(whyNot, "重复规则不能表达");
            f.weeks[pos - 1] = true;
            for (int d = 0; d < 7; ++d)
                bandOf[d][pos - 1] = f.weekdays[d];
        }
    } else {
        // Month days: whole bands only.
        bool monthDay[32] = {};
        for (int i = 0; i < ICAL_BY_MONTHDAY_SIZE && !Ended(r.by_month_day[i]); ++i) {
            const int d = r.by_month_day[i];
            if (d < 1 || d > 31)
                return Refuse(whyNot, "重复规则不能表达");
            monthDay[d] = true;
        }
        // Bands run over days 1-7, 8-14, 15-21, 22-28 and 29-31, and each must be named whole or
        // not at all. BYDAY=MO;BYMONTHDAY=8,...,14 is the second Monday, while BYMONTHDAY=1,2 is
        // refused.
        for (int band = 0; band < 5; ++band) {
            const int first = band * 7 + 1;
            const int last = band == 4 ? 31 : band * 7 + 7;
            int chosen = 0;
            for (int d = first; d <= last; ++d)
                chosen += monthDay[d] ? 1 : 0;
            if (chosen != 0 && chosen != last - first + 1)
                return Refuse(whyNot, "重复规则不能表达");
            f.weeks[band] = chosen != 0;
        }
        for (int d = 0; d < 7; ++d)
            for (int b = 0; b < 5; ++b)
                bandOf[d][b] = f.weekdays[d] && f.weeks[b];
    }
    // Weekdays and bands must be every pair of the two sets.
    for (int d = 0; d < 7; ++d)
        for (int b = 0; b < 5; ++b)
            if (f.weekdays[d] && f.weeks[b] && !bandOf[d][b])
                return Refuse(whyNot, "重复规则不能表达");
    return true;
}

}  // namespace

std::optional<EventTask> ReadTaskEvent(std::string_view ics, std::string* whyNot)
{
    // The size is checked before anything is copied or parsed.
    if (ics.size() > kEventMaxBytes)
        return Fail(whyNot, "日历项太大");
    // A NUL byte would cut the C string handed to the parser short.
    if (ics.find('\0') != std::string_view::npos)
        return Fail(whyNot, "不是日历数据");
    const std::string text(ics);
    Component root(icalparser_parse_string(text.c_str()));
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT)
        return Fail(whyNot, "不是日历数据");
    icalcomponent* calendar = root.get();
    // Other components, such as VTIMEZONE, may appear, but there must be exactly one VEVENT.
    if (icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT) != 1)
        return Fail(whyNot, "不是一个单独的事件");
    icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
    // RECURRENCE-ID or RDATE means dates changed one by one, which the schedule kinds cannot hold.
    if (icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) ||
        icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY))
        return Fail(whyNot, "有单独改动的日期");
    EventTask out;
    const char* uid = icalcomponent_get_uid(event);
    if (!uid || !*uid)
        return Fail(whyNot, "没有 UID");
    out.uid = uid;

    // The zone is read once and used for DTSTART and for every EXDATE.
    const std::string localZone = LocalZoneName();
    icalproperty* start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!start)
        return Fail(whyNot, "没有开始时间");
    const auto wall = WallOf(calendar, start, icalproperty_get_dtstart(start), localZone, whyNot);
    if (!wall)
        return std::nullopt;
    // libical keeps a month 52 or a day 59 as given; the program's dates hold only real days.
    {
        // An impossible date such as 30 February turns into 2 March on the way back, so the fields
        // differ and the event is refused; a change made by the clamp catches out-of-range values.
        const double value = DateValueOf(wall->at);
        const LocalTime back = LocalTimeOf(value);
        if (ClampDateValue(value) != value || back.year != wall->at.year || back.month != wall->at.month ||
            back.day != wall->at.day || back.hour != wall->at.hour || back.minute != wall->at.minute ||
            back.second != wall->at.second)
            return Fail(whyNot, "开始时间不是有效的日期");
        if (wall->at.year > kLastCalendarYear)
            return Fail(whyNot, "日期超出日历能表示的范围");
    }

    FixedPointSchedule f;
    f.hour = wall->at.hour;
    f.minute = wall->at.minute;
    f.second = wall->at.second;
    const int rules = icalcomponent_count_properties(event, ICAL_RRULE_PROPERTY);
    bool ours = false;
    // A second RRULE is refused.
    if (rules > 1)
        return Fail(whyNot, "重复规则不能表达");
    if (rules == 1) {
        // The rule's days are counted on another zone's clock, so they would not map onto local
        // weekdays.
        if (wall->converted)
            return Fail(whyNot, "重复事件不在本机的时区");
        icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
        if (!ReadRule(icalproperty_get_rrule(rule), f, whyNot))
            return std::nullopt;
    } else {
        // Without a rule, X-VORNIX-ONCE=TRUE makes a once task; anything else is a given date,
        // whose date is midnight of the wall-clock day.
        f.day = XValue(event, kXOnce, &ours) == "TRUE" ? FixedDay::Once : FixedDay::GivenDate;
        f.date = DateValueOf(wall->at.year, wall->at.month, wall->at.day);
    }
    {
        // Only times the local clock skips may be left out: the scheduler leaves them out too.
        for (icalproperty* ex = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); ex;
             ex = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
            const auto at = WallOf(calendar, ex, icalproperty_get_exdate(ex), localZone, whyNot);
            if (!at)
                return std::nullopt;
            // Noon of the EXDATE's local day, with tm_isdst -1, gives an instant away from
            // midnight transitions; jumps are looked for two days to either side.
            std::tm tm{};
            tm.tm_year = at->at.year - 1900;
            tm.tm_mon = at->at.month - 1;
            tm.tm_mday = at->at.day;
            tm.tm_hour = 12;
            tm.tm_isdst = -1;
            const std::time_t noon = std::mktime(&tm);
            const SkippedLocalTimes skipped(ForwardClockJumps(noon - 2 * 86400, noon + 2 * 86400));
            // A converted time, or any time the local clock really shows, is a real exception, and
            // those are refused.
            if (at->converted || !skipped.Contains(LocalSecondOf(at->at)))
                return Fail(whyNot, "有例外日期");
        }
    }

    TimeTask& t = out.task;
    t.fixedPoint = true;
    t.time = ComposeFixedPointTime(f);
    // ours keeps accumulating over these calls, so it ends up true when any X-VORNIX- property was
    // scanned.
    t.started = XValue(event, kXStarted, &ours) != "FALSE";
    t.loop = XValue(event, kXLoop, &ours) == "TRUE";
    const char* summary = icalcomponent_get_summary(event);
    t.popup = summary ? summary : "";
    // The popup is cleared only when the summary still equals the composed time text; a summary
    // edited in another calendar is kept.
    if (XValue(event, kXNoText, &ours) == "TRUE" && t.popup == t.time)
        t.popup.clear();
    const char* description = icalcomponent_get_description(event);
    t.notes = description ? description : "";
    t.audio = XValue(event, kXAudio, &ours);
    t.open = XValue(event, kXOpen, &ours);
    t.visit = XValue(event, kXVisit, &ours);
    t.close = XValue(event, kXClose, &ours);
    out.ours = ours;
    // A non-empty close text must name a known close action.
    if (!t.close.empty() && CloseActionOfText(t.close) == CloseAction::None)
        return Fail(whyNot, "不认识的关闭动作");
    // The task table refuses wider texts: say so here, per item.
    const auto& defs = TaskFieldDefs();
    const std::pair<int, const std::string*> texts[] = {
        {kFieldTime, &t.time}, {kFieldPopup, &t.popup}, {kFieldAudio, &t.audio}, {kFieldOpen, &t.open},
        {kFieldVisit, &t.visit}, {kFieldClose, &t.close}, {kFieldNotes, &t.notes}};
    for (const auto& [field, value] : texts) {
        // Field numbers start at 1, so the definition sits at index field - 1.
        const FieldDef& def = defs[static_cast<std::size_t>(field - 1)];
        // Control characters are checked before CR LF is restored, because the restored CRs would
        // themselves be refused.
        if (const char* problem = TextProblem(*value))
            return Fail(whyNot, "“" + def.name + "”" + problem);
    }
    if (XValue(event, kXCrLf, &ours) == "TRUE") {
        t.popup = CrLfBreaks(t.popup);
        t.notes = CrLfBreaks(t.notes);
    }
    for (const auto& [field, value] : texts) {
        const FieldDef& def = defs[static_cast<std::size_t>(field - 1)];
        // The width is measured in GBK bytes after the restore, so each CR counts.
        if (GbkLength(*value) > static_cast<std::size_t>(def.maxBytes))
            return Fail(whyNot, "“" + def.name + "”太长");
    }
    return out;
}

}  // namespace vornix
