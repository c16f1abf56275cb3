/*
 * Checks the pieces that carry task commands over the message bus. AddArguments turns keyed
 * options into the command line's --add arguments, or into a refusal. BuildTask with
 * OptionWords::BusKeys words its add errors in the bus's key names. BusErrorOf maps a command's
 * exit code to an error name and its one-line text. ReadListRows reads back what --list prints,
 * and the size checks refuse imports, row lists and arguments over their limits with the command
 * line's wording. Each table-driven suite names its cases by label.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/BusCommand.h"
#include "cli/TaskInput.h"
#include "cli/TaskJson.h"

namespace vornix {
namespace {

// A text-valued option: the text is set and the flag left empty, the form the text keys such as in
// or popup take.
BusOption Text(std::string key, std::string value)
{
    return {std::move(key), std::move(value), std::nullopt};
}
// A true/false option: only the flag is set; a false flag adds nothing to the command line, as
// FlagsOnAndOff shows.
BusOption Flag(std::string key, bool on)
{
    return {std::move(key), std::nullopt, on};
}

// One row of the AddDictionary table: the options sent, the command line they should become, and
// the error text, which is empty for accepted options.
struct AddCase {
    const char* label;
    std::vector<BusOption> options;
    std::vector<std::string> arguments;  // empty: refused
    std::string error;
};

// Lets gtest print a case by its label instead of dumping the bytes of the whole struct.
std::ostream& operator<<(std::ostream& os, const AddCase& c)
{
    return os << c.label;
}

class AddDictionary : public ::testing::TestWithParam<AddCase> {};

// Both outputs are compared on every case, so an accepted case must leave error empty and a
// refused one must leave arguments empty.
TEST_P(AddDictionary, BecomesTheCommandLine)
{
    const BusArguments r = AddArguments(GetParam().options);
    EXPECT_EQ(r.arguments, GetParam().arguments);
    EXPECT_EQ(r.error, GetParam().error);
}

// The key list appended to every unknown-key message; its twelve keys, in this order, must match
// the message byte for byte.
const std::string kKeys = "（可用的键：time、in、every-day、popup、audio、open、visit、close、notes、forced、loop、stopped）";

// Texts become single --key=value tokens, so a value never splits into two arguments. Keys are
// matched whole, so a key carrying '=', a dash, a blank or a command name such as list is refused
// as unknown. A line break in a key is shown as a blank in the message: "in\n" is reported as “in
// ”.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddDictionary,
    ::testing::Values(
        AddCase{"TextsInline", {Text("in", "90m"), Text("popup", "喝水")}, {"--add", "--in=90m", "--popup=喝水"}, ""},
        // A value that looks like an option stays the value.
        AddCase{"ValueLikeAnOption", {Text("popup", "--loop")}, {"--add", "--popup=--loop"}, ""},
        AddCase{"FlagsOnAndOff", {Flag("loop", true), Flag("forced", false), Flag("stopped", true)},
                {"--add", "--loop", "--stopped"}, ""},
        // A caller of the bus knows its keys, not the command line's options.
        AddCase{"TextOnAFlag", {Text("loop", "x")}, {}, "loop 的值应为真假值"},
        AddCase{"FlagOnAText", {Flag("popup", true)}, {}, "popup 的值应为文字"},
        AddCase{"NeitherTextNorFlag", {BusOption{"popup", std::nullopt, std::nullopt}}, {}, "popup 的值应为文字"},
        AddCase{"NeitherOnAFlag", {BusOption{"stopped", std::nullopt, std::nullopt}}, {}, "stopped 的值应为真假值"},
        AddCase{"UnknownKey", {Text("colour", "red")}, {}, "未知的键“colour”" + kKeys},
        AddCase{"CommandAsAKey", {Flag("list", true)}, {}, "未知的键“list”" + kKeys},
        AddCase{"KeyCarryingAValue", {Text("time=x", "y")}, {}, "未知的键“time=x”" + kKeys},
        AddCase{"KeyWithDashes", {Text("-in", "1m")}, {}, "未知的键“-in”" + kKeys},
        AddCase{"EmptyKey", {Text("", "1m")}, {}, "未知的键“”" + kKeys},
        AddCase{"KeyWithABlank", {Text("in --loop", "1m")}, {}, "未知的键“in --loop”" + kKeys},
        AddCase{"KeyWithALineBreak", {Text("in\n", "1m")}, {}, "未知的键“in ”" + kKeys}),
    [](const auto& info) { return std::string(info.param.label); });

// What the add checks say on the bus names the keys it was given.
struct KeyMessageCase {
    const char* label;
    // Built with In and With so that each case sets only the fields it is about.
    AddOptions options;
    std::string error;
};

std::ostream& operator<<(std::ostream& os, const KeyMessageCase& c)
{
    return os << c.label;
}

// Starts a case from a relative schedule alone, for example In("1m"), to which With adds the field
// under test.
AddOptions In(std::string in)
{
    AddOptions o;
    o.in = std::move(in);
    return o;
}

// Sets one optional text field, chosen by member pointer, on a copy of o; it only takes
// std::optional<std::string> members, so forced is set through a lambda below.
AddOptions With(AddOptions o, std::optional<std::string> AddOptions::*field, std::string value)
{
    o.*field = std::move(value);
    return o;
}

class AddMessagesOnTheBus : public ::testing::TestWithParam<KeyMessageCase> {};

TEST_P(AddMessagesOnTheBus, NameTheKeys)
{
    // The second argument is left empty, so no caller's folder is known, and BusKeys makes the
    // messages name the keys a bus caller wrote, such as every-day.
    const BuiltTask built = BuildTask(GetParam().options, {}, OptionWords::BusKeys);
    // Every case here is a refusal: no task may come back alongside the message.
    EXPECT_FALSE(built.task);
    EXPECT_EQ(built.error, GetParam().error);
}

// Each case breaks one rule: no schedule, two schedules, hour 25, a tab inside time, a time text
// in no known form, forced without close, close of 9 outside 1 to 6, a 600-byte popup against 512,
// and a relative audio name.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddMessagesOnTheBus,
    ::testing::Values(
        KeyMessageCase{"NoSchedule", With({}, &AddOptions::popup, "喝水"), "Add 需要 time、in 或 every-day 中的一个"},
        KeyMessageCase{"TwoSchedules", With(In("1m"), &AddOptions::everyDay, "08:30"),
                       "time、in 和 every-day 只能给一个"},
        KeyMessageCase{"BadClock", With({}, &AddOptions::everyDay, "25:00"),
                       "every-day 的时刻“25:00”无效（时:分[:秒]，时 0-23，分、秒 0-59）"},
        KeyMessageCase{"ControlInTime", With({}, &AddOptions::time, "每天\t08:30:00"), "time 含有控制字符"},
        KeyMessageCase{"TimeFormsHint", With({}, &AddOptions::time, "明天"),
                       "时间文本“明天”不是程序的格式（可用的格式：每天 08:30:00、仅一次 08:30:00、"
                       "星期一三五 08:30:00 [周限一三]、2027年1月5日 09:00:00、系统计时 01:30:00、倒计时 5400、"
                       "正计时 5400；time 还可写 2027-01-05 09:00:00）"},
        KeyMessageCase{"ForcedWithoutClose",
                       [] {
                           AddOptions o = In("1m");
                           o.forced = true;
                           return o;
                       }(),
                       "forced 只能和 close 一起用"},
        KeyMessageCase{"CloseOutOfRange", With(In("1m"), &AddOptions::close, "9"),
                       "close 应为 1 到 6（1 关机 2 重启 3 注销 4 休眠 5 冬眠 6 关灯）"},
        KeyMessageCase{"TooWide", With(In("1m"), &AddOptions::popup, std::string(600, 'a')),
                       "popup（提示）太长：最多 512 字节（汉字算 2 字节），这段有 600 字节"},
        // No caller's folder on the bus: a relative file name means nothing.
        KeyMessageCase{"RelativeAudio", With(In("1m"), &AddOptions::audio, "ding.wav"),
                       "文件名“ding.wav”是相对路径，但不知道从哪个文件夹算起"}),
    [](const auto& info) { return std::string(info.param.label); });

// Pairs a command's outcome (exit code, standard output, standard error) with the bus error name
// it should become, or no name when no error is expected.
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
    // Per the cases, exit 0 gives no error, 1 the failed name and 2 the usage name, each with the
    // standard error text minus its trailing newline.
    const auto error = BusErrorOf(GetParam().outcome);
    // ASSERT so that a missing error stops the case before it is dereferenced below.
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
    // Each printed line is row number, started as 1 or 0, schedule text and popup, tab-separated;
    // an empty last field reads as an empty popup.
    EXPECT_EQ(ReadListRows("1\t1\t每天 08:30:00\t喝水\n2\t0\t倒计时 60 (1 分)\t\n"),
              (std::vector<BusRow>{{1, true, "每天 08:30:00", "喝水"}, {2, false, "倒计时 60 (1 分)", ""}}));
    EXPECT_TRUE(ReadListRows("").empty());
    // A line whose first field is not a number gives no rows at all.
    EXPECT_TRUE(ReadListRows("x\t1\ta\tb\n").empty()) << "no row number";
}

TEST(ImportSize, RefusedOverTheLimitLikeStandardInput)
{
    // The limit itself passes; one byte more gets the failed name and the message standard input
    // gets, naming 16777216 bytes.
    EXPECT_FALSE(CheckImportSize(kMaxImportBytes));
    const auto error = CheckImportSize(kMaxImportBytes + 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->name, kBusErrorFailed);
    EXPECT_EQ(error->message, "标准输入太大（最多 16777216 字节）");
}

// Rows are checked while they are still the message's numbers: a list the
// command line could not carry is refused before any text is made of it.
TEST(RowsSize, RefusedOverTheCommandLinesLimit)
{
    // 1000 ten-digit rows stay well under the argument limit and are accepted.
    const std::vector<std::uint32_t> few(1000, 4000000000u);
    EXPECT_FALSE(CheckRowArguments("Stop", few));
    // kMaxBusArgumentBytes / 4 one-digit rows, 262144 of them, must be refused, so each row counts
    // for more than its single digit.
    const std::vector<std::uint32_t> many(kMaxBusArgumentBytes / 4, 1u);
    const auto error = CheckRowArguments("Stop", many);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->name, kBusErrorFailed);
    EXPECT_EQ(error->message, "参数太长（最多 1048576 字节）");
    // Remove is held to the same limit as Stop.
    EXPECT_TRUE(CheckRowArguments("Remove", std::vector<std::uint32_t>(12'000'000, 7u)));
}

TEST(RowsSize, NoRowsNamesTheMethod)
{
    // An empty row list is refused, and the message names whichever method was passed in.
    const auto error = CheckRowArguments("Remove", {});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Remove 需要至少一个行号");
}

TEST(ArgumentSize, RefusedOverTheCommandLinesLimit)
{
    // Exactly the limit passes; one byte over gets the same message the row check gives.
    EXPECT_FALSE(CheckArgumentSize(kMaxBusArgumentBytes));
    const auto error = CheckArgumentSize(kMaxBusArgumentBytes + 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "参数太长（最多 1048576 字节）");
}

}  // namespace
}  // namespace vornix
