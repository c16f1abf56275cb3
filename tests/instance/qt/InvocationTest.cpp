#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

#include "instance/qt/Invocation.h"

namespace vornix {
namespace {

using Action = CommandLine::Action;

struct LineCase {
    const char* name;
    std::vector<const char*> arguments;  // after the program name
    Action action;
    const char* startArguments;
};

class CommandLineCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineCases, Parse)
{
    QStringList arguments{QStringLiteral("/usr/bin/Vornix时间")};
    for (const char* a : GetParam().arguments)
        arguments << QString::fromUtf8(a);
    const CommandLine line = ParseCommandLine(arguments);
    EXPECT_EQ(line.action, GetParam().action);
    EXPECT_EQ(line.startArguments.toStdString(), GetParam().startArguments);
    EXPECT_EQ(line.error.isEmpty(), GetParam().action != Action::Error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineCases,
    ::testing::Values(
        LineCase{"None", {}, Action::Window, ""},
        LineCase{"Minimised", {"最小化"}, Action::Window, "最小化"},
        LineCase{"PlainArgumentsJoined", {"最小化", "x"}, Action::Window, "最小化x"},
        LineCase{"Help", {"--help"}, Action::Help, ""},
        LineCase{"HelpShort", {"-h"}, Action::Help, ""},
        LineCase{"Version", {"--version"}, Action::Version, ""},
        LineCase{"VersionShort", {"-v"}, Action::Version, ""},
        LineCase{"UnknownLong", {"--bogus"}, Action::Error, ""},
        LineCase{"UnknownShort", {"-x", "最小化"}, Action::Error, ""},
        LineCase{"QtPlatformPasses", {"-platform", "offscreen", "最小化"}, Action::Window, "最小化"},
        LineCase{"SessionRestartPasses", {"-session", "10a1b2c3_1"}, Action::Window, ""},
        LineCase{"QtOptionWithoutValue", {"-platform"}, Action::Error, ""},
        LineCase{"TaskList", {"--list"}, Action::Tasks, ""},
        LineCase{"TaskAdd", {"--add", "--in", "90m", "--popup", "--x"}, Action::Tasks, ""},
        LineCase{"TaskExportWithValue", {"--export=a.json"}, Action::Tasks, ""},
        // Checked by the task commands themselves, which say what is wrong.
        LineCase{"TaskWithStrayArgument", {"最小化", "--start", "1"}, Action::Tasks, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, HelpListsEveryTaskCommandWithAnExample)
{
    const std::string help = HelpText().toStdString();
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

TEST(CommandLine, ForeignLockNamesHostProcessAndTheWayOut)
{
    const std::string text = ForeignLockText(QStringLiteral("/media/u盘/数据"), QStringLiteral("办公室"), 4242)
                                 .toStdString();
    for (const char* part : {"/media/u盘/数据", "“办公室”", "进程 4242", "接管"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_NE(HelpText().toStdString().find(kTakeOverLockOption), std::string::npos);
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
    const QString command = CommandName(QString::fromUtf8(c.program));
    EXPECT_EQ(command.toStdString(), c.command);
    const std::string help = HelpText(command).toStdString();
    const std::string name = c.command;
    for (const std::string& example :
         {"用法：" + name + " [选项] [最小化]", name + " --list --json", name + " --add --every-day 08:30",
          name + " --start 1 3", name + " --export - | ssh 主机 " + name + " --import -"})
        EXPECT_NE(help.find(example), std::string::npos) << example;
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

TEST(CommandLine, HelpWithoutANameIsTheProducts)
{
    EXPECT_EQ(HelpText(), HelpText(QStringLiteral("Vornix时间")));
}

TEST(CommandLine, VersionNamesProductAndVersion)
{
    EXPECT_EQ(VersionText().toStdString(), "Vornix时间 1.2.2.729");
}

}  // namespace
}  // namespace vornix
