/*
 * Runs a task command in this process on the data folder's database, and reads the standard input
 * that an import needs. ReadCommandInput is meant to run before the command goes anywhere.
 * RunTaskCommandHere loads the database password from the settings and opens the database. It then
 * runs the sync command on the database directly, or loads a task book and runs the command on it.
 * A note about a database that was moved aside is placed before the command's own errors.
 */
#include "cli/CommandHere.h"

#include <unistd.h>

#include "cli/CommandFiles.h"
#include "cli/SyncCommand.h"
#include "cli/TaskJson.h"
#include "platform/AppPaths.h"
#include "tasks/TaskDatabaseStartup.h"
#include "tasks/TaskDatabasePassword.h"

namespace vornix {

bool ReadCommandInput(const TaskCommand& command, int fd, std::optional<std::string>& input, std::string& error)
{
    input.reset();
    // Only "--import -" reads standard input; every other command leaves input empty and succeeds.
    if (command.kind != CommandKind::Import || command.file != "-")
        return true;
    // A terminal is refused, because waiting for an end of input there could block forever.
    if (::isatty(fd)) {
        error = "--import - 要从管道或重定向读入 JSON，例如 --import - < tasks.json";
        return false;
    }
    std::string bytes;
    // The same limit as an import file applies, so an oversized input is refused here with an
    // error naming standard input.
    if (!ReadStream(fd, "标准输入", kMaxImportBytes, bytes, error))
        return false;
    input = std::move(bytes);
    return true;
}

CommandOutcome RunTaskCommandHere(const TaskCommand& command, const CommandContext& context)
{
    std::string settingsError;
    const auto password = TaskDatabasePassword(SettingsFilePath(), settingsError);
    // A settings failure stops the run before the database is touched.
    if (!password)
        return {kCommandFailed, {}, settingsError + "\n"};
    TaskDatabase db;
    std::filesystem::path movedAside;
    if (!OpenTaskDatabase(db, TaskDatabasePath(), *password, &movedAside))
        return {kCommandFailed, {}, "任务数据库打不开：" + db.LastErrorText() + "\n"};
    CommandOutcome r;
    if (command.kind == CommandKind::Sync) {
        // Sync works on the database and the settings file itself, so no task book is loaded for
        // it.
        r = RunSyncCommand(db, SettingsFilePath());
    } else {
        TaskBook book(db);
        if (!book.Load())
            return {kCommandFailed, {}, "任务数据库读不出：" + db.LastErrorText() + "\n"};
        r = RunTaskCommand(book, command, context);
    }
    // Prepended, so the note about the moved-aside database comes before the command's own errors.
    if (!movedAside.empty())
        r.err = "原来的任务数据库读不出，已移到 " + movedAside.string() + "\n" + r.err;
    return r;
}

}  // namespace vornix
