/*
 * Checks that a task command run with no copy of the program running opens the folder's task
 * database itself. The fixture parses a command line and runs it through RunTaskCommandHere, with
 * the temporary home as working folder and optional standard input. It then reopens the database
 * with its settings-file password to see what was stored. The tests cover add, start, list and
 * remove, an export-import round trip, a settings path that cannot be read, and refusals that
 * leave the database unchanged.
 */
#include <gtest/gtest.h>

#include "cli/CommandHere.h"
#include "fakes/TempDir.h"
#include "fakes/TempHome.h"
#include "platform/AppPaths.h"
#include "tasks/TaskDatabaseStartup.h"
#include "tasks/TaskDatabasePassword.h"

namespace vornix {
namespace {

using Args = std::vector<std::string>;

// With no copy running, a command opens the folder's database itself.
class NoRunningCopy : public ::testing::Test {
protected:
    // A parse failure comes back as kCommandFailed, with the parse error ending in a newline.
    CommandOutcome Run(const Args& args, std::optional<std::string> input = std::nullopt)
    {
        // A bad command line is told by the caller's parse and never reaches here.
        const ParsedCommand parsed = ParseTaskCommand(args);
        if (!parsed.command)
            return {kCommandFailed, {}, parsed.error + "\n"};
        CommandContext context;
        context.workingDirectory = home_.Dir();
        context.standardInput = std::move(input);
        return RunTaskCommandHere(*parsed.command, context);
    }
    std::vector<TimeTask> Stored()
    {
        // Opens its own handle on each call, with the database path and the password from the
        // settings file, so it reads what was written to disk.
        TaskDatabase db;
        EXPECT_TRUE(OpenTaskDatabase(db, TaskDatabasePath(), TaskDatabasePassword(SettingsFilePath())));
        return db.ReadAllTasks();
    }
    test::TempHome home_;
};

TEST_F(NoRunningCopy, CommandsReachTheDatabaseTheWindowOpens)
{
    // Add prints the new task's row number. 90m is stored as a countdown of 5400 seconds (90 ×
    // 60), which the list shows as 1.5 hours.
    EXPECT_EQ(Run({"--add", "--every-day", "08:30", "--popup", "开会"}).out, "1\n");
    EXPECT_EQ(Run({"--add", "--in", "90m", "--stopped"}).out, "2\n");
    EXPECT_EQ(Run({"--start", "2"}).exitCode, 0);
    EXPECT_EQ(Run({"--list"}).out, "1\t1\t每天 08:30:00\t开会\n2\t1\t倒计时 5400 (1.5 时)\t\n");
    const auto tasks = Stored();
    ASSERT_EQ(tasks.size(), 2u);
    // Rows follow stored order: row 2 is tasks[1], which --start 2 started.
    EXPECT_TRUE(tasks[1].started);
    EXPECT_EQ(Run({"--remove", "1"}).exitCode, 0);
    EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(NoRunningCopy, ImportReadsTheInputTheCallerPassedOn)
{
    ASSERT_EQ(Run({"--add", "--every-day", "08:30", "--popup", "开会"}).exitCode, 0);
    ASSERT_EQ(Run({"--add", "--in", "90m", "--stopped"}).exitCode, 0);
    const auto before = Stored();
    // Export to "-" writes the JSON to standard output, which is then passed back as the import's
    // standard input.
    const CommandOutcome exported = Run({"--export", "-"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    ASSERT_EQ(Run({"--remove", "1", "2"}).exitCode, 0);

    const CommandOutcome imported = Run({"--import", "-"}, exported.out);
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    // With both tasks removed, the import must restore them exactly as they were stored before.
    EXPECT_EQ(Stored(), before);
}

// A settings file that is there but cannot be read holds the database
// password we cannot see: the command ends and moves nothing aside.
TEST_F(NoRunningCopy, UnreadableSettingsFileEndsTheCommandAndTouchesNothing)
{
    ASSERT_EQ(Run({"--add", "--every-day", "08:30", "--popup", "开会"}).exitCode, 0);
    // A folder where the settings file belongs makes it present but unreadable.
    std::filesystem::create_directory(SettingsFilePath());
    const std::string database = test::ReadFileBytes(TaskDatabasePath());
    const std::vector<std::string> entries = test::FolderEntries(home_.Dir());

    const CommandOutcome r = Run({"--list"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(SettingsFilePath().string()), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFileBytes(TaskDatabasePath()), database);
    const std::vector<std::string> after = test::FolderEntries(home_.Dir());
    // Equal entry counts show nothing was moved aside or created beside the database.
    EXPECT_EQ(after.size(), entries.size());
}

// A refused command line and a piece of text its error must contain.
struct Bad {
    Args args;
    const char* says;
};

class NoRunningCopyRefuses : public NoRunningCopy, public ::testing::WithParamInterface<Bad> {};

TEST_P(NoRunningCopyRefuses, OneLineExitOneDatabaseUnchanged)
{
    ASSERT_EQ(Run({"--add", "--every-day", "08:30", "--popup", "开会"}).exitCode, 0);
    const auto before = Stored();
    const CommandOutcome r = Run(GetParam().args);
    EXPECT_EQ(r.exitCode, 1);
    // The first line break is the last character, so the error is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_EQ(Stored(), before);
}

// Notes of 513 bytes exceed the 512-byte limit. Also refused: a countdown past 2147483647, week
// limit eight, a weekday schedule with no day, and row 3 when one task exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoRunningCopyRefuses,
    ::testing::Values(Bad{{"--add", "--in", "5m", "--notes", std::string(513, 'x')}, "备注"},
                      Bad{{"--add", "--time", "倒计时 99999999999"}, "2147483647"},
                      Bad{{"--add", "--time", "星期一 08:30:00 周限八"}, "周限"},
                      Bad{{"--add", "--time", "星期 08:30:00"}, "没有选择星期几"},
                      Bad{{"--stop", "3"}, "没有第 3 行"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace vornix
