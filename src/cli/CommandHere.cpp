#include "cli/CommandHere.h"

#include <unistd.h>

#include "cli/CommandFiles.h"
#include "cli/TaskJson.h"
#include "platform/AppPaths.h"
#include "tasks/TaskDatabaseStartup.h"
#include "tasks/TaskDatabasePassword.h"

namespace vornix {

// Whatever an import may hold, the running copy takes in a request.
static_assert(kMaxImportBytes <= kHandOverMaxInput);

HandOverReply AnswerTaskCommand(TaskBook& book, const HandOverRequest& request)
{
    CommandContext context;
    context.workingDirectory = request.workingDirectory;
    context.standardInput = request.input;
    const CommandOutcome r = RunTaskCommandLine(book, request.arguments, context);
    return {r.exitCode, r.out, r.err};
}

bool ReadCommandInput(const TaskCommand& command, int fd, std::optional<std::string>& input, std::string& error)
{
    input.reset();
    if (command.kind != CommandKind::Import || command.file != "-")
        return true;
    if (::isatty(fd)) {
        error = "--import - 要从管道或重定向读入 JSON，例如 --import - < tasks.json";
        return false;
    }
    std::string bytes;
    if (!ReadStream(fd, "标准输入", kMaxImportBytes, bytes, error))
        return false;
    input = std::move(bytes);
    return true;
}

CommandOutcome RunTaskCommandHere(const HandOverRequest& request)
{
    // A bad command line never touches the database.
    const ParsedCommand parsed = ParseTaskCommand(request.arguments);
    if (!parsed.command)
        return {kCommandFailed, {}, parsed.error + "\n"};

    std::string settingsError;
    const auto password = TaskDatabasePassword(SettingsFilePath(), settingsError);
    if (!password)
        return {kCommandFailed, {}, settingsError + "\n"};
    TaskDatabase db;
    std::filesystem::path movedAside;
    if (!OpenTaskDatabase(db, TaskDatabasePath(), *password, &movedAside))
        return {kCommandFailed, {}, "任务数据库打不开：" + db.LastErrorText() + "\n"};
    TaskBook book(db);
    if (!book.Load())
        return {kCommandFailed, {}, "任务数据库读不出：" + db.LastErrorText() + "\n"};
    CommandContext context;
    context.workingDirectory = request.workingDirectory;
    context.standardInput = request.input;
    CommandOutcome r = RunTaskCommand(book, *parsed.command, context);
    if (!movedAside.empty())
        r.err = "原来的任务数据库读不出，已移到 " + movedAside.string() + "\n" + r.err;
    return r;
}

}  // namespace vornix
