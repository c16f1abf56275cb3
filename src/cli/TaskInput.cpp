/*
 * Checks and builds task records that arrive from outside the editor. CheckTask tests each of the
 * seven text fields in turn, first for bad UTF-8 or control characters and then for GBK width. It
 * then checks direction marks, that the time text is already in the form ReadScheduleText gives
 * back and agrees with the fixed-point flag, and that the close action is on the list, stopping at
 * the first problem. BuildTask turns --add options into a record and runs CheckTask on the result,
 * so command-line and import input share one set of rules, while OptionWord lets messages name
 * options the way the caller gave them.
 */
#include "cli/TaskInput.h"

#include "cli/ScheduleInput.h"
#include "cli/ShownInput.h"
#include "platform/TextCodec.h"
#include "tasks/DirectionMarks.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskRecord.h"

namespace vornix {

namespace {

// The definitions table is indexed by the field's number minus one.
std::string FieldName(TaskField field)
{
    return TaskFieldDefs()[static_cast<std::size_t>(field - 1)].name;
}

// Line breaks and tabs belong in a reminder or a note; nowhere else.
std::optional<std::string> TextProblem(std::string_view text, bool multiLine)
{
    if (!IsValidUtf8(text))
        return "不是有效的 UTF-8 文字";
    // Validity is checked first, so DecodeUtf8 only ever sees well-formed text; each step advances
    // i by the length of the character just read.
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        i += DecodeUtf8(text, i, c);
        // Only popup and notes pass multiLine: there line feed, carriage return and tab are let
        // through, while every other control character is refused in every field.
        const bool allowed = multiLine && (c == U'\n' || c == U'\r' || c == U'\t');
        if (IsControlCharacter(c) && !allowed)
            return "含有控制字符";
    }
    return std::nullopt;
}

std::optional<FieldProblem> WidthProblem(TaskField field, const std::string& text)
{
    const FieldDef& def = TaskFieldDefs()[static_cast<std::size_t>(field - 1)];
    // Width is counted in GBK bytes, where a common Chinese character takes 2, so six such
    // characters measure 12 against the field's maxBytes.
    const std::size_t length = GbkLength(text);
    if (length <= static_cast<std::size_t>(def.maxBytes))
        return std::nullopt;
    return FieldProblem{def.name, "太长：最多 " + std::to_string(def.maxBytes) + " 字节（汉字算 2 字节），这段有 " +
                                      std::to_string(length) + " 字节"};
}

bool CloseTextOk(std::string_view close)
{
    if (close.empty())
        return true;
    // One forced suffix is stripped before the name lookup, so a listed action passes with or
    // without it; an empty close means no action and always passes.
    if (close.ends_with(kForcedSuffix))
        close.remove_suffix(kForcedSuffix.size());
    return CloseActionIndex(close) >= 0;
}

// The --add option that fills a field.
std::string OptionOf(const std::string& field)
{
    // A field with no option in this table, such as a flag, falls back to naming --add.
    const std::pair<TaskField, const char*> options[] = {
        {kFieldTime, "--time"},   {kFieldPopup, "--popup"}, {kFieldAudio, "--audio"}, {kFieldOpen, "--open"},
        {kFieldVisit, "--visit"}, {kFieldClose, "--close"}, {kFieldNotes, "--notes"}};
    for (const auto& [f, option] : options)
        if (FieldName(f) == field)
            return option;
    return "--add";
}

}  // namespace

std::optional<FieldProblem> CheckTask(const TimeTask& task)
{
    const std::pair<TaskField, const std::string*> texts[] = {
        {kFieldTime, &task.time},   {kFieldPopup, &task.popup}, {kFieldAudio, &task.audio},
        {kFieldOpen, &task.open},   {kFieldVisit, &task.visit}, {kFieldClose, &task.close},
        {kFieldNotes, &task.notes},
    };
    for (const auto& [field, text] : texts) {
        const bool multiLine = field == kFieldPopup || field == kFieldNotes;
        if (auto problem = TextProblem(*text, multiLine))
            return FieldProblem{FieldName(field), *problem};
        if (auto problem = WidthProblem(field, *text))
            return problem;
    }
    // Direction marks are checked only after every text passed its own checks, so the field
    // reported is the first failure in this order.
    if (const auto field = FieldWithDirectionMark(task))
        return FieldProblem{FieldName(*field), kDirectionMarkProblem};
    const ScheduleReading schedule = ReadScheduleText(task.time);
    if (!schedule.ok)
        return FieldProblem{FieldName(kFieldTime), schedule.error};
    // The time text must already be in the form the reader produces; a different spelling is
    // refused with that form offered, not rewritten.
    if (schedule.text != task.time)
        return FieldProblem{FieldName(kFieldTime), "应写作“" + schedule.text + "”"};
    // The fixed-point flag must agree with what the time text implies, so a timer text stored as
    // fixed point is refused.
    if (schedule.fixedPoint != task.fixedPoint)
        return FieldProblem{FieldName(kFieldFixedPoint),
                            std::string("“") + task.time + "”是" + (schedule.fixedPoint ? "固定点" : "定时器") +
                                "任务，类型应为 " + (schedule.fixedPoint ? "true" : "false")};
    if (!CloseTextOk(task.close))
        return FieldProblem{FieldName(kFieldClose), "“" + task.close + "”不是可选的关闭动作"};
    return std::nullopt;
}

std::string OptionWord(std::string_view option, OptionWords words)
{
    // For bus keys, --add becomes the method name and any other option loses its leading dashes,
    // so --every-day becomes every-day.
    if (words == OptionWords::CommandLine)
        return std::string(option);
    if (option == "--add")
        return "Add";
    if (option.starts_with("--"))
        option.remove_prefix(2);
    return std::string(option);
}

BuiltTask BuildTask(const AddOptions& o, const std::filesystem::path& workingDirectory, OptionWords words)
{
    BuiltTask out;
    const auto word = [words](std::string_view option) { return OptionWord(option, words); };
    // Exactly one schedule option is required; giving none and giving several get different
    // messages.
    const int schedules = (o.time ? 1 : 0) + (o.in ? 1 : 0) + (o.everyDay ? 1 : 0);
    if (schedules != 1) {
        out.error = schedules == 0 ? word("--add") + " 需要 " + word("--time") + "、" + word("--in") + " 或 " +
                                         word("--every-day") + " 中的一个"
                                   : word("--time") + "、" + word("--in") + " 和 " + word("--every-day") + " 只能给一个";
        return out;
    }
    TimeTask t;
    if (o.time) {
        if (auto problem = TextProblem(*o.time, false)) {
            out.error = word("--time") + " " + *problem;
            return out;
        }
        const ScheduleReading r = ReadTimeOption(*o.time);
        if (!r.ok) {
            out.error = r.error;
            // The forms hint names the option it speaks of.
            const std::string said = "；--time 还可写";
            // The reader's hint spells the command-line option; its last occurrence is swapped for
            // the caller's word, so a bus caller sees its own key.
            if (const std::size_t at = out.error.rfind(said); at != std::string::npos)
                out.error.replace(at, said.size(), "；" + word("--time") + " 还可写");
            return out;
        }
        t.time = r.text;
        t.fixedPoint = r.fixedPoint;
    } else if (o.in) {
        std::int32_t seconds = 0;
        // ReadDurationText fills out.error itself on failure; the seconds it yields become a timer
        // text, never a fixed point.
        if (!ReadDurationText(*o.in, seconds, out.error))
            return out;
        t.time = ComposeTimerTime(false, seconds);
        t.fixedPoint = false;
    } else {
        int h = 0, m = 0, s = 0;
        if (!ReadClockText(*o.everyDay, h, m, s)) {
            out.error = word("--every-day") + " 的时刻“" + ShownInput(*o.everyDay) +
                        "”无效（时:分[:秒]，时 0-23，分、秒 0-59）";
            return out;
        }
        FixedPointSchedule schedule;
        schedule.hour = h;
        schedule.minute = m;
        schedule.second = s;
        t.time = ComposeFixedPointTime(schedule);
        t.fixedPoint = true;
    }
    t.started = !o.stopped;
    t.loop = o.loop;
    t.popup = o.popup.value_or("");
    // An empty --audio leaves the field empty and needs no working directory.
    if (o.audio && !o.audio->empty()) {
        std::filesystem::path audio(*o.audio);
        if (audio.is_relative()) {
            if (workingDirectory.empty() || !workingDirectory.is_absolute()) {
                out.error = "文件名“" + ShownInput(*o.audio) + "”是相对路径，但不知道从哪个文件夹算起";
                return out;
            }
            // A relative name is joined to the caller's absolute directory and normalised, so
            // ../a.wav from /home/u/x becomes /home/u/a.wav.
            audio = (workingDirectory / audio).lexically_normal();
        }
        t.audio = audio.string();
    }
    t.open = o.open.value_or("");
    t.visit = o.visit.value_or("");
    // --forced only qualifies a close action, so it is refused on its own before the close is
    // read.
    if (o.forced && !o.close) {
        out.error = word("--forced") + " 只能和 " + word("--close") + " 一起用";
        return out;
    }
    if (o.close) {
        const auto& list = CloseActionList();
        int index = -1;
        // A single digit from 1 to 6 picks by position, so 3 gives index 2; any other text must be
        // an action's name.
        if (o.close->size() == 1 && (*o.close)[0] >= '1' && (*o.close)[0] <= '6')
            index = (*o.close)[0] - '1';
        else
            index = CloseActionIndex(*o.close);
        if (index < 0) {
            out.error = word("--close") + " 应为 1 到 6（1 关机 2 重启 3 注销 4 休眠 5 冬眠 6 关灯）";
            return out;
        }
        t.close = list[static_cast<std::size_t>(index)];
        if (o.forced)
            t.close += kForcedSuffix;
    }
    t.notes = o.notes.value_or("");
    // The assembled record passes the same checks as an import, catching width and control
    // characters in the free texts; the message names both the option that filled the field and
    // the field.
    if (auto problem = CheckTask(t)) {
        out.error = word(OptionOf(problem->field)) + "（" + problem->field + "）" + problem->message;
        return out;
    }
    out.task = std::move(t);
    return out;
}

}  // namespace vornix
