/*
 * Works out when the tick fires a clock-time task, forward or backward through a range of local
 * seconds. Each candidate day's clock time is moved past any skipped stretch by SkippedLocalTimes,
 * then dropped when it lies outside the range, equals the last fired second, is held, or falls on
 * a day the rules block. CivilOfDay and FactsOfDay give the calendar facts those rules read;
 * NextDueSecond and LocalTimeOfSecond wrap the forward search in LocalTime terms.
 */
#include "scheduler/NextDue.h"

#include "scheduler/Schedule.h"
#include "tasks/DateValue.h"
#include "tasks/TaskRecord.h"

namespace vornix {

namespace {

// Days since 1899-12-30 to a civil date (proleptic Gregorian).
void CivilOfDay(std::int64_t day, int& year, int& month, int& dom)
{
    // Shift to days since 0000-03-01.
    std::int64_t z = day - 25569 + 719468;  // 25569: 1970-01-01
    // An era is 400 years, 146097 days; the shift floors negative z.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March, so mp 10 and 11 are January and February, which belong to the
    // next year.
    const std::int64_t mp = (5 * doy + 2) / 153;
    dom = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    // C++ division truncates toward zero; this floors instead: -1 / 86400 gives -1, not 0.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

SkippedLocalTimes::SkippedLocalTimes(const std::vector<ClockJump>& jumps)
{
    for (const ClockJump& j : jumps)
        ranges_.push_back({LocalSecondOf(j.lastBefore) + 1, LocalSecondOf(j.firstAfter)});
}

SkippedLocalTimes SkippedLocalTimes::Between(std::time_t from, std::time_t to)
{
    return SkippedLocalTimes(ForwardClockJumps(from, to));
}

bool SkippedLocalTimes::Contains(std::int64_t s) const
{
    for (const auto& [first, end] : ranges_)
        if (s >= first && s < end)
            return true;
    return false;
}

std::int64_t SkippedLocalTimes::FiringSecond(std::int64_t s) const
{
    for (const auto& [first, end] : ranges_)
        if (s >= first && s < end)
            return s + (end - first);
    return s;
}

DayFacts FactsOfDay(std::int64_t day)
{
    DayFacts f;
    f.day = day;
    // Day 0 was a Saturday.
    f.weekday = static_cast<int>(((day % 7) + 7 + 5) % 7) + 1;
    int y = 0, m = 0;
    CivilOfDay(day, y, m, f.dayOfMonth);
    // Clamped as TickMoment.today is, so a given date compares as in the tick.
    f.today = ClampDateValue(static_cast<double>(day));
    return f;
}

std::int64_t ClockSecondOfDay(const TaskState& s)
{
    // An hour of 24 or a minute of 60 can never match the clock, so -1.
    if (s.hour < 0 || s.hour > 23 || s.minute < 0 || s.minute > 59 || s.second < 0 || s.second > 59)
        return -1;
    return s.hour * 3600LL + s.minute * 60LL + s.second;
}

bool FiresAtClockTime(const TaskState& s)
{
    return s.started && IsClockTime(s.kind);
}

bool DueOnDay(const TaskState& s, const DayFacts& day)
{
    return !IsFixedPoint(s.kind) || !DayBlocked(s, day.weekday, day.dayOfMonth, day.today);
}

std::optional<std::int64_t> NextDueLocalSecond(const TaskState& s, std::int64_t from, std::int64_t until,
                                               const SkippedLocalTimes& skipped, int maxDays)
{
    const std::int64_t clock = ClockSecondOfDay(s);
    // Day rules that block every day need no walk through the days.
    if (!FiresAtClockTime(s) || clock < 0 || until < from || NeverDueProblem(s))
        return std::nullopt;
    const std::int64_t firstDay = FloorDiv(from, 86400);
    std::int64_t lastDay = FloorDiv(until, 86400);
    // The walk stops maxDays after the first day: from day 100 to day 2000 with 800 it stops at
    // day 900.
    if (lastDay - firstDay > maxDays)
        lastDay = firstDay + maxDays;
    auto tryDay = [&](std::int64_t d) -> std::optional<std::int64_t> {
        // Range, last fired second and holds are checked before the costlier day facts.
        const std::int64_t at = skipped.FiringSecond(d * 86400 + clock);
        if (at < from || at > until || at == s.lastFiredLocalSecond || HeldAt(s, at))
            return std::nullopt;
        if (!DueOnDay(s, FactsOfDay(d)))
            return std::nullopt;
        return at;
    };
    if (s.kind == ScheduleKind::GivenDate) {
        // Only one day can match: the given one.
        const double date = s.date;
        const bool inRange = date >= kMinDateValue && date <= kMaxDateValue;
        const double target = inRange ? date : ClampDateValue(date);
        // A date still outside the range after clamping, as NaN fails every comparison, matches
        // nothing.
        if (!(target >= kMinDateValue && target <= kMaxDateValue))
            return std::nullopt;
        const auto d = static_cast<std::int64_t>(target);
        // The day before the range is allowed: its time may have moved past a midnight jump into
        // it.
        if (d < firstDay - 1 || d > lastDay)
            return std::nullopt;
        return tryDay(d);
    }
    // From the day before: its time may be moved past a jump at midnight.
    for (std::int64_t d = firstDay - 1; d <= lastDay; ++d)
        if (auto at = tryDay(d))
            return at;
    return std::nullopt;
}

std::optional<std::int64_t> LastDueLocalSecond(const TaskState& s, std::int64_t from, std::int64_t until,
                                               const std::vector<DayFacts>& days,
                                               const SkippedLocalTimes& skipped)
{
    const std::int64_t clock = ClockSecondOfDay(s);
    if (!FiresAtClockTime(s) || clock < 0 || until < from)
        return std::nullopt;
    // Days are walked latest first; seconds above until are skipped, and one below from ends the
    // walk since earlier days give earlier seconds.
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        const std::int64_t at = skipped.FiringSecond(it->day * 86400 + clock);
        if (at > until || at == s.lastFiredLocalSecond)
            continue;
        if (at < from)
            break;
        if (HeldAt(s, at))
            continue;
        if (DueOnDay(s, *it))
            return at;
    }
    return std::nullopt;
}

std::optional<LocalTime> NextDueSecond(const TaskState& s, const LocalTime& from,
                                       const SkippedLocalTimes& skipped, int maxDays)
{
    const std::int64_t start = LocalSecondOf(from);
    // A given date may lie any distance ahead; only repeating rules are searched day by day.
    const bool givenDate = s.kind == ScheduleKind::GivenDate;
    const std::int64_t until = givenDate ? INT64_MAX / 2 : start + (maxDays + 1) * 86400LL;
    const auto at = NextDueLocalSecond(s, start, until, skipped, givenDate ? INT32_MAX : maxDays);
    if (!at)
        return std::nullopt;
    return LocalTimeOfSecond(*at);
}

LocalTime LocalTimeOfSecond(std::int64_t localSecond)
{
    // The remainder stays in [0, 86400) for negative seconds: -1 gives day -1 at 23:59:59.
    const std::int64_t day = FloorDiv(localSecond, 86400);
    const std::int64_t rest = localSecond - day * 86400;
    LocalTime t;
    CivilOfDay(day, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    t.weekday = FactsOfDay(day).weekday;
    return t;
}

}  // namespace vornix
