#pragma once
// Opening the task database at start-up.
#include <filesystem>
#include <string_view>

#include "tasks/TaskDatabase.h"

namespace vornix {

// Opens the task database at start-up, creating it when there is none. A file
// whose content cannot be read as our database with the password (wrong
// password, damaged, not ours, other than ten fields) is moved aside to
// "<name>.<yyyyMMdd-HHmmss>.bak" beside it and a new empty database takes its
// place. Any other failure (the file is in use by another copy of the program,
// cannot be read or written, is no regular file, or the new file cannot be
// made) returns false and leaves the file as it is; LastErrorText() says why
// and never holds the password. movedAside, when given, receives the backup's
// path (empty if none was made).
bool OpenTaskDatabase(TaskDatabase& db, const std::filesystem::path& path,
                      std::string_view password, std::filesystem::path* movedAside = nullptr);

}  // namespace vornix
