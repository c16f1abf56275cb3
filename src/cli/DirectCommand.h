#pragma once
// The two places a task command runs: in the copy that runs on the data
// folder, handed over by a later start, or, with none running, in the
// command's own process on the folder's database.
#include <filesystem>
#include <string>
#include <vector>

#include "cli/TaskCommandRunner.h"
#include "platform/HandOver.h"

namespace vornix {

// The running copy's answer: the command runs on its task book, so its list,
// records and scheduler change together.
HandOverReply AnswerTaskCommand(TaskBook& book, const HandOverRequest& request);

// No copy runs (the caller holds the folder's lock): opens the database the
// window would open, runs the command on a book over it, and closes it.
CommandOutcome RunTaskCommandHere(const std::vector<std::string>& arguments,
                                  const std::filesystem::path& workingDirectory);

}  // namespace vornix
