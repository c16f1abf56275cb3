#pragma once
// Tasks that come from outside the editor (the command line, an import file)
// pass the same checks the editor's input gets, and a few more the editor's
// controls make unnecessary: field widths in GBK bytes, a schedule text in
// the program's own form and of the kind 类型 says, a close action from the
// list, and texts that are valid UTF-8 without control characters.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tasks/TimeTask.h"

namespace vornix {

struct FieldProblem {
    std::string field;    // the record field's name, 时间 ... 备注
    std::string message;  // one line
};

// Nothing when the record may be stored as it is.
std::optional<FieldProblem> CheckTask(const TimeTask& task);

// What `--add` was given.
struct AddOptions {
    std::optional<std::string> time;      // --time TEXT
    std::optional<std::string> in;        // --in 90m
    std::optional<std::string> everyDay;  // --every-day 08:30
    std::optional<std::string> popup, audio, open, visit, close, notes;
    bool forced = false;
    bool loop = false;
    bool stopped = false;
};

// How a message names an option: "--time" on the command line, the key
// "time" (and the method "Add") for a caller on D-Bus.
enum class OptionWords { CommandLine, BusKeys };

struct BuiltTask {
    std::optional<TimeTask> task;
    std::string error;  // no task: one line
};

// The record the options stand for. A relative --audio file is taken from
// `workingDirectory`, the caller's, since the program may run elsewhere;
// without one (a caller on D-Bus) it is refused.
BuiltTask BuildTask(const AddOptions& options, const std::filesystem::path& workingDirectory,
                    OptionWords words = OptionWords::CommandLine);
// "--time" or "time": `option` is the command line's.
std::string OptionWord(std::string_view option, OptionWords words);

}  // namespace vornix
