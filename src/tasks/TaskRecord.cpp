/*
 * Converts between a task's stored schedule text and its TaskState, and supplies the close-action
 * texts and timer units used to show and read records. ParseRecord splits the text on spaces and
 * picks the kind from the first piece. ComposeScheduleText goes the other way through
 * ComposeFixedPointTime, ComposeSystemTimingTime or ComposeTimerTime. Close texts map to a
 * CloseAction by their list position plus one. DurationText picks the largest unit that the value
 * reaches.
 */
#include "tasks/TaskRecord.h"

#include <cstdio>
#include <vector>

#include "tasks/DateValue.h"
#include "tasks/NumberText.h"

namespace vornix {

// The order fixes each text's index and, through CloseActionOfIndex, its CloseAction.
// CloseActionIndex compares bytes exactly, so a stored text must equal one of these strings.
const std::array<std::string, 6>& CloseActionList()
{
    static const std::array<std::string, 6> list = {
        "关机(停止Windows的工作)",         "重启(重新启动Windows)",
        "注销(切换到用户选择界面)",        "休眠(让系统处于随时可恢复状态)",
        "冬眠(基本同“休眠”)", "关灯(关闭显示器以省电)",
    };
    return list;
}

int CloseActionIndex(std::string_view text)
{
    const auto& list = CloseActionList();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (text == list[i])
            return static_cast<int>(i);
    return -1;
}

CloseAction CloseActionOfIndex(int index)
{
    // Index i becomes the enumerator with value i + 1, and CloseActionIndexOf undoes this for the
    // values from PowerOff to MonitorOff.
    return index >= 0 && index < 6 ? static_cast<CloseAction>(index + 1) : CloseAction::None;
}

int CloseActionIndexOf(CloseAction action)
{
    return action >= CloseAction::PowerOff && action <= CloseAction::MonitorOff ? static_cast<int>(action) - 1 : -1;
}

CloseAction CloseActionOfText(std::string_view text)
{
    if (text.empty())
        return CloseAction::None;
    std::string bare(text);
    // One pass: pieces that meet after a removal do not form a new suffix.
    for (std::size_t at = bare.find(kForcedSuffix); at != std::string::npos; at = bare.find(kForcedSuffix, at))
        bare.erase(at, kForcedSuffix.size());
    // A text that is still not one of the six after the suffix is removed gives index -1 and
    // therefore None.
    return CloseActionOfIndex(CloseActionIndex(bare));
}

const std::array<TimerUnit, 8>& TimerUnitTable()
{
    static const std::array<TimerUnit, 8> table = [] {
        const char* names[8] = {"秒", "分", "时", "天", "周", "月", "季", "年"};
        // Each step is the size of a unit in the unit before it; 4.285714285714286 is 30 / 7, so a
        // month counts 30 days. The running product gives seconds of 60, 3600, 86400, 604800,
        // 2592000, 7776000 and 31104000.
        const double steps[8] = {1, 60, 60, 24, 7, 4.285714285714286, 3, 4};
        std::array<TimerUnit, 8> t;
        double factor = 1.0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            factor *= steps[i];
            t[i] = TimerUnit{names[i], steps[i], factor};
        }
        return t;
    }();
    return table;
}

std::string DurationText(double x)
{
    // Thresholds allow a tolerance of 1e-7, so a value a hair short of a boundary, such as
    // 59.99999999, still moves up to the next unit.
    auto below = [](double v, double limit) { return v - limit < -0.0000001; };
    const char* unit = " 秒";
    // For example, 5400 is not below 60 and becomes 90 分; that is not below 60 either and becomes
    // 1.5 时, which is below 24, giving "1.5 时". Negative values stay in seconds.
    if (!below(x, 60)) {
        x /= 60;
        unit = " 分";
        if (!below(x, 60)) {
            x /= 60;
            unit = " 时";
            if (!below(x, 24)) {
                x /= 24;
                unit = " 天";
                if (!below(x, 7)) {
                    x /= 7;
                    unit = " 周";
                    if (!below(x, 4.285714285714286)) {
                        x /= 4.285714285714286;
                        unit = " 月";
                        if (!below(x, 3)) {
                            x /= 3;
                            unit = " 季";
                            if (!below(x, 4)) {
                                x /= 4;
                                unit = " 年";
                            }
                        }
                    }
                }
            }
        }
    }
    // The value is rounded to eight decimals first, so 3630 gives "1.00833333 时". A result that
    // NumberText writes as "-0" is shown as "0".
    std::string text = NumberText(RoundHalfAway(x, 8));
    if (text == "-0")
        text = "0";
    return text + unit;
}

std::string ClockDigits(int hour, int minute, int second)
{
    char buf[48];
    // %02d only pads and never cuts, so 100 prints as "100". The 48-byte buffer fits three full
    // ints with their signs and the colons.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour, minute, second);
    return buf;
}

const char* WeekdayRulesProblem(const bool weekdays[7], bool weekLimit, const bool weeks[5])
{
    auto none = [](const bool* flags, int n) {
        for (int i = 0; i < n; ++i)
            if (flags[i])
                return false;
        return true;
    };
    // Weekdays are checked first, so when none is chosen the missing-week problem is not reported,
    // even with weekLimit set.
    if (none(weekdays, 7))
        return kNoWeekdayProblem;
    if (weekLimit && none(weeks, 5))
        return kNoWeekProblem;
    return nullptr;
}

const char* NeverDueProblem(const TaskState& s)
{
    return s.kind == ScheduleKind::Weekdays ? WeekdayRulesProblem(s.weekdays, s.weekLimit, s.weeks) : nullptr;
}

std::string WeekdayPart(const bool weekdays[7])
{
    std::string s(kWeekdayWord);
    for (std::size_t i = 0; i < 7; ++i)
        if (weekdays[i])
            s += kWeekdayChars[i];
    return s;
}

std::string WeekPart(const bool weeks[5])
{
    std::string s(kWeekLimitWord);
    for (std::size_t i = 0; i < 5; ++i)
        if (weeks[i])
            s += kWeekChars[i];
    return s;
}

std::string ComposeFixedPointTime(const FixedPointSchedule& s)
{
    std::string text;
    switch (s.day) {
    case FixedDay::EveryDay: text = kEveryDayWord; break;
    case FixedDay::Once: text = kOnceWord; break;
    case FixedDay::Weekdays: text = WeekdayPart(s.weekdays); break;
    // DatePartOf drops the date's time of day; the clock part comes from hour, minute and second
    // instead.
    case FixedDay::GivenDate: text = DateText(DatePartOf(s.date)); break;
    }
    text += ' ';
    text += ClockDigits(s.hour, s.minute, s.second);
    // The week part is written only for Weekdays with a limit; for other day kinds, weekLimit and
    // weeks are ignored.
    if (s.day == FixedDay::Weekdays && s.weekLimit) {
        text += ' ';
        text += WeekPart(s.weeks);
    }
    return text;
}

std::string ComposeSystemTimingTime(int hour, int minute, int second)
{
    return std::string(kSystemTimingWord) + ' ' + ClockDigits(hour, minute, second);
}

std::string ComposeTimerTime(bool countUp, std::int32_t totalSeconds)
{
    return std::string(countUp ? kCountUpWord : kCountDownWord) + ' ' +
           std::to_string(totalSeconds) + " (" + DurationText(static_cast<double>(totalSeconds)) +
           ")";
}

std::string ComposeScheduleText(const TaskState& st)
{
    switch (st.kind) {
    case ScheduleKind::SystemTiming:
        return ComposeSystemTimingTime(st.hour, st.minute, st.second);
    case ScheduleKind::CountUp:
    case ScheduleKind::CountDown:
        // totalSeconds is 64-bit, but the text carries a 32-bit count, so the value goes through
        // double into TruncateToInt32.
        return ComposeTimerTime(st.kind == ScheduleKind::CountUp,
                                TruncateToInt32(static_cast<double>(st.totalSeconds)));
    case ScheduleKind::EveryDay:
    case ScheduleKind::Once:
    case ScheduleKind::Weekdays:
    case ScheduleKind::GivenDate:
        // Only the three kinds above return from the switch; the four fixed-point kinds fall
        // through to build a FixedPointSchedule.
        break;
    }
    FixedPointSchedule s;
    s.day = st.kind == ScheduleKind::EveryDay ? FixedDay::EveryDay
            : st.kind == ScheduleKind::Once   ? FixedDay::Once
            : st.kind == ScheduleKind::Weekdays ? FixedDay::Weekdays
                                                : FixedDay::GivenDate;
    for (int i = 0; i < 7; ++i)
        s.weekdays[i] = st.weekdays[i];
    s.weekLimit = st.weekLimit;
    for (int i = 0; i < 5; ++i)
        s.weeks[i] = st.weeks[i];
    s.date = st.date;
    s.hour = st.hour;
    s.minute = st.minute;
    s.second = st.second;
    return ComposeFixedPointTime(s);
}

namespace {

// Splits at every occurrence of sep, keeping the first n pieces (missing ones empty).
template <std::size_t N>
std::array<std::string_view, N> SplitFirst(std::string_view text, char sep)
{
    std::array<std::string_view, N> pieces{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < N; ++i) {
        // Text after the Nth separator is dropped, and two separators in a row give an empty
        // piece. For example, "正计时 3630 (1.00833333 时)" splits into "正计时", "3630", "(1.00833333"
        // and "时)".
        const std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos) {
            pieces[i] = text.substr(start);
            break;
        }
        pieces[i] = text.substr(start, end - start);
        start = end + 1;
    }
    return pieces;
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

void ReadClock(std::string_view text, TaskState& st)
{
    const auto parts = SplitFirst<3>(text, ':');
    // A clock without seconds, such as "08:30", leaves parts[2] as an empty view before
    // ReadNumber.
    st.hour = TruncateToInt32(ReadNumber(parts[0]));
    st.minute = TruncateToInt32(ReadNumber(parts[1]));
    st.second = TruncateToInt32(ReadNumber(parts[2]));
}

}  // namespace

TaskState ParseRecord(const TimeTask& task)
{
    TaskState st;
    st.started = task.started;
    st.loop = task.loop;

    // Piece 0 holds the keyword or date, piece 1 the clock or the second count, and piece 2 the
    // optional week limit. Nothing here reads piece 3.
    const auto piece = SplitFirst<4>(task.time, ' ');
    // task.fixedPoint, not the text, decides between the fixed-point kinds and the rest. A
    // fixed-point record with an unknown first piece is therefore read as a given date.
    if (task.fixedPoint) {
        if (piece[0] == kEveryDayWord) {
            st.kind = ScheduleKind::EveryDay;
        } else if (piece[0] == kOnceWord) {
            st.kind = ScheduleKind::Once;
        } else if (piece[0].starts_with(kWeekdayWord)) {
            st.kind = ScheduleKind::Weekdays;
            // Only the characters after the keyword name days.
            const std::string_view days = piece[0].substr(kWeekdayWord.size());
            for (std::size_t i = 0; i < 7; ++i)
                st.weekdays[i] = Contains(days, kWeekdayChars[i]);
            // Any non-empty third piece turns the week limit on. Its characters are matched
            // without looking for the 周限 keyword, and that keyword contains none of the week
            // characters.
            if (!piece[2].empty()) {
                st.weekLimit = true;
                for (std::size_t i = 0; i < 5; ++i)
                    st.weeks[i] = Contains(piece[2], kWeekChars[i]);
            }
        } else {
            st.kind = ScheduleKind::GivenDate;
            st.date = ReadDateText(piece[0]);
        }
        ReadClock(piece[1], st);
    } else if (piece[0] == kSystemTimingWord) {
        st.kind = ScheduleKind::SystemTiming;
        ReadClock(piece[1], st);
    } else {
        // Any first piece other than 正计时 is read as a countdown, including an unknown keyword.
        st.kind = piece[0] == kCountUpWord ? ScheduleKind::CountUp : ScheduleKind::CountDown;
        // Only the second piece is read. The bracketed duration after it is display text and is
        // never parsed back.
        st.totalSeconds = TruncateToInt64(ReadNumber(piece[1]));
    }

    st.popup = task.popup;
    st.audio = task.audio;
    st.open = task.open;
    st.visit = task.visit;
    st.close = CloseActionOfText(task.close);
    // forced is set whenever the suffix appears anywhere in the close text, even when the action
    // is unknown and close stays None.
    st.forced = !task.close.empty() && Contains(task.close, kForcedSuffix);
    st.notes = task.notes;
    return st;
}

}  // namespace vornix
