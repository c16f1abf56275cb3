/*
 * Checks the command-line front end for task commands. IsTaskCommand decides from the arguments
 * alone whether a run is a task command or an ordinary window start. ParseTaskCommand turns a task
 * command into a TaskCommand or an error text. The valid cases read back the kind, options, row
 * numbers and file names. The parameterised table feeds in refused lines and expects no command,
 * plus an error that holds a given phrase and has no line break.
 */
#include <gtest/gtest.h>

#include "cli/TaskCommand.h"

namespace vornix {
namespace {

using Args = std::vector<std::string>;

TEST(TaskCommandLine, TellsTaskCommandsFromWindowStarts)
{
    EXPECT_TRUE(IsTaskCommand({"--list"}));
    EXPECT_TRUE(IsTaskCommand({"--export=tasks.json"}));
    EXPECT_TRUE(IsTaskCommand({"--add", "--in", "5m"}));
    // An empty list and a bare word are window starts, and so are options outside the task set,
    // such as --version or the single-dash -platform.
    EXPECT_FALSE(IsTaskCommand({}));
    EXPECT_FALSE(IsTaskCommand({"最小化"}));
    EXPECT_FALSE(IsTaskCommand({"--version"}));
    EXPECT_FALSE(IsTaskCommand({"-platform", "offscreen"}));
}

TEST(TaskCommandLine, ReadsAnAddWithEveryOption)
{
    // The final "" checks that an empty argument still counts as a value for --notes.
    const auto p = ParseTaskCommand({"--add", "--every-day", "08:30", "--popup", "--list", "--audio=a.wav",
                                     "--open", "x|y", "--visit", "http://h", "--close", "6", "--forced",
                                     "--loop", "--stopped", "--notes", ""});
    ASSERT_TRUE(p.command) << p.error;
    const TaskCommand& c = *p.command;
    EXPECT_EQ(c.kind, CommandKind::Add);
    EXPECT_EQ(c.add.everyDay, "08:30");
    EXPECT_EQ(c.add.popup, "--list");  // a value is taken whatever it looks like
    EXPECT_EQ(c.add.audio, "a.wav");
    EXPECT_EQ(c.add.open, "x|y");
    EXPECT_EQ(c.add.visit, "http://h");
    EXPECT_EQ(c.add.close, "6");
    EXPECT_EQ(c.add.notes, "");
    EXPECT_TRUE(c.add.forced && c.add.loop && c.add.stopped);
    // Only --every-day was given, so the other two schedule choices stay unset.
    EXPECT_FALSE(c.add.time || c.add.in);
}

TEST(TaskCommandLine, ReadsRowsAndFiles)
{
    // Row numbers keep their order and their repeats.
    auto p = ParseTaskCommand({"--remove", "3", "1", "3"});
    ASSERT_TRUE(p.command) << p.error;
    EXPECT_EQ(p.command->rows, (std::vector<int>{3, 1, 3}));
    // The file name is one argument, so its space is kept.
    p = ParseTaskCommand({"--export-ics", "a b.ics"});
    ASSERT_TRUE(p.command) << p.error;
    EXPECT_EQ(p.command->kind, CommandKind::ExportIcs);
    EXPECT_EQ(p.command->file, "a b.ics");
    // --json may come before the command it goes with.
    p = ParseTaskCommand({"--json", "--list"});
    ASSERT_TRUE(p.command) << p.error;
    EXPECT_TRUE(p.command->json);
}

struct Bad {
    Args args;
    const char* says;
};

class TaskCommandRefused : public ::testing::TestWithParam<Bad> {};

TEST_P(TaskCommandRefused, OneLineNamingTheProblem)
{
    const auto p = ParseTaskCommand(GetParam().args);
    EXPECT_FALSE(p.command);
    // Each case names only a phrase the message must contain, and the whole message must fit on
    // one line.
    EXPECT_NE(p.error.find(GetParam().says), std::string::npos) << p.error;
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
}

// Row numbers must be positive whole numbers that fit: zero, trailing letters, one too large and a
// negative one are all refused. An option written with an empty "=" value counts as having no file
// name, and a lone option with no command is refused. Cases are named by index because the phrases
// are not valid test names.
INSTANTIATE_TEST_SUITE_P(
    Lines, TaskCommandRefused,
    ::testing::Values(Bad{{"--list", "--add"}, "一次只能给一个命令"},
                      Bad{{"--list", "--popup", "x"}, "只能和 --add 一起用"},
                      Bad{{"--add", "--json"}, "--json 只能和 --list"},
                      Bad{{"--add", "--popup"}, "需要一个值"},
                      Bad{{"--add", "--popup", "a", "--popup", "b"}, "只能给一次"},
                      Bad{{"--add", "--colour", "red"}, "未知选项"},
                      Bad{{"--start"}, "至少一个行号"},
                      Bad{{"--start", "0"}, "行号"},
                      Bad{{"--stop", "1x"}, "行号"},
                      Bad{{"--remove", "9999999999"}, "行号"},
                      Bad{{"--remove", "-1"}, "行号"},
                      Bad{{"--export"}, "需要一个文件名"},
                      Bad{{"--import="}, "需要一个文件名"},
                      Bad{{"--list=yes"}, "不带值"},
                      Bad{{"--list", "extra"}, "多余的参数"},
                      Bad{{"--loop"}, "没有命令"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace vornix
