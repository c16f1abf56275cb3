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
    // How messages name the options the caller gave.
    OptionWords words = OptionWords::CommandLine;
    // The running program's sync for --sync: runs one and waits for it (off
    // the book's thread). Empty: no sync is set up there.
    std::function<CommandOutcome()> syncNow;
};

CommandOutcome RunTaskCommand(TaskBook& book, const TaskCommand& command, const CommandContext& context);

// A command that reads or writes a file, formats the whole list or adds an
// import, in steps: `work` touches no book and may run on any thread; `next`
// runs on the book's thread afterwards and gives the steps that follow, or the
// outcome. Each step on the book's thread is short (an import adds at most
// TaskBook::kAddingSlice rows per step), so a caller with an event loop runs
// one per turn and the tick runs in between. The tasks a listing or an export
// shows are those of the moment the steps were made.
struct CommandSteps {
    std::function<void()> work;  // empty: nothing to do off the book's thread
    std::function<CommandSteps(TaskBook&)> next;
    std::optional<CommandOutcome> outcome;  // set: the last step, nothing more to run

    static CommandSteps Done(CommandOutcome outcome);
};
// Nothing for a command that is quick on the book's thread (run it at once).
std::optional<CommandSteps> LongCommandSteps(const TaskBook& book, const TaskCommand& command,
                                             const CommandContext& context);
// Every step in turn on this thread (a caller without an event loop).
CommandOutcome RunCommandSteps(TaskBook& book, CommandSteps steps);

// Parses and runs; a bad command line is a failed command.
CommandOutcome RunTaskCommandLine(TaskBook& book, const std::vector<std::string>& arguments,
                                  const CommandContext& context);

}  // namespace vornix
