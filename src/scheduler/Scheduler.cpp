#include "scheduler/Scheduler.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/Log.h"
#include "scheduler/NextDue.h"
#include "scheduler/Schedule.h"
#include "tasks/DateValue.h"

namespace vornix {

namespace {

constexpr std::size_t kFirstTextBytes = 60;

// Cuts a UTF-8 text to at most `bytes` bytes, never inside a character.
std::string CutUtf8(std::string text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    text += "…";
    return text;
}

std::string MomentText(const LocalTime& t)
{
    return DateText(DateValueOf(t.year, t.month, t.day)) + " " + ClockText(t.hour, t.minute, t.second);
}

std::int64_t FloorDay(std::int64_t localSecond)
{
    return localSecond >= 0 ? localSecond / 86400 : -((-localSecond + 86399) / 86400);
}

// A stretch of wall seconds in which the local clock keeps one offset.
struct Segment {
    std::int64_t firstWall = 0;
    std::int64_t lastWall = 0;
    std::int64_t offset = 0;  // local second = wall second + offset
    std::int64_t firstNewLocal = 0;
    std::vector<DayFacts> days;
};

// Splits [from, to] where the local clock's offset changes; each stretch
// lists the days it shows and the day before. In a stretch the clock shows a
// second time, a time counts only when the gap also held its first showing
// (its later showing is then how late it is); one shown first before the gap
// was the tick's to fire, or not the program's at all.
std::vector<Segment> SegmentsOf(const Clock& clock, std::int64_t from, std::int64_t to, SkippedLocalTimes& skipped)
{
    // A day back as well: a change just before the gap still moves or repeats times in it.
    const std::vector<ClockShifts::Change> changes = ClockShifts::ChangesBetween(clock, from - 86400, to);
    std::vector<Segment> out;
    std::int64_t start = from;
    std::int64_t offset = ClockShifts::OffsetAt(clock, from);
    std::int64_t firstNew = start + offset;
    for (const ClockShifts::Change& c : changes) {
        if (c.after > c.before)
            skipped.Add(c.wall + c.before, c.wall + c.after);
        if (c.wall <= from) {
            if (c.after < c.before && from - c.wall < c.before - c.after)
                firstNew = c.wall + c.before;
            continue;
        }
        out.push_back({start, c.wall - 1, offset, firstNew, {}});
        start = c.wall;
        offset = c.after;
        firstNew = c.after < c.before ? std::max(start + offset, from + c.before) : start + offset;
    }
    out.push_back({start, to, offset, firstNew, {}});
    for (Segment& s : out)
        for (std::int64_t d = FloorDay(s.firstWall + s.offset) - 1; d <= FloorDay(s.lastWall + s.offset); ++d)
            s.days.push_back(FactsOfDay(d));
    return out;
}

}  // namespace

std::string TaskFirstText(const TaskState& s)
{
    for (const std::string* text : {&s.popup, &s.notes, &s.audio, &s.open, &s.visit}) {
        const std::size_t begin = text->find_first_not_of(" \t\r\n");
        if (begin == std::string::npos)
            continue;
        const std::size_t end = text->find_first_of("\r\n", begin);
        return CutUtf8(text->substr(begin, end == std::string::npos ? std::string::npos : end - begin),
                       kFirstTextBytes);
    }
    return {};
}

std::string MissedText(const MissedReport& missed)
{
    if (missed.first.empty())
        return {};
    const MissedTask& first = missed.first.front();
    std::string text = "错过提醒：" + (first.text.empty() ? "第" + std::to_string(first.position) + "个任务" : first.text) +
                       "（应于 " + MomentText(first.due) + (first.switchedOff ? "，已停止）" : "）");
    if (missed.total > 1) {
        text += "，另有 " + std::to_string(missed.total - 1) + " 个";
        const std::size_t othersOff = missed.switchedOff - (first.switchedOff ? 1 : 0);
        if (othersOff > 0)
            text += "（其中 " + std::to_string(othersOff) + " 个已停止）";
    }
    return text;
}

int ParseCatchUpMinutes(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    int minutes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), minutes);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || minutes < 0)
        return kDefaultCatchUpMinutes;
    return std::min(minutes, kCatchUpMaxDays * 24 * 60);
}

std::string NextReminderLine(const std::optional<NextReminder>& next)
{
    if (!next)
        return {};
    std::string line = "下一个：" + MomentText(next->due);
    if (!next->text.empty())
        line += " " + next->text;
    return line;
}

Scheduler::Scheduler(TaskListPort& list, const Clock& clock) : list_(list), clock_(clock) {}

void Scheduler::SetCatchUpMinutes(int minutes)
{
    catchUpSeconds_ = std::clamp(minutes, 0, kCatchUpMaxDays * 24 * 60) * 60;
}

void Scheduler::Fire(int row, std::int64_t bootMs)
{
    fired_ = true;
    TaskState* state = &list_.State(row);
    state->elapsedSeconds = 0;
    // A repeating timer starts its next period now, however long the gap was.
    state->countBaseBootMs = bootMs;
    if (FiresOnlyOnce(*state)) {
        list_.SwitchOff(row);
        if (row >= list_.TaskCount())
            return;
        state = &list_.State(row);
    }
    if (batchLaunch_)
        batch_.push_back({row + 1, *state});
    else if (launch_)
        launch_(row + 1, *state);
}

LocalTime Scheduler::CatchUpNow()
{
    if (lastHandled_ && clock_.WallSeconds() == *lastHandled_) {
        fired_ = missed_ = false;
        return clock_.LocalNow();
    }
    return Tick();
}

LocalTime Scheduler::Tick()
{
    fired_ = false;
    missed_ = false;
    const std::int64_t wall = clock_.WallSeconds();
    const std::int64_t bootMs = clock_.BootMilliseconds();
    const int selected = list_.FirstSelectedRow();
    // A clock set back replays nothing; a late tick looks through the seconds
    // it did not see, the current one excluded (the ordinary tick covers it).
    if (lastHandled_ && wall > *lastHandled_ + 1)
        HandleGap(std::max(*lastHandled_ + 1, wall - 1 - kCatchUpMaxDays * std::int64_t{86400}), wall - 1, wall, bootMs,
                  selected);
    else
        caughtUp_.clear();
    lastHandled_ = wall;

    // The ordinary tick, one reading for every task.
    TickMoment moment = MomentOf(clock_.LocalNow(), bootMs);
    shifts_.Mark(moment, clock_, wall);
    for (int r = 0; r < list_.TaskCount(); ++r) {
        const bool wantText = r == selected;
        if (static_cast<std::size_t>(r) < caughtUp_.size() && caughtUp_[static_cast<std::size_t>(r)]) {
            // Fired just now for a second in the gap; this second only updates the text.
            TaskState copy = list_.State(r);
            EvaluateTask(copy, wantText, moment);
            if (wantText)
                list_.SetStatusPart(1, copy.statusText);
            continue;
        }
        TaskState& state = list_.State(r);
        if (EvaluateTask(state, wantText, moment)) {
            Fire(r, bootMs);
            if (r >= list_.TaskCount())
                break;
        }
        if (wantText)
            list_.SetStatusPart(1, list_.State(r).statusText);
    }
    caughtUp_.clear();
    if (!batch_.empty() && batchLaunch_)
        batchLaunch_(std::exchange(batch_, {}));
    return moment.now;
}

void Scheduler::HandleGap(std::int64_t from, std::int64_t to, std::int64_t now, std::int64_t bootMs, int)
{
    SkippedLocalTimes skipped;
    const std::vector<Segment> segments = SegmentsOf(clock_, from, to, skipped);
    MissedReport missed;
    caughtUp_.assign(static_cast<std::size_t>(std::max(0, list_.TaskCount())), 0);
    for (int r = 0; r < list_.TaskCount(); ++r) {
        const TaskState& s = list_.State(r);
        if (!FiresAtClockTime(s))
            continue;
        std::optional<std::int64_t> due;
        std::int64_t dueWall = 0;
        for (auto it = segments.rbegin(); it != segments.rend() && !due; ++it) {
            due = LastDueLocalSecond(s, std::max(it->firstWall + it->offset, it->firstNewLocal),
                                     it->lastWall + it->offset, it->days, skipped);
            if (due)
                dueWall = *due - it->offset;
        }
        if (!due)
            continue;
        const std::int64_t late = now - dueWall;
        const bool inWindow = late <= catchUpSeconds_ && (!ClosesSystem(s.close) || late <= kCloseSystemCatchUpSeconds);
        if (!inWindow) {
            // A task that fires once is done with, fired or missed: left on, it
            // would fire a day late. A given date cannot come round again.
            const bool switchOff = FiresOnlyOnce(s) && s.kind != ScheduleKind::GivenDate;
            // Named only as far as the log and the status bar show them.
            if (missed.first.size() < kMissedNamed)
                missed.first.push_back({r + 1, TaskFirstText(s), LocalTimeOfSecond(*due), switchOff});
            ++missed.total;
            if (switchOff) {
                ++missed.switchedOff;
                list_.SwitchOff(r);
                if (static_cast<std::size_t>(list_.TaskCount()) != caughtUp_.size())
                    caughtUp_.resize(static_cast<std::size_t>(std::max(0, list_.TaskCount())), 0);
            }
            continue;
        }
        list_.State(r).lastFiredLocalSecond = *due;
        if (static_cast<std::size_t>(r) < caughtUp_.size())
            caughtUp_[static_cast<std::size_t>(r)] = 1;
        Fire(r, bootMs);
        if (static_cast<std::size_t>(list_.TaskCount()) != caughtUp_.size())
            caughtUp_.resize(static_cast<std::size_t>(std::max(0, list_.TaskCount())), 0);
    }
    if (missed.total == 0)
        return;
    missed_ = true;
    for (const MissedTask& m : missed.first)
        LogWarning(LogArea::Scheduler, "missed task " + std::to_string(m.position) + " due at " + MomentText(m.due) +
                                           ", more than " + std::to_string(catchUpSeconds_ / 60) + " minutes ago" +
                                           (m.switchedOff ? "; switched off" : ""));
    if (missed.total > missed.first.size())
        LogWarning(LogArea::Scheduler,
                   "and " + std::to_string(missed.total - missed.first.size()) + " more missed tasks");
    if (missedSink_)
        missedSink_(missed);
}

std::optional<NextReminder> Scheduler::Next() const
{
    const std::time_t wall = static_cast<std::time_t>(clock_.WallSeconds());
    // In a repeated stretch the times shown a second time are past.
    const std::int64_t from = shifts_.FirstNewLocalSecond(clock_, wall);
    // From a day back: a jump just now still moves a time ahead.
    const SkippedLocalTimes skipped = SkippedLocalTimes::Between(wall - 86400, wall + 400 * 86400LL);
    std::optional<std::int64_t> best;
    int bestRow = -1;
    for (int r = 0; r < list_.TaskCount(); ++r) {
        const TaskState& s = list_.State(r);
        if (!FiresAtClockTime(s))
            continue;
        // Nothing later than the best so far can win.
        const bool givenDate = s.kind == ScheduleKind::GivenDate;
        const std::int64_t until = best ? *best - 1 : (givenDate ? INT64_MAX / 2 : from + 401 * 86400LL);
        const auto at = NextDueLocalSecond(s, from, until, skipped, givenDate ? INT32_MAX : 400);
        if (at && (!best || *at < *best)) {
            best = at;
            bestRow = r;
        }
    }
    if (!best)
        return std::nullopt;
    return NextReminder{bestRow + 1, TaskFirstText(list_.State(bestRow)), LocalTimeOfSecond(*best)};
}

}  // namespace vornix
