#pragma once
// Runs one task command on the task book: the running copy on its own book
// (so the window's list follows at once), or a command-line start on a book
// over the database it opened itself. Output and exit code come back as text,
// to be printed here or handed back to the caller.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/CalendarFeed.h"
#include "cli/CommandOutcome.h"
#include "cli/TaskCommand.h"
#include "tasks/TaskBook.h"

namespace vornix {

struct CommandContext {
    std::filesystem::path workingDirectory;  // the caller's, for relative file names
    std::function<CalendarContext()> calendar = CurrentCalendarContext;
    // What the caller read from its standard input, for --import -.
    std::optional<std::string> standardInput;
};

CommandOutcome RunTaskCommand(TaskBook& book, const TaskCommand& command, const CommandContext& context);

// A command that reads or writes a file, or formats the whole list, in two
// steps: `work` touches no book and may run on any thread; `finish` runs on
// the book's thread afterwards and gives the outcome. The tasks a listing or
// an export shows are those of the moment the steps were made.
struct CommandSteps {
    std::function<void()> work;
    std::function<CommandOutcome(TaskBook&)> finish;
};
// Nothing for a command that is quick on the book's thread (run it at once).
std::optional<CommandSteps> LongCommandSteps(const TaskBook& book, const TaskCommand& command,
                                             const CommandContext& context);

// Parses and runs; a bad command line is a failed command.
CommandOutcome RunTaskCommandLine(TaskBook& book, const std::vector<std::string>& arguments,
                                  const CommandContext& context);

}  // namespace vornix
