// The task import file: any bytes read without a crash in bounded time. What
// is accepted keeps every field within its width, passes the same checks as
// a task typed in, writes back out and reads in again as the same tasks, and
// its schedule texts parse into the state they stand for.
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "cli/IcsText.h"
#include "cli/TaskInput.h"
#include "cli/TaskJson.h"
#include "platform/TextCodec.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskRecord.h"

using namespace vornix;

namespace {

bool SameTask(const TimeTask& a, const TimeTask& b)
{
    return a.started == b.started && a.fixedPoint == b.fixedPoint && a.loop == b.loop && a.time == b.time &&
           a.popup == b.popup && a.audio == b.audio && a.open == b.open && a.visit == b.visit &&
           a.close == b.close && a.notes == b.notes;
}

void CheckWidths(const TimeTask& t)
{
    const std::pair<TaskField, const std::string*> texts[] = {
        {kFieldTime, &t.time},   {kFieldPopup, &t.popup}, {kFieldAudio, &t.audio}, {kFieldOpen, &t.open},
        {kFieldVisit, &t.visit}, {kFieldClose, &t.close}, {kFieldNotes, &t.notes}};
    for (const auto& [field, text] : texts) {
        const FieldDef& def = TaskFieldDefs()[static_cast<std::size_t>(field - 1)];
        FUZZ_CHECK(IsValidUtf8(*text));
        FUZZ_CHECK(GbkLength(*text) <= static_cast<std::size_t>(def.maxBytes));
        // Line breaks and tabs in a reminder or a note; no other control character anywhere.
        const bool multiLine = field == kFieldPopup || field == kFieldNotes;
        for (std::size_t i = 0; i < text->size();) {
            char32_t c = 0;
            i += DecodeUtf8(*text, i, c);
            const bool allowed = multiLine && (c == U'\n' || c == U'\r' || c == U'\t');
            FUZZ_CHECK(allowed || !(c < 0x20 || (c >= 0x7F && c <= 0x9F)));
        }
    }
}

// A calendar text line holds no line break of its own and stays UTF-8.
void CheckIcsText(const std::string& text)
{
    const std::string escaped = IcsEscapeText(text);
    FUZZ_CHECK(IsValidUtf8(escaped));
    FUZZ_CHECK(escaped.find_first_of("\r\n") == std::string::npos);
    const std::string line = IcsContentLine("DESCRIPTION:" + escaped);
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = line.find("\r\n", start);
        FUZZ_CHECK(end != std::string::npos);
        FUZZ_CHECK(end - start <= 75);
        start = end + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const ImportReading reading = ReadExportJson(fuzz::AsText(data, size));
    if (!reading.ok) {
        FUZZ_CHECK(reading.tasks.empty());
        FUZZ_CHECK(!reading.error.empty());
        FUZZ_CHECK(IsValidUtf8(reading.error));
        FUZZ_CHECK(fuzz::PlainLine(reading.error));
        return 0;
    }
    for (const TimeTask& t : reading.tasks) {
        CheckWidths(t);
        FUZZ_CHECK(!CheckTask(t));
        const TaskState state = ParseRecord(t);
        FUZZ_CHECK(IsFixedPoint(state.kind) == t.fixedPoint);
        FUZZ_CHECK(ComposeScheduleText(state) == t.time);
        CheckIcsText(t.popup);
        CheckIcsText(t.notes);
    }
    const ImportReading again = ReadExportJson(ExportToJson(reading.tasks));
    FUZZ_CHECK(again.ok);
    FUZZ_CHECK(again.tasks.size() == reading.tasks.size());
    for (std::size_t i = 0; i < again.tasks.size(); ++i)
        FUZZ_CHECK(SameTask(again.tasks[i], reading.tasks[i]));
    return 0;
}
