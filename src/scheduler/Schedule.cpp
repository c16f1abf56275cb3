#include "scheduler/Schedule.h"

#include "scheduler/NextDue.h"
#include "tasks/TaskRecord.h"

namespace vornix {

namespace {

const char* const kWeekdayWords[7] = {"一", "二", "三", "四", "五", "六", "日"};
const char* const kBandWords[5] = {"一", "二", "三", "四", "余"};

void AppendTwoDigits(std::string& out, int n)
{
    if (n >= 0 && n < 10)
        out += '0';
    out += std::to_string(n);
}

// Week band of a day of the month: 0 for days 1-7 ... 4 for the tail, 29-31.
int BandOf(int day)
{
    const int band = (day - 1) / 7;
    return band < 0 ? 0 : (band > 4 ? 4 : band);
}

}  // namespace

namespace schedule_detail {

void SetNotStartedText(TaskState& s)
{
    s.statusText = "该任务未启动";
}

void SetFixedPointText(TaskState& s, const LocalTime& now)
{
    std::string text;
    if (s.kind == ScheduleKind::Weekdays) {
        if (s.weekLimit) {
            text += "本月第";
            text += kBandWords[BandOf(now.day)];
            text += "周 ";
        }
        text += WeekdayText(now.weekday);
    } else if (s.kind == ScheduleKind::GivenDate) {
        text += DateText(DateValueOf(now.year, now.month, now.day));
    }
    text += ' ';
    text += ClockText(now.hour, now.minute, now.second);
    s.statusText = std::move(text);
}

void SetSystemTimingText(TaskState& s, const LocalTime& now)
{
    s.statusText = ClockText(now.hour, now.minute, now.second);
}

void SetCountingText(TaskState& s)
{
    // In doubles: a record may hold any 64-bit count, and the difference of two
    // need not fit in one.
    const double shown = s.kind == ScheduleKind::CountUp ? static_cast<double>(s.elapsedSeconds)
                                   : static_cast<double>(s.totalSeconds) -
                                         static_cast<double>(s.elapsedSeconds);
    s.statusText = DurationText(shown);
}

// The clock shows the task's time: due unless it already fired at this very
// local second (a repeated hour, or a clock set back) or is held back.
bool ClockTimeDue(TaskState& s, const LocalTime& now)
{
    const std::int64_t stamp = LocalSecondOf(now);
    if (stamp == s.lastFiredLocalSecond || HeldAt(s, stamp))
        return false;
    s.lastFiredLocalSecond = stamp;
    return true;
}

bool MovedDue(TaskState& s, const TickMoment& moment)
{
    const std::int64_t clock = ClockSecondOfDay(s);
    const std::int64_t day = (moment.movedFrom >= 0 ? moment.movedFrom : moment.movedFrom - 86399) / 86400;
    if (clock < 0 || moment.movedFrom - day * 86400 != clock || !DueOnDay(s, FactsOfDay(day)))
        return false;
    return ClockTimeDue(s, moment.now);
}

}  // namespace schedule_detail

std::string ClockText(int hour, int minute, int second)
{
    std::string out;
    out.reserve(8);
    AppendTwoDigits(out, hour);
    out += ':';
    AppendTwoDigits(out, minute);
    out += ':';
    AppendTwoDigits(out, second);
    return out;
}

std::string WeekdayText(int weekday)
{
    std::string out = "星期";
    if (weekday >= 1 && weekday <= 7)
        out += kWeekdayWords[weekday - 1];
    return out;
}

std::string WeekdayText(double dateValue)
{
    return WeekdayText(LocalTimeOf(dateValue).weekday);
}

std::int64_t LocalSecondOf(const LocalTime& t)
{
    // Whole days from the calendar date (exact in a double), then the time.
    const auto days = static_cast<std::int64_t>(DateValueOf(t.year, t.month, t.day));
    return days * 86400 + t.hour * 3600LL + t.minute * 60LL + t.second;
}

TickMoment MomentOf(const LocalTime& now)
{
    TickMoment m;
    m.now = now;
    m.today = ClampDateValue(DateValueOf(now.year, now.month, now.day));
    return m;
}

TickMoment MomentOf(const LocalTime& now, std::int64_t bootMs)
{
    TickMoment m = MomentOf(now);
    m.bootMs = bootMs;
    return m;
}

bool EvaluateTask(TaskState& state, bool wantText, const LocalTime& now)
{
    return EvaluateTask(state, wantText, MomentOf(now));
}

bool EvaluateTask(TaskState& state, bool wantText, const Clock& clock)
{
    return EvaluateTask(state, wantText, clock.LocalNow());
}

bool FiresOnlyOnce(const TaskState& s)
{
    switch (s.kind) {
    case ScheduleKind::Once:
    case ScheduleKind::GivenDate:
        return true;
    case ScheduleKind::EveryDay:
    case ScheduleKind::Weekdays:
        return false;
    case ScheduleKind::SystemTiming:
    case ScheduleKind::CountUp:
    case ScheduleKind::CountDown:
        break;
    }
    return !s.loop;
}

}  // namespace vornix
