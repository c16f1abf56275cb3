/*
 * Tests command-line reading. ParseInvocation sorts the arguments into a window start, help,
 * version, usage error or task command, and in the same pass parses a task command into line.task.
 * OutcomeOfLine then turns that result into an immediate outcome where the line alone decides it.
 * HelpText, VersionText, CommandName and ForeignLockText supply the texts shown to the user, so
 * the starting process and the running copy give the same answer for the same line.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "instance/qt/Invocation.h"

namespace vornix {
namespace {

using Action = Invocation::Kind;

struct LineCase {
    const char* name;
    // startArguments holds the plain arguments joined with no separator, as in the case that joins
    // two of them.
    std::vector<const char*> arguments;  // after the program name
    Action action;
    const char* startArguments;
};

class InvocationCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(InvocationCases, Parse)
{
    const std::vector<std::string> arguments(GetParam().arguments.begin(), GetParam().arguments.end());
    const Invocation line = ParseInvocation(arguments);
    EXPECT_EQ(line.kind, GetParam().action);
    EXPECT_EQ(line.startArguments, GetParam().startArguments);
    // An error text exists exactly for a usage error; task-command problems are kept in
    // line.task.error instead.
    EXPECT_EQ(line.error.empty(), GetParam().action != Action::UsageError);
}

// The Qt options -platform and -session consume their value and are passed over, but -platform
// with no value is a usage error; --x right after --popup is taken as its value, not as an unknown
// option.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvocationCases,
    ::testing::Values(
        LineCase{"None", {}, Action::Window, ""},
        LineCase{"Minimised", {"最小化"}, Action::Window, "最小化"},
        LineCase{"PlainArgumentsJoined", {"最小化", "x"}, Action::Window, "最小化x"},
        LineCase{"Help", {"--help"}, Action::Help, ""},
        LineCase{"HelpShort", {"-h"}, Action::Help, ""},
        LineCase{"Version", {"--version"}, Action::Version, ""},
        LineCase{"VersionShort", {"-v"}, Action::Version, ""},
        LineCase{"UnknownLong", {"--bogus"}, Action::UsageError, ""},
        LineCase{"UnknownShort", {"-x", "最小化"}, Action::UsageError, ""},
        LineCase{"QtPlatformPasses", {"-platform", "offscreen", "最小化"}, Action::Window, "最小化"},
        LineCase{"SessionRestartPasses", {"-session", "10a1b2c3_1"}, Action::Window, ""},
        LineCase{"QtOptionWithoutValue", {"-platform"}, Action::UsageError, ""},
        LineCase{"TaskList", {"--list"}, Action::TaskCommand, ""},
        LineCase{"TaskAdd", {"--add", "--in", "90m", "--popup", "--x"}, Action::TaskCommand, ""},
        LineCase{"TaskExportWithValue", {"--export=a.json"}, Action::TaskCommand, ""},
        // Checked by the task commands themselves, which say what is wrong.
        LineCase{"TaskWithStrayArgument", {"最小化", "--start", "1"}, Action::TaskCommand, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A task command is read in the same pass: the caller and the running copy
// both act on what it holds, or on what is wrong with it.
struct TaskLineCase {
    const char* name;
    std::vector<const char*> arguments;
    std::optional<CommandKind> kind;  // none: refused
    const char* says;                 // the command's file, or the refusal
};

class TaskLines : public ::testing::TestWithParam<TaskLineCase> {};

TEST_P(TaskLines, CarryTheParsedCommand)
{
    const TaskLineCase& c = GetParam();
    const Invocation line = ParseInvocation(std::vector<std::string>(c.arguments.begin(), c.arguments.end()));
    ASSERT_EQ(line.kind, Invocation::Kind::TaskCommand);
    // The command is present exactly when the case expects one; on a mismatch the task error is
    // printed.
    ASSERT_EQ(line.task.command.has_value(), c.kind.has_value()) << line.task.error;
    if (c.kind) {
        EXPECT_EQ(line.task.command->kind, *c.kind);
        EXPECT_EQ(line.task.command->file, c.says);
        EXPECT_EQ(line.task.error, "");
    } else {
        // A refusal is checked by the presence of the expected text anywhere in the error.
        EXPECT_NE(line.task.error.find(c.says), std::string::npos) << line.task.error;
    }
}

// --json is a flag of --list; --export=a.json puts a.json in file; a stray argument is named in
// the refusal; two commands on one line are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskLines,
    ::testing::Values(TaskLineCase{"List", {"--list", "--json"}, CommandKind::List, ""},
                      TaskLineCase{"ExportWithValue", {"--export=a.json"}, CommandKind::Export, "a.json"},
                      TaskLineCase{"AddTakesAValueLikeAnOption", {"--add", "--in", "90m", "--popup", "--x"},
                                   CommandKind::Add, ""},
                      TaskLineCase{"StrayArgument", {"最小化", "--start", "1"}, std::nullopt, "多余的参数“最小化”"},
                      TaskLineCase{"TwoCommands", {"--list", "--stop", "1"}, std::nullopt, "一次只能给一个命令"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the line alone answers, the same for the start and the running copy.
struct OutcomeCase {
    const char* name;
    std::vector<const char*> arguments;
    std::optional<int> exitCode;  // none: a window or a task command to run
    const char* out;
    const char* errStart;
};

class LineOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(LineOutcomes, AreTheCommandLinesOwn)
{
    const OutcomeCase& c = GetParam();
    // The command name passed in is the one used in the usage line of the expected errors.
    const auto done =
        OutcomeOfLine(ParseInvocation(std::vector<std::string>(c.arguments.begin(), c.arguments.end())), "vornix");
    ASSERT_EQ(done.has_value(), c.exitCode.has_value());
    if (!done)
        return;
    EXPECT_EQ(done->exitCode, *c.exitCode);
    // out and err are compared as prefixes; the two checks after it require each to be empty
    // exactly when its expected start is empty.
    EXPECT_EQ(done->out.substr(0, std::string(c.out).size()), c.out);
    EXPECT_EQ(done->err.substr(0, std::string(c.errStart).size()), c.errStart);
    EXPECT_EQ(done->out.empty(), std::string(c.out).empty()) << done->out;
    EXPECT_EQ(done->err.empty(), std::string(c.errStart).empty()) << done->err;
}

// A window or a task to run has no immediate outcome; a bad task line fails with kCommandFailed
// and its own message instead of the usage text.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineOutcomes,
    ::testing::Values(OutcomeCase{"Window", {"最小化"}, std::nullopt, "", ""},
                      OutcomeCase{"TaskToRun", {"--list"}, std::nullopt, "", ""},
                      OutcomeCase{"Help", {"-h"}, 0, "用法：vornix [选项] [最小化]\n", ""},
                      OutcomeCase{"Version", {"--version"}, 0, "Vornix时间 1.2.2.729\n", ""},
                      OutcomeCase{"UnknownOption", {"--bogus"}, kExitUsage, "", "未知选项：--bogus\n用法：vornix "},
                      OutcomeCase{"BadTaskLine", {"--stop"}, kCommandFailed, "", "--stop 需要至少一个行号\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Invocation, HelpListsEveryTaskCommandWithAnExample)
{
    const std::string help = HelpText();
    // Every task option must appear in help, and so must each example on the next loop, including
    // an export piped over ssh into an import.
    for (const char* command : {"--list", "--add", "--time", "--in", "--every-day", "--popup", "--audio",
                                "--open", "--visit", "--close", "--forced", "--loop", "--stopped",
                                "--notes", "--start", "--stop", "--remove", "--export", "--import",
                                "--export-ics"})
        EXPECT_NE(help.find(command), std::string::npos) << command;
    for (const char* example : {"Vornix时间 --list --json", "Vornix时间 --add --every-day 08:30",
                                "Vornix时间 --start 1 3", "Vornix时间 --stop 2", "Vornix时间 --remove 2 5",
                                "Vornix时间 --export 任务.json", "Vornix时间 --import 任务.json",
                                "Vornix时间 --export-ics 提醒.ics",
                                "Vornix时间 --export - | ssh 主机 Vornix时间 --import -"})
        EXPECT_NE(help.find(example), std::string::npos) << example;
}

TEST(Invocation, ForeignLockNamesHostProcessAndTheWayOut)
{
    // The text must name the folder, the quoted host and the process number, and mention taking
    // over; help must name kTakeOverLockOption so that the way out is documented.
    const std::string text = ForeignLockText("/media/u盘/数据", "办公室", 4242);
    for (const char* part : {"/media/u盘/数据", "“办公室”", "进程 4242", "接管"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_NE(HelpText().find(kTakeOverLockOption), std::string::npos);
}

// Help and its examples name the command the way it was called: the
// installed link, the build folder's file, a name found on PATH.
struct NameCase {
    const char* name;
    const char* program;  // arguments[0]
    const char* command;  // as help names it
};

class HelpNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(HelpNames, TheCommandAsCalled)
{
    const NameCase& c = GetParam();
    // The last path component of arguments[0] is used, unless it is empty or holds control
    // characters, a direction override or a blank, in which case the product name is used.
    const std::string command = CommandName(c.program);
    EXPECT_EQ(command, c.command);
    const std::string help = HelpText(command);
    const std::string name = c.command;
    for (const std::string& example :
         {"用法：" + name + " [选项] [最小化]", name + " --list --json", name + " --add --every-day 08:30",
          name + " --start 1 3", name + " --export - | ssh 主机 " + name + " --import -"})
        EXPECT_NE(help.find(example), std::string::npos) << example;
    // For any other name, neither the usage line nor an example may still show the product name.
    if (name != "Vornix时间") {
        EXPECT_EQ(help.find("Vornix时间 -"), std::string::npos) << help;
        EXPECT_EQ(help.find("Vornix时间 ["), std::string::npos) << help;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, HelpNames,
    ::testing::Values(NameCase{"Installed", "/usr/bin/vornix", "vornix"},
                      NameCase{"FoundOnPath", "vornix", "vornix"},
                      NameCase{"BuildFolder", "./build/Vornix时间", "Vornix时间"},
                      NameCase{"Renamed", "/opt/tools/提醒", "提醒"},
                      NameCase{"Empty", "", "Vornix时间"},
                      NameCase{"FolderOnly", "/usr/bin/", "Vornix时间"},
                      NameCase{"ControlCharacters", "/tmp/\x1b[31mvornix", "Vornix时间"},
                      NameCase{"DirectionOverride", "/tmp/vornix\u202Egpj", "Vornix时间"},
                      NameCase{"Blank", "/tmp/my vornix", "Vornix时间"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Invocation, HelpWithoutANameIsTheProducts)
{
    // With no name given, help uses the product name.
    EXPECT_EQ(HelpText(), HelpText("Vornix时间"));
}

TEST(Invocation, VersionNamesProductAndVersion)
{
    EXPECT_EQ(VersionText(), "Vornix时间 1.2.2.729");
}

}  // namespace
}  // namespace vornix
