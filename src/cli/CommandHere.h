#pragma once
// A task command run in the command's own process, when no copy runs on the
// data folder, and the caller's input such a command reads wherever it runs.
#include <optional>
#include <string>

#include "cli/TaskCommandRunner.h"

namespace vornix {

// No copy runs (the caller holds the folder's lock): opens the database the
// window would open, runs the command on a book over it, and closes it.
CommandOutcome RunTaskCommandHere(const TaskCommand& command, const CommandContext& context);

// The caller's standard input (fd) for a command that reads it (--import -),
// read before the command goes anywhere; nothing for other commands. False
// (with error) on a terminal, where no one may ever type the end, and when
// it is more than an import may hold.
bool ReadCommandInput(const TaskCommand& command, int fd, std::optional<std::string>& input, std::string& error);

}  // namespace vornix
