/*
 * Converts between the editor's control values and a task record, in both directions. EditorToTask
 * builds the schedule text through ComposeEditorSchedule and TimerTotalSeconds, and keeps each
 * action text only when its checkbox is on; a timer too long for 32 bits makes it give nothing.
 * LoadTaskIntoEditor splits the schedule back into space-separated pieces and sets only the
 * controls the record speaks for. The hint functions give the status-bar texts for refused tasks.
 */
#include "editor/EditorRecord.h"

#include <cmath>
#include <limits>
#include <vector>

#include "tasks/DateValue.h"
#include "tasks/DirectionMarks.h"
#include "tasks/TaskDatabase.h"
#include "tasks/NumberText.h"
#include "tasks/TaskRecord.h"

namespace vornix {

namespace {

// The first four space-separated pieces; missing ones are empty.
std::array<std::string, 4> SchedulePieces(const std::string& text)
{
    // Each slot takes the text up to the next space, the slot where no space remains takes the
    // rest, and later slots stay empty: "每天 08:00:00" gives {"每天", "08:00:00", "", ""}.
    std::array<std::string, 4> pieces;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::size_t end = text.find(' ', begin);
        pieces[i] = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return pieces;
}

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

std::string RemoveAll(std::string text, std::string_view part)
{
    // The search resumes at the erase point, so back-to-back copies all go: removing "ab" from
    // "abab" leaves "".
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos))
        text.erase(pos, part.size());
    return text;
}

std::string DayPart(const EditorValues& v)
{
    switch (v.day) {
    case FixedDay::EveryDay:
        return std::string(kEveryDayWord);
    case FixedDay::Once:
        return std::string(kOnceWord);
    case FixedDay::Weekdays:
        return WeekdayPart(v.weekdays.data());
    case FixedDay::GivenDate:
        break;
    }
    return DateText(DatePartOf(v.date));
}

}  // namespace

std::string DirectionMarkHint(TaskField field)
{
    // The field number is 1-based, so field - 1 indexes TaskFieldDefs; the field's name is set in
    // quotes before the problem text.
    return "“" + TaskFieldDefs()[static_cast<std::size_t>(field - 1)].name + "”" + kDirectionMarkProblem +
           "，任务没有保存！";
}

std::optional<std::string> NeverDueHint(const TimeTask& task)
{
    // Timer tasks never get this hint; a fixed-point task gets one only when NeverDueProblem
    // returns a problem text for its parsed record.
    if (!task.fixedPoint)
        return std::nullopt;
    const char* problem = NeverDueProblem(ParseRecord(task));
    if (!problem)
        return std::nullopt;
    return std::string(problem) + "，任务没有保存！";
}

std::optional<std::int32_t> TimerTotalSeconds(const EditorValues& v, bool timerEntryMode)
{
    double total;
    // Entry mode sums the boxes as seconds: hours "1", minutes "30", seconds "5" give 5 + 1800 +
    // 3600 = 5405. A unit index outside the table counts 1 second per unit.
    if (timerEntryMode) {
        total = ReadNumber(v.seconds) + ReadNumber(v.minutes) * 60 + ReadNumber(v.hours) * 3600;
    } else {
        const auto& units = TimerUnitTable();
        const double factor = v.unitIndex >= 0 && v.unitIndex < static_cast<int>(units.size())
                                  ? units[static_cast<std::size_t>(v.unitIndex)].seconds
                                  : 1.0;
        total = ReadNumber(v.amount) * factor;
    }
    // Fractions are cut toward zero (2.9 gives 2); the negated range test also refuses NaN, as
    // every comparison with it is false, and 2147483648 is one past the int32 maximum.
    const double whole = std::trunc(total);
    if (!(whole >= std::numeric_limits<std::int32_t>::min() &&
          whole <= std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(whole);
}

std::optional<std::string> ComposeEditorSchedule(const EditorValues& v, bool timerEntryMode)
{
    if (v.fixedPoint) {
        std::string text = DayPart(v) + " " + v.time;
        if (v.day == FixedDay::Weekdays && v.weekLimit)
            text += " " + WeekPart(v.weeks.data());
        return text;
    }
    if (v.timer == TimerKind::SystemTiming)
        return std::string(kSystemTimingWord) + " " + v.systemTime;
    const auto total = TimerTotalSeconds(v, timerEntryMode);
    if (!total)
        return std::nullopt;
    return ComposeTimerTime(v.timer == TimerKind::CountUp, *total);
}

std::optional<TimeTask> EditorToTask(const EditorValues& v, bool timerEntryMode)
{
    const auto schedule = ComposeEditorSchedule(v, timerEntryMode);
    if (!schedule)
        return std::nullopt;
    TimeTask t;
    t.started = v.startNow;
    t.fixedPoint = v.fixedPoint;
    t.loop = v.loop;
    t.time = *schedule;
    t.popup = v.popupOn ? v.popup : std::string();
    t.audio = v.audioOn ? v.audio : std::string();
    t.open = v.openOn ? v.open : std::string();
    t.visit = v.visitOn ? v.visit : std::string();
    // A close index outside the action list leaves the action text empty; the forced suffix is
    // appended to whatever text was chosen.
    if (v.closeOn) {
        const auto& list = CloseActionList();
        if (v.closeIndex >= 0 && v.closeIndex < static_cast<int>(list.size()))
            t.close = list[static_cast<std::size_t>(v.closeIndex)];
        if (v.forced)
            t.close += kForcedSuffix;
    }
    t.notes = v.notesOn ? v.notes : std::string();
    return t;
}

void LoadTaskIntoEditor(const TimeTask& task, bool timerEntryMode, EditorValues& v)
{
    v.startNow = task.started;
    v.fixedPoint = task.fixedPoint;
    v.loop = task.loop;
    const auto piece = SchedulePieces(task.time);

    if (v.fixedPoint) {
        // The first piece picks the day kind: exact matches for the every-day and once words, a
        // prefix match for weekday rules, and anything else is read as a date.
        if (piece[0] == kEveryDayWord) {
            v.day = FixedDay::EveryDay;
        } else if (piece[0] == kOnceWord) {
            v.day = FixedDay::Once;
        } else if (piece[0].compare(0, kWeekdayWord.size(), kWeekdayWord) == 0) {
            v.day = FixedDay::Weekdays;
            // A weekday box is checked when its character appears anywhere in the first piece;
            // without a third piece the week limit goes off and the week boxes keep their previous
            // state.
            for (std::size_t i = 0; i < 7; ++i)
                v.weekdays[i] = Contains(piece[0], kWeekdayChars[i]);
            v.weekLimit = !piece[2].empty();
            if (v.weekLimit)
                for (std::size_t i = 0; i < 5; ++i)
                    v.weeks[i] = Contains(piece[2], kWeekChars[i]);
        } else {
            v.day = FixedDay::GivenDate;
            v.date = ReadDateText(piece[0]);
        }
        v.time = piece[1];
    } else if (piece[0] != kSystemTimingWord) {
        // Any first word other than the count-up word means count-down. In entry mode the second
        // piece goes into the seconds box with hours and minutes cleared, else into the amount box
        // with the table's first unit.
        v.timer = piece[0] == kCountUpWord ? TimerKind::CountUp : TimerKind::CountDown;
        if (timerEntryMode) {
            v.seconds = piece[1];
            v.minutes.clear();
            v.hours.clear();
        } else {
            v.amount = piece[1];
            v.unitIndex = 0;
        }
    } else {
        v.timer = TimerKind::SystemTiming;
        v.systemTime = piece[1];
    }

    // Sets the text every time but only ever turns the checkbox on: an empty field leaves the box
    // as it was, unlike close and notes, which are set both ways.
    auto loadAction = [](const std::string& field, std::string& text, bool& on) {
        text = field;
        if (!field.empty())
            on = true;
    };
    loadAction(task.popup, v.popup, v.popupOn);
    loadAction(task.audio, v.audio, v.audioOn);
    loadAction(task.open, v.open, v.openOn);
    loadAction(task.visit, v.visit, v.visitOn);

    v.closeOn = !task.close.empty();
    if (v.closeOn) {
        // Any occurrence of the suffix sets forced; every copy is stripped before the close action
        // is looked up.
        v.forced = Contains(task.close, kForcedSuffix);
        v.closeIndex = CloseActionIndex(RemoveAll(task.close, kForcedSuffix));
    }
    v.notes = task.notes;
    v.notesOn = !task.notes.empty();
}

}  // namespace vornix
