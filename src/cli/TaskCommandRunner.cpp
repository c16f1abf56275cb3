/*
 * Runs a parsed TaskCommand against a TaskBook. RunTaskCommand carries out any command in one
 * call. LongCommandSteps splits list, export, export-ics, import and sync into CommandSteps: work
 * does the part that needs no book, and next works on the book and yields further steps or an
 * outcome. RunCommandSteps drives them in that order. Row numbers arrive 1-based and become book
 * rows by subtracting one. Rows are checked before anything changes, and each failure returns
 * kCommandFailed with one line on the error stream.
 */
#include "cli/TaskCommandRunner.h"

#include <algorithm>
#include <memory>

#include "cli/CommandFiles.h"
#include "cli/ShownInput.h"
#include "cli/TaskJson.h"
#include "platform/ShellOpen.h"
#include "platform/TextCodec.h"

namespace vornix {

namespace {

CommandOutcome Failed(std::string line)
{
    // Exit code, nothing on output, the line with a newline on the error stream.
    return {kCommandFailed, {}, std::move(line) + "\n"};
}

// One line per task: control characters in a text are shown as blanks.
// A stored text as one line that a terminal shows rather than acts on.
std::string OneLine(std::string_view text)
{
    // Unlike ShownInput, this never shortens the text.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        i += DecodeUtf8(text, i, c);
        AppendUtf8(out, IsControlCharacter(c) ? U' ' : c);
    }
    return out;
}

// The rows of an import still joining the list are left out, so a listing
// shows the list as it was before the import, never part of it.
std::vector<TimeTask> AllTasks(const TaskBook& book)
{
    std::vector<TimeTask> tasks;
    // Tasks use ScheduledCount while AllStates uses Count, so the two lists can differ in length.
    // ListTasks guards its index for that reason.
    const int n = book.ScheduledCount();
    tasks.reserve(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r)
        tasks.push_back(book.Task(r));
    return tasks;
}

// What the scheduler holds for each row (holds, the second it last fired at).
TaskStateList AllStates(const TaskBook& book)
{
    TaskStateList states;
    const int n = book.Count();
    states.reserve(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        // Only the skip, pause and last-fired seconds are copied; every other field of the new
        // state keeps its default.
        TaskState s;
        const TaskState& held = book.State(r);
        s.skippedThroughLocalSecond = held.skippedThroughLocalSecond;
        s.pausedUntilLocalSecond = held.pausedUntilLocalSecond;
        s.lastFiredLocalSecond = held.lastFiredLocalSecond;
        states.push_back(std::move(s));
    }
    return states;
}

// Every row exists, or the first that does not is named; nothing changes then.
bool CheckRows(const TaskBook& book, const std::vector<int>& rows, std::string& error)
{
    // Only the upper bound is checked here, because the parser already refused rows below 1.
    const int count = book.Count();
    for (int row : rows) {
        if (row > count) {
            error = "没有第 " + std::to_string(row) + " 行（共 " + std::to_string(count) + " 个任务）";
            return false;
        }
    }
    return true;
}

CommandOutcome Write(const std::string& name, const std::string& bytes, const CommandContext& context,
                     CommandOutcome done)
{
    // With "-", the bytes go before any text already in done.out. Otherwise the name is resolved
    // against the working directory; on a failure only the error is returned, not done.
    if (name == "-") {
        done.out = bytes + done.out;
        return done;
    }
    std::filesystem::path path;
    std::string error;
    if (!ResolveCommandPath(name, context.workingDirectory, path, error) ||
        !WriteWholeFile(path, bytes, error))
        return Failed(error);
    return done;
}


// Files named for the sound or to open that are not there now. They may be
// by the time the task fires (a drive mounted later), so this only warns.
std::string MissingFileWarnings(const TimeTask& task, OptionWords words)
{
    std::string warnings;
    auto warn = [&warnings, words](const char* option, const std::string& item) {
        warnings += "注意：" + OptionWord(option, words) + " 的“" + ShownInput(item) + "”现在找不到（任务已添加）\n";
    };
    std::error_code ec;
    // The error_code overload reports a failing check as "not a regular file" instead of throwing.
    if (!task.audio.empty() && !std::filesystem::is_regular_file(task.audio, ec))
        warn("--audio", task.audio);
    const SystemShellOpener shell;
    // The open text is a '|'-separated list; empty items are skipped. On the last item bar equals
    // the size, and the min() empties the view.
    std::string_view list = task.open;
    while (!list.empty()) {
        const std::size_t bar = std::min(list.find('|'), list.size());
        const std::string item(list.substr(0, bar));
        if (!item.empty() && !shell.CanFind(item))
            warn("--open", item);
        list.remove_prefix(std::min(bar + 1, list.size()));
    }
    return warnings;
}

CommandOutcome Add(TaskBook& book, const AddOptions& options, const CommandContext& context)
{
    // BuildTask checks the options; book.Add returns the 0-based row or a negative value on
    // failure.
    const BuiltTask built = BuildTask(options, context.workingDirectory, context.words);
    if (!built.task)
        return Failed(built.error);
    const int row = book.Add(*built.task);
    if (row < 0)
        return Failed("没有保存：" + book.LastErrorText());
    // The new row, 1-based, goes to output; warnings go to the error stream while the exit stays
    // 0.
    return {0, std::to_string(row + 1) + "\n", MissingFileWarnings(*built.task, context.words)};
}

CommandOutcome SetStarted(TaskBook& book, const std::vector<int>& rows, bool started)
{
    std::string error;
    if (!CheckRows(book, rows, error))
        return Failed(error);
    // Rows are saved one at a time. A save failure stops at that row, and rows before it stay
    // changed.
    for (int row : rows)
        if (!book.SetStarted(row - 1, started))
            return Failed("第 " + std::to_string(row) + " 行没有保存：" + book.LastErrorText());
    return {};
}

// Only a task that fires at a clock time can be skipped or paused.
bool CheckClockTimeRows(const TaskBook& book, const std::vector<int>& rows, std::string& error)
{
    if (!CheckRows(book, rows, error))
        return false;
    for (int row : rows) {
        if (!IsClockTime(book.State(row - 1).kind)) {
            error = "第 " + std::to_string(row) + " 行不是按时刻触发的任务";
            return false;
        }
    }
    return true;
}

// Each row skips one more of its times: the next one it would fire at now.
CommandOutcome Skip(TaskBook& book, const std::vector<int>& rows, const CommandContext& context)
{
    std::string error;
    if (!CheckClockTimeRows(book, rows, error))
        return Failed(error);
    // All next times are worked out before any row is saved, so a row that will never fire again
    // fails with nothing changed.
    const CalendarContext now = context.calendar();
    std::vector<std::int64_t> through;
    for (int row : rows) {
        TaskState s = book.State(row - 1);
        // Treated as started so a stopped task still has a next time to skip.
        s.started = true;
        // A row named twice skips two times.
        for (std::size_t i = 0; i < through.size(); ++i)
            if (rows[i] == row)
                s.skippedThroughLocalSecond = through[i];
        const auto next = NextDueLocalSecondOf(s, now);
        if (!next)
            return Failed("第 " + std::to_string(row) + " 行不会再触发，没有可跳过的");
        through.push_back(*next);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i] - 1;
        // Saved in order, so for a repeated row the last, furthest time is what remains. The pause
        // is kept as it is.
        if (!book.SetHold(r, through[i], book.State(r).pausedUntilLocalSecond))
            return Failed("第 " + std::to_string(rows[i]) + " 行没有保存：" + book.LastErrorText());
    }
    return {};
}

enum class HoldChange { Unskip, Pause, Resume };

CommandOutcome SetHolds(TaskBook& book, const std::vector<int>& rows, HoldChange change, double until)
{
    std::string error;
    if (!CheckClockTimeRows(book, rows, error))
        return Failed(error);
    for (int row : rows) {
        const TaskState& s = book.State(row - 1);
        std::int64_t skipped = s.skippedThroughLocalSecond;
        std::int64_t paused = s.pausedUntilLocalSecond;
        // INT64_MIN clears a hold. The other hold is kept from the current state.
        if (change == HoldChange::Unskip)
            skipped = INT64_MIN;
        else if (change == HoldChange::Resume)
            paused = INT64_MIN;
        else
            paused = static_cast<std::int64_t>(until) * 86400;
        if (!book.SetHold(row - 1, skipped, paused))
            return Failed("第 " + std::to_string(row) + " 行没有保存：" + book.LastErrorText());
    }
    return {};
}

CommandOutcome Remove(TaskBook& book, std::vector<int> rows)
{
    std::string error;
    if (!CheckRows(book, rows, error))
        return Failed(error);
    // rows is a copy, so turning it 0-based leaves the caller's command unchanged; book.Remove
    // gets all rows in one call.
    for (int& r : rows)
        --r;
    if (!book.Remove(rows))
        return Failed("没有删除：" + book.LastErrorText());
    return {};
}

// Reading and checking the file: no book needed.
ImportReading ReadImport(const std::string& name, const CommandContext& context)
{
    std::filesystem::path path;
    std::string bytes, error;
    ImportReading failed;
    if (name == "-") {
        // "-" reads the standard input the caller collected; without it the import fails.
        if (!context.standardInput) {
            failed.error = "--import - 没有收到标准输入";
            return failed;
        }
        bytes = *context.standardInput;
    } else if (!ResolveCommandPath(name, context.workingDirectory, path, error) ||
               !ReadSmallFile(path, kMaxImportBytes, bytes, error)) {
        failed.error = error;
        return failed;
    }
    return ReadExportJson(bytes);
}

CommandOutcome Imported(int first, std::size_t n)
{
    // first is 0-based: first = 4 and n = 3 print rows 5 to 7, and n = 0 prints no range.
    std::string out = "导入了 " + std::to_string(n) + " 个任务";
    if (n > 0)
        out += "（第 " + std::to_string(first + 1) + " 至 " + std::to_string(first + static_cast<int>(n)) + " 行）";
    return {0, out + "\n", {}};
}

// The holds an import file named go to its rows once they are there.
std::optional<CommandOutcome> SetImportedHolds(TaskBook& book, int firstRow, const std::vector<HoldRow>& holds)
{
    for (const HoldRow& h : holds)
        if (!book.SetHold(firstRow + h.record - 1, h.skippedThrough, h.pausedUntil))
            return Failed("第 " + std::to_string(firstRow + h.record) + " 行的暂停和跳过没有保存：" +
                          book.LastErrorText());
    return std::nullopt;
}

CommandOutcome AddImported(TaskBook& book, const ImportReading& reading)
{
    if (!reading.ok)
        return Failed(reading.error);
    // AddAll returns the first new row or a negative value; holds are set only once the rows
    // exist.
    const int first = book.AddAll(reading.tasks);
    if (first < 0)
        return Failed("没有导入：" + book.LastErrorText());
    if (auto failed = SetImportedHolds(book, first, reading.holds))
        return *failed;
    return Imported(first, reading.tasks.size());
}

// The slices of an adding, one step each, until the book says it is over.
// Once the rows are there, the holds the file named go to them.
CommandSteps AddingSteps(std::shared_ptr<TaskBook::AddJob> job, std::shared_ptr<const std::vector<HoldRow>> holds)
{
    CommandSteps steps;
    steps.next = [job, holds](TaskBook& book) {
        // Each call moves the job on by one slice. More returns fresh steps for the same job,
        // which carry no work, so the records are written only once.
        switch (book.ContinueAdding(*job)) {
        case TaskBook::Adding::More:
            return AddingSteps(job, holds);
        case TaskBook::Adding::Done:
            if (auto failed = SetImportedHolds(book, job->FirstRow(), *holds))
                return CommandSteps::Done(std::move(*failed));
            return CommandSteps::Done(Imported(job->FirstRow(), static_cast<std::size_t>(job->Count())));
        case TaskBook::Adding::Failed:
            break;
        }
        return CommandSteps::Done(Failed("没有导入：" + job->ErrorText()));
    };
    return steps;
}

// The records are written off the book's thread, all or none; the rows follow in slices.
CommandSteps StartImport(TaskBook& book, ImportReading& reading)
{
    if (!reading.ok)
        return CommandSteps::Done(Failed(reading.error));
    // An empty import ends at once and reports no range.
    if (reading.tasks.empty())
        return CommandSteps::Done(Imported(book.Count(), 0));
    // The holds move into a shared pointer so that every later step's lambda can reach them.
    auto holds = std::make_shared<const std::vector<HoldRow>>(std::move(reading.holds));
    std::shared_ptr<TaskBook::AddJob> job = book.StartAdding(std::move(reading.tasks));
    if (!job)
        return CommandSteps::Done(Failed("没有导入：" + book.LastErrorText()));
    CommandSteps steps = AddingSteps(job, holds);
    // Only the first steps carry work, so RunCommandSteps writes the records before the first
    // ContinueAdding.
    steps.work = [job] { job->Write(); };
    return steps;
}

CommandOutcome Import(TaskBook& book, const std::string& name, const CommandContext& context)
{
    // The one-call path: the file is read and the tasks added in one go, with no slices.
    return AddImported(book, ReadImport(name, context));
}

CommandOutcome ListTasks(const std::vector<TimeTask>& tasks, bool json, const CommandContext& context,
                         const TaskStateList& states)
{
    if (json) {
        const CalendarContext now = context.calendar();
        std::vector<std::string> nextDue;
        nextDue.reserve(tasks.size());
        for (std::size_t i = 0; i < tasks.size(); ++i)
            nextDue.push_back(NextDueLocalText(tasks[i], now, i < states.size() ? &states[i] : nullptr));
        return {0, TasksToJson(tasks, nextDue), {}};
    }
    std::string out;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const TimeTask& t = tasks[i];
        // Tab-separated: 1-based row, 1 or 0 for started, time, popup.
        out += std::to_string(i + 1) + '\t' + (t.started ? '1' : '0') + '\t' + OneLine(t.time) + '\t' +
               OneLine(t.popup) + '\n';
    }
    return {0, std::move(out), {}};
}

CommandOutcome ExportIcsTasks(const std::vector<TimeTask>& tasks, const std::string& name,
                              const CommandContext& context, const TaskStateList& states)
{
    const CalendarFeed feed = WriteCalendar(tasks, context.calendar(), &states);
    CommandOutcome done;
    for (const LeftOutTask& t : feed.leftOut)
        done.err += "没有写入日历：第 " + std::to_string(t.row) + " 行“" + t.time + "”，" + t.reason + "\n";
    return Write(name, feed.text, context, std::move(done));
}

}  // namespace

CommandOutcome RunTaskCommand(TaskBook& book, const TaskCommand& c, const CommandContext& context)
{
    switch (c.kind) {
    case CommandKind::List: return ListTasks(AllTasks(book), c.json, context, AllStates(book));
    case CommandKind::Skip: return Skip(book, c.rows, context);
    case CommandKind::Unskip: return SetHolds(book, c.rows, HoldChange::Unskip, 0.0);
    case CommandKind::Pause: return SetHolds(book, c.rows, HoldChange::Pause, c.until);
    case CommandKind::Resume: return SetHolds(book, c.rows, HoldChange::Resume, 0.0);
    case CommandKind::Add: return Add(book, c.add, context);
    case CommandKind::Start: return SetStarted(book, c.rows, true);
    case CommandKind::Stop: return SetStarted(book, c.rows, false);
    case CommandKind::Remove: return Remove(book, c.rows);
    case CommandKind::Export: {
        const TaskStateList held = AllStates(book);
        return Write(c.file, ExportToJson(AllTasks(book), &held), context, {});
    }
    case CommandKind::Import: return Import(book, c.file, context);
    case CommandKind::ExportIcs: return ExportIcsTasks(AllTasks(book), c.file, context, AllStates(book));
    // The running copy's own database is its window's: a sync from the command
    // line runs only where no copy runs.
    case CommandKind::Sync: return Failed("正在运行的Vornix时间没有设置同步（设置文件的 [同步] 地址）");
    }
    // Reached only for a kind value outside the enumerators, because every case above returns.
    return Failed("未知命令");
}

std::optional<CommandSteps> LongCommandSteps(const TaskBook& book, const TaskCommand& c,
                                             const CommandContext& context)
{
    // The outcome is shared: the work lambda fills it and the done step hands it on.
    auto outcome = std::make_shared<CommandOutcome>();
    auto done = [outcome](TaskBook&) { return CommandSteps::Done(std::move(*outcome)); };
    switch (c.kind) {
    case CommandKind::List:
    case CommandKind::Export:
    case CommandKind::ExportIcs: {
        // A copy of the tasks now; formatting and writing happen elsewhere.
        auto tasks = std::make_shared<const std::vector<TimeTask>>(AllTasks(book));
        auto states = std::make_shared<const TaskStateList>(
            AllStates(book));
        // c and context are captured by value, so work does not depend on the caller's objects
        // staying alive.
        return CommandSteps{[outcome, tasks, states, c, context] {
                                if (c.kind == CommandKind::List)
                                    *outcome = ListTasks(*tasks, c.json, context, *states);
                                else if (c.kind == CommandKind::Export)
                                    *outcome = Write(c.file, ExportToJson(*tasks, states.get()), context, {});
                                else
                                    *outcome = ExportIcsTasks(*tasks, c.file, context, *states);
                            },
                            done, std::nullopt};
    }
    case CommandKind::Import: {
        auto reading = std::make_shared<ImportReading>();
        // Work reads and checks the file without the book; next then starts the import on the
        // book.
        return CommandSteps{[reading, c, context] { *reading = ReadImport(c.file, context); },
                            [reading](TaskBook& b) { return StartImport(b, *reading); },
                            std::nullopt};
    }
    case CommandKind::Sync:
        // With no syncNow to call, sync falls through to nullopt like the one-call commands.
        if (!context.syncNow)
            break;
        return CommandSteps{[outcome, sync = context.syncNow] { *outcome = sync(); }, done, std::nullopt};
    case CommandKind::Add:
    case CommandKind::Start:
    case CommandKind::Stop:
    case CommandKind::Remove:
    case CommandKind::Skip:
    case CommandKind::Unskip:
    case CommandKind::Pause:
    case CommandKind::Resume:
        break;
    }
    return std::nullopt;
}

CommandSteps CommandSteps::Done(CommandOutcome outcome)
{
    // Steps with an outcome end RunCommandSteps, whatever else they hold.
    CommandSteps last;
    last.outcome = std::move(outcome);
    return last;
}

CommandOutcome RunCommandSteps(TaskBook& book, CommandSteps steps)
{
    // Each round runs work, if any, and then next on the book, until some steps carry an outcome
    // or have no next. With no outcome at the end, a default CommandOutcome is returned.
    while (!steps.outcome && steps.next) {
        if (steps.work)
            steps.work();
        steps = steps.next(book);
    }
    return steps.outcome.value_or(CommandOutcome{});
}

CommandOutcome RunTaskCommandLine(TaskBook& book, const std::vector<std::string>& arguments,
                                  const CommandContext& context)
{
    const ParsedCommand parsed = ParseTaskCommand(arguments);
    // A parse error becomes one failed line; nothing is run.
    if (!parsed.command)
        return Failed(parsed.error);
    return RunTaskCommand(book, *parsed.command, context);
}

}  // namespace vornix
