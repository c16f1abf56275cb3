/*
 * Gives a task command handed over by a later start, or run in its own process, its place to run.
 * AnswerTaskCommand runs the request's arguments on the running copy's task book.
 * RunTaskCommandHere first parses the command line, then opens the database, loads a book from it
 * and runs the parsed command.
 */
#include "cli/DirectCommand.h"

#include "platform/AppPaths.h"
#include "tasks/TaskDatabaseStartup.h"
#include "tasks/TaskDatabasePassword.h"

namespace vornix {

HandOverReply AnswerTaskCommand(TaskBook& book, const HandOverRequest& request)
{
    CommandContext context;
    // Relative file names in the command resolve against the caller's folder, not this process's
    // folder.
    context.workingDirectory = request.workingDirectory;
    const CommandOutcome r = RunTaskCommandLine(book, request.arguments, context);
    // The outcome's exit code, stdout and stderr are copied into the reply in that order.
    return {r.exitCode, r.out, r.err};
}

bool ReadCommandInput(const TaskCommand&, int, std::optional<std::string>&, std::string&)
{
    return true;  // STAGE
}

CommandOutcome RunTaskCommandHere(const HandOverRequest& request)
{
    const auto& arguments = request.arguments;
    const std::filesystem::path workingDirectory = request.workingDirectory;
    // A bad command line never touches the database.
    const ParsedCommand parsed = ParseTaskCommand(arguments);
    // A parse error comes back with exit code 1 and its message ended by a newline.
    if (!parsed.command)
        return {kCommandFailed, {}, parsed.error + "\n"};

    TaskDatabase db;
    std::filesystem::path movedAside;
    if (!OpenTaskDatabase(db, TaskDatabasePath(), TaskDatabasePassword(SettingsFilePath()), &movedAside))
        return {kCommandFailed, {}, "任务数据库打不开：" + db.LastErrorText() + "\n"};
    TaskBook book(db);
    if (!book.Load())
        return {kCommandFailed, {}, "任务数据库读不出：" + db.LastErrorText() + "\n"};
    CommandContext context;
    context.workingDirectory = workingDirectory;
    CommandOutcome r = RunTaskCommand(book, *parsed.command, context);
    // The moved-aside note goes before the command's own errors, as in the other path.
    if (!movedAside.empty())
        r.err = "原来的任务数据库读不出，已移到 " + movedAside.string() + "\n" + r.err;
    return r;
}

}  // namespace vornix
