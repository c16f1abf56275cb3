#pragma once
// The two places a task command runs: in the copy that runs on the data
// folder, handed over by a later start, or, with none running, in the
// command's own process on the folder's database.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/TaskCommandRunner.h"
#include "instance/HandOver.h"

namespace vornix {

// The running copy's answer: the command runs on its task book, so its list,
// records and scheduler change together.
HandOverReply AnswerTaskCommand(TaskBook& book, const HandOverRequest& request);

// No copy runs (the caller holds the folder's lock): opens the database the
// window would open, runs the command on a book over it, and closes it.
CommandOutcome RunTaskCommandHere(const HandOverRequest& request);

// The caller's standard input (fd) for a command that reads it (--import -),
// read before the command goes anywhere; nothing for other commands. False
// (with error) on a terminal, where no one may ever type the end, and when
// it is more than an import may hold.
bool ReadCommandInput(const TaskCommand& command, int fd, std::optional<std::string>& input, std::string& error);

}  // namespace vornix
