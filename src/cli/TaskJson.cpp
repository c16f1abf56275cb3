/*
 * Turns task lists into indented JSON text and reads a task export file back. All three writers
 * build each task with TaskObject: one gives a bare list, one adds each task's next-due text, and
 * the export wraps the list with format and version and adds skip and pause holds from the task
 * states. ReadExportJson caps the size and runs DepthCheck over the text before the real parse. It
 * then checks format, version and the tasks array, and reads each task through ReadTask and
 * CheckTask before turning its hold texts back into local seconds. Any failure returns an error
 * alone with no tasks.
 */
#include "cli/TaskJson.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "cli/ShownInput.h"
#include "cli/TaskInput.h"
#include "tasks/DateValue.h"
#include "tasks/TaskDatabase.h"

namespace vornix {

namespace {

using Json = nlohmann::ordered_json;

// The deepest a valid file goes: file object, task array, task object, value.
constexpr int kMaxDepth = 3;

// Walks the text once without building anything and stops at the first
// object or list deeper than the limit. The parser's callback mode does the
// same but rescans the parent list after every element it closes, which made
// a long list take quadratic time.
class DepthCheck final : public Json::json_sax_t {
public:
    // Set only when a container would pass kMaxDepth; a syntax fault ends the walk without setting
    // it.
    bool tooDeep = false;

    // Only containers count towards depth; scalars and keys are accepted as they come.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return Open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(); }
    bool end_array() override { return Close(); }
    // A syntax fault is left to the real parse, which words it the same way.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        // Returning false stops the walk at the fault, leaving tooDeep as it was.
        return false;
    }

private:
    bool Open()
    {
        // depth_ counts containers already open: the file object makes 1, the task array 2, a task
        // object 3, and any list or object inside a task would be a fourth and is refused.
        if (depth_ >= kMaxDepth) {
            tooDeep = true;
            return false;
        }
        ++depth_;
        return true;
    }
    bool Close()
    {
        --depth_;
        return true;
    }
    int depth_ = 0;
};

const std::string& Name(TaskField field)
{
    return TaskFieldDefs()[static_cast<std::size_t>(field - 1)].name;
}

Json TaskObject(const TimeTask& t)
{
    // Keys come from the field definitions, and with ordered_json they appear in the order written
    // here.
    Json o = Json::object();
    o[Name(kFieldStarted)] = t.started;
    o[Name(kFieldFixedPoint)] = t.fixedPoint;
    o[Name(kFieldLoop)] = t.loop;
    o[Name(kFieldTime)] = t.time;
    o[Name(kFieldPopup)] = t.popup;
    o[Name(kFieldAudio)] = t.audio;
    o[Name(kFieldOpen)] = t.open;
    o[Name(kFieldVisit)] = t.visit;
    o[Name(kFieldClose)] = t.close;
    o[Name(kFieldNotes)] = t.notes;
    return o;
}

std::string SecondText(std::int64_t localSecond, bool withTime)
{
    // Floor division by a day, so a negative second lands on the previous day: -1 gives day -1 and
    // rest 86399, shown as 23:59:59, while 90061 gives day 1 and 01:01:01.
    const std::int64_t day = localSecond >= 0 ? localSecond / 86400 : -((-localSecond + 86399) / 86400);
    const std::int64_t rest = localSecond - day * 86400;
    // The whole-day count is passed to LocalTimeOf as a date value; the time of day comes from
    // rest alone.
    const LocalTime t = LocalTimeOf(static_cast<double>(day));
    char buf[96];
    if (withTime)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                      static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
    return buf;
}

// A hold's text back to a local second; nothing for any other text.
std::optional<std::int64_t> ReadHoldText(const std::string& text, bool withTime)
{
    // A space tells the two forms apart: a skip hold must carry a time, a pause hold must not, and
    // the wrong form gives nothing.
    const bool hasTime = text.find(' ') != std::string::npos;
    if (hasTime != withTime)
        return std::nullopt;
    const double value = ReadDateText(text);
    // kNoDateValue, a value outside the allowed range, and NaN (which fails both comparisons) all
    // give nothing.
    if (value == kNoDateValue || !(value >= kMinDateValue && value <= kMaxDateValue))
        return std::nullopt;
    // The date value counts days, so 1.5 becomes 129600 seconds; rounding absorbs the fraction
    // lost in the double.
    return static_cast<std::int64_t>(std::llround(value * 86400.0));
}

// Indented by two spaces with non-ASCII characters written as they are, and ended with a newline.
std::string Dump(const Json& j)
{
    // A stored text that is not UTF-8 is written with U+FFFD, never thrown over.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

ImportReading Fail(std::string error)
{
    // The reading carries only the error; ok stays at its default and no tasks are kept.
    ImportReading r;
    r.error = std::move(error);
    return r;
}

std::string TaskPlace(std::size_t index)
{
    // Places are counted from 1 for the reader, so index 0 is the first task.
    return "第 " + std::to_string(index + 1) + " 个任务";
}

// Fills one task from its object; the error names the field.
bool ReadTask(const Json& o, TimeTask& t, std::string& field, std::string& error)
{
    if (!o.is_object()) {
        error = "不是一个对象";
        return false;
    }
    // Every key is checked before any value is read, so an unknown key is reported even when a
    // required field is also missing.
    for (const auto& [key, value] : o.items()) {
        const auto& defs = TaskFieldDefs();
        bool known = false;
        for (const auto& d : defs)
            known = known || d.name == key;
        // A listing read back: its next-due text is derived, not a field.
        if (key == kNextDueKey && value.is_string())
            continue;
        // Hold keys pass here and are parsed later by ReadExportJson; unless its value is a
        // string, the next-due key is judged like any other key.
        if (key == kSkippedKey || key == kPausedKey)
            continue;
        if (!known) {
            // field takes the key as shown, since it is no known field name.
            field = ShownInput(key);
            error = "不是任务的字段（字段为 启动 类型 循环 时间 提示 音频 打开 访问 关闭 备注）";
            return false;
        }
    }
    const std::pair<TaskField, bool*> logicals[] = {
        {kFieldStarted, &t.started}, {kFieldFixedPoint, &t.fixedPoint}, {kFieldLoop, &t.loop}};
    for (const auto& [f, target] : logicals) {
        // field is set before each lookup so that a failure's message names the field being read.
        field = Name(f);
        const auto it = o.find(field);
        if (it == o.end()) {
            error = "缺少这个字段";
            return false;
        }
        if (!it->is_boolean()) {
            error = "应为 true 或 false";
            return false;
        }
        *target = it->get<bool>();
    }
    // Every text field must be present and a string, even when empty.
    const std::pair<TaskField, std::string*> texts[] = {
        {kFieldTime, &t.time},   {kFieldPopup, &t.popup}, {kFieldAudio, &t.audio}, {kFieldOpen, &t.open},
        {kFieldVisit, &t.visit}, {kFieldClose, &t.close}, {kFieldNotes, &t.notes}};
    for (const auto& [f, target] : texts) {
        field = Name(f);
        const auto it = o.find(field);
        if (it == o.end()) {
            error = "缺少这个字段";
            return false;
        }
        if (!it->is_string()) {
            error = "应为文字";
            return false;
        }
        *target = it->get<std::string>();
    }
    return true;
}

}  // namespace

std::string TasksToJson(const std::vector<TimeTask>& tasks)
{
    Json list = Json::array();
    for (const TimeTask& t : tasks)
        list.push_back(TaskObject(t));
    return Dump(list);
}

std::string TasksToJson(const std::vector<TimeTask>& tasks, const std::vector<std::string>& nextDue)
{
    Json list = Json::array();
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        Json o = TaskObject(tasks[i]);
        // A task with no matching next-due entry gets an empty text rather than failing.
        o[std::string(kNextDueKey)] = i < nextDue.size() ? nextDue[i] : std::string();
        list.push_back(std::move(o));
    }
    return Dump(list);
}

std::string ExportToJson(const std::vector<TimeTask>& tasks, const TaskStateList* states)
{
    Json file = Json::object();
    file["format"] = kExportFormat;
    file["version"] = kExportVersion;
    Json list = Json::array();
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        Json o = TaskObject(tasks[i]);
        // states may be null or shorter than tasks; tasks without a state are written without
        // holds.
        if (states && i < states->size()) {
            const TaskState& s = (*states)[i];
            // INT64_MIN marks no hold; a skip is written with date and time and a pause with the
            // date alone, the forms ReadHoldText expects back.
            if (s.skippedThroughLocalSecond != INT64_MIN)
                o[std::string(kSkippedKey)] = SecondText(s.skippedThroughLocalSecond, true);
            if (s.pausedUntilLocalSecond != INT64_MIN)
                o[std::string(kPausedKey)] = SecondText(s.pausedUntilLocalSecond, false);
        }
        list.push_back(std::move(o));
    }
    file["tasks"] = std::move(list);
    return Dump(file);
}

ImportReading ReadExportJson(std::string_view text)
{
    // The cap applies before any parsing; shifting the byte count right by 20 shows it in MiB.
    if (text.size() > kMaxImportBytes)
        return Fail("导入文件太大（最多 " + std::to_string(kMaxImportBytes >> 20) + " MiB）");
    // Depth first, so a too-deep part before a syntax fault is named as such.
    DepthCheck depth;
    Json::sax_parse(text, &depth);
    // Only tooDeep is used from the walk; a syntax fault merely ends it, and the full parse below
    // reports it.
    if (depth.tooDeep)
        return Fail("导入文件的结构不对：嵌套太深");
    Json file;
    try {
        file = Json::parse(text);
    } catch (const Json::parse_error& e) {
        return Fail("导入文件不是有效的 JSON（第 " + std::to_string(e.byte) + " 字节附近）");
    } catch (const Json::exception&) {
        // A number past a double's range is thrown as out_of_range, not a parse error.
        return Fail("导入文件不是有效的 JSON（有超出范围的数）");
    }
    // A missing format reads as null and so fails the same comparison as a wrong one.
    if (!file.is_object() || file.value("format", Json()) != Json(kExportFormat))
        return Fail("导入文件不是 Vornix时间 的任务导出文件（缺少 \"format\": \"" + std::string(kExportFormat) + "\"）");
    const auto version = file.find("version");
    // The version must be an integer equal to kExportVersion; a float with the same value is
    // refused.
    if (version == file.end() || !version->is_number_integer() || *version != kExportVersion)
        return Fail("导入文件的版本不受支持（应为 " + std::to_string(kExportVersion) + "）");
    const auto tasks = file.find("tasks");
    if (tasks == file.end() || !tasks->is_array())
        return Fail("导入文件缺少任务数组 \"tasks\"");

    ImportReading r;
    r.tasks.reserve(tasks->size());
    for (std::size_t i = 0; i < tasks->size(); ++i) {
        TimeTask t;
        std::string field, error;
        // field stays empty when the entry is not an object, so the message then names only the
        // task.
        if (!ReadTask((*tasks)[i], t, field, error))
            return Fail(TaskPlace(i) + (field.empty() ? "" : "的“" + field + "”") + "：" + error);
        // Each task is read and checked before its holds, and the first failing task ends the
        // whole import.
        if (auto problem = CheckTask(t))
            return Fail(TaskPlace(i) + "的“" + problem->field + "”：" + problem->message);
        HoldRow hold;
        // Hold rows name their task by a 1-based record number matching its position in the file.
        hold.record = static_cast<int>(i) + 1;
        hold.time = t.time;
        const Json& o = (*tasks)[i];
        // The skip key is handled first, then the pause key; a missing key is fine, but a present
        // one must be text in its own form.
        for (const bool skip : {true, false}) {
            const std::string key(skip ? kSkippedKey : kPausedKey);
            const auto it = o.find(key);
            if (it == o.end())
                continue;
            const auto at = it->is_string() ? ReadHoldText(it->get<std::string>(), skip) : std::nullopt;
            if (!at)
                return Fail(TaskPlace(i) + "的“" + key + "”：" +
                            (skip ? "应为日期和时刻，例：2027-01-05 08:30:00" : "应为日期，例：2027-01-05"));
            (skip ? hold.skippedThrough : hold.pausedUntil) = *at;
        }
        // Only tasks with at least one hold add a row.
        if (!hold.Empty())
            r.holds.push_back(std::move(hold));
        r.tasks.push_back(std::move(t));
    }
    // ok is set only after every task and hold has been read.
    r.ok = true;
    return r;
}

}  // namespace vornix
