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
#include "cli/TaskCommand.h"
#include "tasks/TaskBook.h"

namespace vornix {

struct CommandOutcome {
    int exitCode = 0;
    std::string out;
    std::string err;
};

inline constexpr int kCommandFailed = 1;

struct CommandContext {
    std::filesystem::path workingDirectory;  // the caller's, for relative file names
    std::function<CalendarContext()> calendar = CurrentCalendarContext;
    // What the caller read from its standard input, for --import -.
    std::optional<std::string> standardInput;
};

CommandOutcome RunTaskCommand(TaskBook& book, const TaskCommand& command, const CommandContext& context);

// Parses and runs; a bad command line is a failed command.
CommandOutcome RunTaskCommandLine(TaskBook& book, const std::vector<std::string>& arguments,
                                  const CommandContext& context);

}  // namespace vornix
