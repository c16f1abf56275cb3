// The task commands' arguments: the input split at zero bytes is the
// argument list (program name left out). Parsing and building a task never
// touch a file or the database; a task built from arguments passes the same
// checks as one imported and reads back the same from an export; every
// schedule, clock and duration text accepted is in range and in the form the
// program writes, which reads back as itself.
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "cli/ScheduleInput.h"
#include "cli/TaskCommand.h"
#include "cli/TaskInput.h"
#include "cli/TaskJson.h"
#include "platform/TextCodec.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskRecord.h"

using namespace vornix;

namespace {

void CheckScheduleText(std::string_view text)
{
    const ScheduleReading r = ReadScheduleText(text);
    if (!r.ok) {
        FUZZ_CHECK(!r.error.empty() && fuzz::PlainLine(r.error) && IsValidUtf8(r.error));
        return;
    }
    const ScheduleReading again = ReadScheduleText(r.text);
    FUZZ_CHECK(again.ok);
    FUZZ_CHECK(again.text == r.text);
    FUZZ_CHECK(again.fixedPoint == r.fixedPoint);
    TimeTask t;
    t.time = r.text;
    t.fixedPoint = r.fixedPoint;
    const TaskState state = ParseRecord(t);
    FUZZ_CHECK(ComposeScheduleText(state) == r.text);
}

void CheckClockAndDuration(std::string_view text)
{
    int h = -1, m = -1, s = -1;
    if (ReadClockText(text, h, m, s))
        FUZZ_CHECK(h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59);
    std::int32_t seconds = -1;
    std::string error;
    if (ReadDurationText(text, seconds, error))
        FUZZ_CHECK(seconds >= 0 && error.empty());
    else
        FUZZ_CHECK(!error.empty() && fuzz::PlainLine(error) && IsValidUtf8(error));
}

void CheckBuiltTask(const TimeTask& t)
{
    FUZZ_CHECK(!CheckTask(t));
    const std::pair<TaskField, const std::string*> texts[] = {
        {kFieldTime, &t.time},   {kFieldPopup, &t.popup}, {kFieldAudio, &t.audio}, {kFieldOpen, &t.open},
        {kFieldVisit, &t.visit}, {kFieldClose, &t.close}, {kFieldNotes, &t.notes}};
    for (const auto& [field, text] : texts) {
        const FieldDef& def = TaskFieldDefs()[static_cast<std::size_t>(field - 1)];
        FUZZ_CHECK(GbkLength(*text) <= static_cast<std::size_t>(def.maxBytes));
    }
    const ImportReading back = ReadExportJson(ExportToJson({t}));
    FUZZ_CHECK(back.ok && back.tasks.size() == 1);
    const TimeTask& b = back.tasks[0];
    FUZZ_CHECK(b.started == t.started && b.fixedPoint == t.fixedPoint && b.loop == t.loop &&
               b.time == t.time && b.popup == t.popup && b.audio == t.audio && b.open == t.open &&
               b.visit == t.visit && b.close == t.close && b.notes == t.notes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    std::string_view in = fuzz::AsText(data, size);
    std::vector<std::string> args;
    while (!in.empty())
        args.emplace_back(fuzz::TakeUntil(in, '\0'));

    for (const std::string& a : args) {
        CheckScheduleText(a);
        CheckClockAndDuration(a);
    }

    const bool named = IsTaskCommand(args);
    const ParsedCommand parsed = ParseTaskCommand(args);
    if (!parsed.command) {
        FUZZ_CHECK(!parsed.error.empty() && fuzz::PlainLine(parsed.error) && IsValidUtf8(parsed.error));
        return 0;
    }
    FUZZ_CHECK(named);
    const TaskCommand& cmd = *parsed.command;
    for (int row : cmd.rows)
        FUZZ_CHECK(row >= 1);
    if (cmd.kind == CommandKind::Export || cmd.kind == CommandKind::Import || cmd.kind == CommandKind::ExportIcs)
        FUZZ_CHECK(!cmd.file.empty());
    if (cmd.kind != CommandKind::Add)
        return 0;
    const BuiltTask built = BuildTask(cmd.add, "/home/fuzz/工作");
    if (!built.task) {
        FUZZ_CHECK(!built.error.empty() && fuzz::PlainLine(built.error) && IsValidUtf8(built.error));
        return 0;
    }
    CheckBuiltTask(*built.task);
    return 0;
}
