#pragma once
// --sync: one sync of the open task database with the calendar the settings
// file names, printing what was sent and received. Exit 0 when it went
// through; 1 with the reason when nothing is set up, the password file is not
// private, or the server cannot be reached or refuses.
#include <filesystem>

#include "cli/CommandOutcome.h"
#include "sync/SyncSettings.h"
#include "tasks/TaskDatabase.h"

namespace vornix {

CommandOutcome RunSyncCommand(TaskDatabase& db, const std::filesystem::path& settingsFile);

}  // namespace vornix
