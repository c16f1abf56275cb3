#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/BusCommand.h"
#include "cli/TaskJson.h"

namespace vornix {
namespace {

BusOption Text(std::string key, std::string value)
{
    return {std::move(key), std::move(value), std::nullopt};
}
BusOption Flag(std::string key, bool on)
{
    return {std::move(key), std::nullopt, on};
}

struct AddCase {
    const char* label;
    std::vector<BusOption> options;
    std::vector<std::string> arguments;  // empty: refused
    std::string error;
};

std::ostream& operator<<(std::ostream& os, const AddCase& c)
{
    return os << c.label;
}

class AddDictionary : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddDictionary, BecomesTheCommandLine)
{
    const BusArguments r = AddArguments(GetParam().options);
    EXPECT_EQ(r.arguments, GetParam().arguments);
    EXPECT_EQ(r.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddDictionary,
    ::testing::Values(
        AddCase{"TextsInline", {Text("in", "90m"), Text("popup", "喝水")}, {"--add", "--in=90m", "--popup=喝水"}, ""},
        // A value that looks like an option stays the value.
        AddCase{"ValueLikeAnOption", {Text("popup", "--loop")}, {"--add", "--popup=--loop"}, ""},
        AddCase{"FlagsOnAndOff", {Flag("loop", true), Flag("forced", false), Flag("stopped", true)},
                {"--add", "--loop", "--stopped"}, ""},
        // Left to the parser, which refuses it as it does on the command line.
        AddCase{"TextOnAFlag", {Text("loop", "x")}, {"--add", "--loop=x"}, ""},
        AddCase{"FlagOnAText", {Flag("popup", true)}, {}, "--popup 需要一个值"},
        AddCase{"NeitherTextNorFlag", {BusOption{"popup", std::nullopt, std::nullopt}}, {},
                "--popup 的值应为文字（开关用真假值）"},
        AddCase{"KeyCarryingAValue", {Text("time=x", "y")}, {}, "未知选项“--time=x”（--help 列出全部命令）"},
        AddCase{"KeyWithDashes", {Text("-in", "1m")}, {}, "未知选项“---in”（--help 列出全部命令）"},
        AddCase{"EmptyKey", {Text("", "1m")}, {}, "未知选项“--”（--help 列出全部命令）"},
        AddCase{"KeyWithABlank", {Text("in --loop", "1m")}, {}, "未知选项“--in --loop”（--help 列出全部命令）"}),
    [](const auto& info) { return std::string(info.param.label); });

struct ErrorCase {
    const char* label;
    CommandOutcome outcome;
    std::optional<std::string> name;
    std::string message;
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& c)
{
    return os << c.label;
}

class ExitCodes : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExitCodes, BecomeErrorNamesWithTheSameLine)
{
    const auto error = BusErrorOf(GetParam().outcome);
    ASSERT_EQ(error.has_value(), GetParam().name.has_value());
    if (error) {
        EXPECT_EQ(error->name, *GetParam().name);
        EXPECT_EQ(error->message, GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitCodes,
    ::testing::Values(ErrorCase{"Success", {0, "3\n", ""}, std::nullopt, ""},
                      ErrorCase{"Failed", {1, "", "没有第 9 行（共 2 个任务）\n"}, std::string(kBusErrorFailed),
                                "没有第 9 行（共 2 个任务）"},
                      ErrorCase{"Usage", {2, "", "未知选项\n"}, std::string(kBusErrorUsage), "未知选项"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ListRows, ReadsWhatListPrints)
{
    EXPECT_EQ(ReadListRows("1\t1\t每天 08:30:00\t喝水\n2\t0\t倒计时 60 (1 分)\t\n"),
              (std::vector<BusRow>{{1, true, "每天 08:30:00", "喝水"}, {2, false, "倒计时 60 (1 分)", ""}}));
    EXPECT_TRUE(ReadListRows("").empty());
    EXPECT_TRUE(ReadListRows("x\t1\ta\tb\n").empty()) << "no row number";
}

TEST(ImportSize, RefusedOverTheLimitLikeStandardInput)
{
    EXPECT_FALSE(CheckImportSize(kMaxImportBytes));
    const auto error = CheckImportSize(kMaxImportBytes + 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->name, kBusErrorFailed);
    EXPECT_EQ(error->message, "标准输入太大（最多 16777216 字节）");
}

}  // namespace
}  // namespace vornix
