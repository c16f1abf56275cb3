#pragma once
// The task commands of the command line: what they are and how their
// arguments read. Running them is TaskCommandRunner's.
#include <optional>
#include <string>
#include <vector>

#include "cli/TaskInput.h"

namespace vornix {

enum class CommandKind { List, Add, Start, Stop, Remove, Export, Import, ExportIcs, Skip, Unskip, Pause, Resume, Sync };

struct TaskCommand {
    CommandKind kind = CommandKind::List;
    bool json = false;      // --list --json
    AddOptions add;         // --add
    std::vector<int> rows;  // --start / --stop / --remove / --skip / --unskip / --pause / --resume, 1-based
    double until = 0.0;     // --pause: the day (a date value, midnight) the tasks fire again from
    std::string file;       // --export / --import / --export-ics; "-" is standard output or input
};

struct ParsedCommand {
    std::optional<TaskCommand> command;
    std::string error;  // one line
};

// True when the arguments (the program name left out) name a task command,
// so the program runs it instead of starting its window.
bool IsTaskCommand(const std::vector<std::string>& arguments);

ParsedCommand ParseTaskCommand(const std::vector<std::string>& arguments);

// The task commands' part of --help, one example each, naming the command
// as the user called it.
std::string TaskCommandHelp(const std::string& command = "Vornix时间");

}  // namespace vornix
