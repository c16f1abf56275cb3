#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "cli/CliTestSupport.h"
#include "cli/TaskCommandRunner.h"
#include "cli/TaskJson.h"
#include "tasks/DateValue.h"
#include "tasks/TaskRecord.h"

namespace vornix {
namespace {

using Args = std::vector<std::string>;

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class TaskCommands : public test::CommandFolder {
protected:
    CommandOutcome Run(const Args& args, std::optional<std::string> standardInput = std::nullopt)
    {
        CommandContext context;
        context.workingDirectory = dir_;
        context.standardInput = std::move(standardInput);
        context.calendar = [] {
            CalendarContext c;
            c.now = LocalTimeOf(DateValueOf(2026, 12, 31, 12, 0, 0));
            c.stamp = 1798718400;
            // Clocks go from 01:59:59 to 03:00:00 on 28 March 2027.
            c.jumps.push_back({LocalTimeOf(DateValueOf(2027, 3, 28, 1, 59, 59)),
                               LocalTimeOf(DateValueOf(2027, 3, 28, 3, 0, 0))});
            return c;
        };
        return RunTaskCommandLine(book_, args, context);
    }
    // Three tasks of every field kind, added through the commands.
    void AddThree()
    {
        ASSERT_EQ(Run({"--add", "--every-day", "08:30", "--popup", "开会"}).out, "1\n");
        ASSERT_EQ(Run({"--add", "--in", "90m", "--loop", "--stopped", "--notes", "第一行\n第二行"}).out, "2\n");
        ASSERT_EQ(Run({"--add", "--time", "星期一三五 08:30:00 周限一三", "--close", "4", "--forced",
                       "--open", "/bin/true|/bin/false", "--visit", "http://127.0.0.1/"})
                      .out,
                  "3\n");
    }
};

TEST_F(TaskCommands, AddPrintsTheNewRowAndStoresWhatTheEditorWould)
{
    AddThree();
    const auto tasks = Stored();
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[0], (TimeTask{true, true, false, "每天 08:30:00", "开会", "", "", "", "", ""}));
    EXPECT_EQ(tasks[1], (TimeTask{false, false, true, "倒计时 5400 (1.5 时)", "", "", "", "", "", "第一行\n第二行"}));
    EXPECT_EQ(tasks[2].time, "星期一三五 08:30:00 周限一三");
    EXPECT_TRUE(tasks[2].fixedPoint);
    EXPECT_EQ(tasks[2].close, "休眠(让系统处于随时可恢复状态)(强制执行)");
    EXPECT_EQ(tasks[2].open, "/bin/true|/bin/false");
    // The book's rows and states follow the records.
    ASSERT_EQ(book_.Count(), 3);
    EXPECT_TRUE(book_.State(2).kind == ScheduleKind::Weekdays && book_.State(2).weekLimit);
    EXPECT_EQ(book_.State(2).close, CloseAction::Suspend);
    EXPECT_TRUE(book_.State(2).forced);
}

TEST_F(TaskCommands, AddTakesAnIsoTimeAsTheProgramsDate)
{
    ASSERT_EQ(Run({"--add", "--time", "2027-01-05T10:00", "--popup", "开会"}).out, "1\n");
    const CommandOutcome refused = Run({"--add", "--time", "2027-02-30 10:00"});
    EXPECT_EQ(refused.exitCode, 1);
    const auto tasks = Stored();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].time, "2027年1月5日 10:00:00");
    EXPECT_TRUE(tasks[0].fixedPoint);
    EXPECT_TRUE(IsFixedPoint(book_.State(0).kind));
}

TEST_F(TaskCommands, AudioNamedRelativeToTheCallersFolder)
{
    ASSERT_EQ(Run({"--add", "--in", "5m", "--audio", "sounds/../bell.wav"}).exitCode, 0);
    EXPECT_EQ(Stored()[0].audio, (dir_ / "bell.wav").string());
}

// A file named for the sound or to open that is not there now may be there
// when the task fires: the task is added, with a warning on stderr.
struct MissingFileCase {
    Args options;                 // after --add --in 5m
    std::vector<std::string> warned;  // each in the warning, in order
};

class AddWarnsOfMissingFiles : public TaskCommands, public ::testing::WithParamInterface<MissingFileCase> {};

TEST_P(AddWarnsOfMissingFiles, AddedAnyway)
{
    std::ofstream(dir_ / "bell.wav") << "x";
    Args args{"--add", "--in", "5m"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const CommandOutcome r = Run(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "1\n");
    ASSERT_EQ(Stored().size(), 1u);
    const auto& warned = GetParam().warned;
    if (warned.empty()) {
        EXPECT_EQ(r.err, "");
        return;
    }
    std::size_t lines = 0;
    for (char c : r.err)
        lines += c == '\n';
    EXPECT_EQ(lines, warned.size()) << r.err;
    std::size_t from = 0;
    for (const std::string& w : warned) {
        const std::size_t at = r.err.find("“" + w + "”", from);
        ASSERT_NE(at, std::string::npos) << w << " in " << r.err;
        from = at;
    }
    EXPECT_NE(r.err.find("已添加"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddWarnsOfMissingFiles,
    ::testing::Values(
        MissingFileCase{{"--audio", "/no/such.wav"}, {"/no/such.wav"}},
        MissingFileCase{{"--audio", "bell.wav"}, {}},
        MissingFileCase{{"--open", "/no/such.doc|/bin/true|/no/other.doc"}, {"/no/such.doc", "/no/other.doc"}},
        MissingFileCase{{"--audio", "/no/such.mp3", "--open", "/no/such.doc"}, {"/no/such.mp3", "/no/such.doc"}},
        MissingFileCase{{"--open", "/bin/true|sh"}, {}},
        MissingFileCase{{"--visit", "http://127.0.0.1/|www.example.com"}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(TaskCommands, ListShowsRowStartedScheduleAndReminder)
{
    AddThree();
    const CommandOutcome r = Run({"--list"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "1\t1\t每天 08:30:00\t开会\n"
                     "2\t0\t倒计时 5400 (1.5 时)\t\n"
                     "3\t1\t星期一三五 08:30:00 周限一三\t\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(TaskCommands, ListShowsStoredTextsOnOneLineWithoutControlCharacters)
{
    // The editor stores whatever was typed or pasted; the terminal must not act on it.
    TimeTask t{true, false, false, "每天 08:30:00", "a\x1b[2Jb\r\nc\xc2\x9b" "31md\x7f", "", "", "", "", ""};
    ASSERT_EQ(book_.Add(t), 0) << book_.LastErrorText();
    const CommandOutcome r = Run({"--list"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "1\t1\t每天 08:30:00\ta [2Jb  c 31md \n");
}

TEST_F(TaskCommands, ListJsonGivesTheTenFieldsByName)
{
    AddThree();
    const CommandOutcome r = Run({"--list", "--json"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("\"启动\": false"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"备注\": \"第一行\\n第二行\""), std::string::npos) << r.out;
    // The same text, wrapped as an export file, reads back to the stored records.
    const ImportReading back = ReadExportJson("{\"format\":\"Vornix时间任务\",\"version\":1,\"tasks\":" + r.out + "}");
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.tasks, Stored());
}

// "下次": the next local moment the scheduler fires the task, seen from the
// context's now (31 December 2026 12:00:00); empty when it never will.
TEST_F(TaskCommands, ListJsonNamesTheNextDueTime)
{
    const struct {
        Args add;
        const char* next;
    } rows[] = {
        {{"--time", "每天 08:30:00"}, "2027-01-01 08:30:00"},
        {{"--time", "每天 13:00:00"}, "2026-12-31 13:00:00"},
        {{"--time", "系统计时 12:00:00"}, "2026-12-31 12:00:00"},
        {{"--time", "星期一 09:00:00"}, "2027-01-04 09:00:00"},
        {{"--time", "2027年3月28日 02:30:00"}, "2027-03-28 03:30:00"},
        {{"--time", "2026年12月30日 09:00:00"}, ""},
        {{"--time", "每天 08:30:00", "--stopped"}, ""},
        {{"--in", "90m"}, ""},
    };
    for (const auto& row : rows) {
        Args add = {"--add"};
        add.insert(add.end(), row.add.begin(), row.add.end());
        ASSERT_EQ(Run(add).exitCode, 0) << add[2];
    }
    const CommandOutcome r = Run({"--list", "--json"});
    ASSERT_EQ(r.exitCode, 0);
    const auto list = nlohmann::json::parse(r.out);
    ASSERT_EQ(list.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(list[i].value("下次", "<none>"), rows[i].next) << rows[i].add[1];
}

// Skipping and pausing through the command line, seen in "下次" from the
// context's now (31 December 2026 12:00:00): each skip passes one more time.
TEST_F(TaskCommands, SkipAndPauseMoveTheNextDueTime)
{
    ASSERT_EQ(Run({"--add", "--time", "每天 13:00:00"}).out, "1\n");
    ASSERT_EQ(Run({"--add", "--time", "星期五 09:00:00"}).out, "2\n");
    const struct {
        Args command;
        const char* first;
        const char* second;
    } steps[] = {
        {{"--skip", "1"}, "2027-01-01 13:00:00", "2027-01-01 09:00:00"},
        {{"--skip", "1", "2"}, "2027-01-02 13:00:00", "2027-01-08 09:00:00"},
        {{"--unskip", "1"}, "2026-12-31 13:00:00", "2027-01-08 09:00:00"},
        {{"--pause", "1", "2", "--until", "2027-02-01"}, "2027-02-01 13:00:00", "2027-02-05 09:00:00"},
        {{"--pause", "1", "--until", "2027年3月1日"}, "2027-03-01 13:00:00", "2027-02-05 09:00:00"},
        {{"--resume", "1", "2"}, "2026-12-31 13:00:00", "2027-01-08 09:00:00"},
        {{"--unskip", "2"}, "2026-12-31 13:00:00", "2027-01-01 09:00:00"},
    };
    for (const auto& step : steps) {
        const CommandOutcome r = Run(step.command);
        ASSERT_EQ(r.exitCode, 0) << step.command[0] << ": " << r.err;
        const auto list = nlohmann::json::parse(Run({"--list", "--json"}).out);
        EXPECT_EQ(list[0].value("下次", ""), step.first) << step.command[0];
        EXPECT_EQ(list[1].value("下次", ""), step.second) << step.command[0];
    }
    // Kept in the file: a book read again lists the same.
    ASSERT_EQ(Run({"--pause", "1", "--until", "2027-02-01"}).exitCode, 0);
    ASSERT_TRUE(book_.Load());
    EXPECT_EQ(nlohmann::json::parse(Run({"--list", "--json"}).out)[0].value("下次", ""), "2027-02-01 13:00:00");
}

// The calendar feed starts a held task where the program fires it again:
// skipped times and a pause move DTSTART, as "下次" moves.
TEST_F(TaskCommands, CalendarFeedStartsAfterTheHold)
{
    ASSERT_EQ(Run({"--add", "--time", "每天 13:00:00"}).out, "1\n");
    ASSERT_EQ(Run({"--add", "--time", "星期五 09:00:00"}).out, "2\n");
    ASSERT_EQ(Run({"--skip", "1", "1"}).exitCode, 0);
    ASSERT_EQ(Run({"--pause", "2", "--until", "2027-02-01"}).exitCode, 0);
    ASSERT_EQ(Run({"--export-ics", "feed.ics"}).exitCode, 0);
    const std::string feed = ReadFile(dir_ / "feed.ics");
    EXPECT_NE(feed.find("DTSTART:20270102T130000\r\n"), std::string::npos) << feed;
    EXPECT_NE(feed.find("DTSTART:20270205T090000\r\n"), std::string::npos) << feed;
}

// Export writes a task's holds in keys of their own, only when it has them;
// import brings them back with the tasks.
TEST_F(TaskCommands, ExportAndImportCarryTheHolds)
{
    ASSERT_EQ(Run({"--add", "--time", "每天 13:00:00"}).out, "1\n");
    ASSERT_EQ(Run({"--add", "--time", "星期五 09:00:00"}).out, "2\n");
    ASSERT_EQ(Run({"--add", "--time", "每天 07:00:00"}).out, "3\n");
    ASSERT_EQ(Run({"--skip", "1"}).exitCode, 0);
    ASSERT_EQ(Run({"--pause", "2", "--until", "2027-02-01"}).exitCode, 0);
    ASSERT_EQ(Run({"--export", "tasks.json"}).exitCode, 0);
    const auto file = nlohmann::json::parse(ReadFile(dir_ / "tasks.json"));
    EXPECT_EQ(file["tasks"][0].value("跳过至", ""), "2026-12-31 13:00:00");
    EXPECT_FALSE(file["tasks"][0].contains("暂停至"));
    EXPECT_EQ(file["tasks"][1].value("暂停至", ""), "2027-02-01");
    EXPECT_FALSE(file["tasks"][2].contains("跳过至"));
    EXPECT_FALSE(file["tasks"][2].contains("暂停至"));
    const std::string before = Run({"--list", "--json"}).out;

    ASSERT_EQ(Run({"--remove", "1", "2", "3"}).exitCode, 0);
    ASSERT_EQ(Run({"--import", "tasks.json"}).exitCode, 0);
    EXPECT_EQ(Run({"--list", "--json"}).out, before);
    // The running copy's way: the rows come in slices, the holds after them.
    ASSERT_EQ(Run({"--remove", "1", "2", "3"}).exitCode, 0);
    CommandContext context;
    context.workingDirectory = dir_;
    TaskCommand import;
    import.kind = CommandKind::Import;
    import.file = "tasks.json";
    auto steps = LongCommandSteps(book_, import, context);
    ASSERT_TRUE(steps.has_value());
    ASSERT_EQ(RunCommandSteps(book_, std::move(*steps)).exitCode, 0);
    EXPECT_EQ(Run({"--list", "--json"}).out, before);

    std::string bad = ReadFile(dir_ / "tasks.json");
    bad.replace(bad.find("2027-02-01"), 10, "2027-13-01");
    WriteFile(dir_ / "bad.json", bad);
    const CommandOutcome r = Run({"--import", "bad.json"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "第 2 个任务的“暂停至”：应为日期，例：2027-01-05\n");
}

TEST_F(TaskCommands, SkipAndPauseRefuseWhatTheyCannotDo)
{
    ASSERT_EQ(Run({"--add", "--time", "每天 13:00:00"}).out, "1\n");
    ASSERT_EQ(Run({"--add", "--in", "90m"}).out, "2\n");
    ASSERT_EQ(Run({"--add", "--time", "2026年12月30日 09:00:00"}).out, "3\n");
    const struct {
        Args command;
        const char* error;
    } rows[] = {
        {{"--skip"}, "--skip 需要至少一个行号"},
        {{"--skip", "4"}, "没有第 4 行（共 3 个任务）"},
        {{"--skip", "2"}, "第 2 行不是按时刻触发的任务"},
        {{"--skip", "3"}, "第 3 行不会再触发，没有可跳过的"},
        {{"--pause", "1"}, "--pause 需要 --until 日期"},
        {{"--pause", "1", "--until", "明天"}, "--until 的日期“明天”不对（例：2027-01-05 或 2027年1月5日）"},
        {{"--skip", "1", "--until", "2027-01-05"}, "--until 只能和 --pause 一起用"},
        {{"--pause", "2", "--until", "2027-01-05"}, "第 2 行不是按时刻触发的任务"},
    };
    for (const auto& row : rows) {
        const CommandOutcome r = Run(row.command);
        EXPECT_EQ(r.exitCode, 1) << row.error;
        EXPECT_EQ(r.err, std::string(row.error) + "\n");
    }
    EXPECT_EQ(nlohmann::json::parse(Run({"--list", "--json"}).out)[0].value("下次", ""), "2026-12-31 13:00:00");
}

TEST_F(TaskCommands, StartStopAndRemoveSeveralRows)
{
    AddThree();
    ASSERT_EQ(Run({"--add", "--in", "1h"}).out, "4\n");
    ASSERT_EQ(Run({"--add", "--in", "2h"}).out, "5\n");
    EXPECT_EQ(Run({"--stop", "1", "3"}).exitCode, 0);
    EXPECT_EQ(Run({"--start", "2"}).exitCode, 0);
    auto tasks = Stored();
    EXPECT_FALSE(tasks[0].started);
    EXPECT_TRUE(tasks[1].started);
    EXPECT_FALSE(tasks[2].started);
    EXPECT_FALSE(book_.State(0).started);
    EXPECT_TRUE(book_.State(1).started);

    EXPECT_EQ(Run({"--remove", "1", "3", "1"}).exitCode, 0);
    tasks = Stored();
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[0].time, "倒计时 5400 (1.5 时)");
    EXPECT_EQ(tasks[1].time, "倒计时 3600 (1 时)");
    EXPECT_EQ(tasks[2].time, "倒计时 7200 (2 时)");
    ASSERT_EQ(book_.Count(), 3);
    EXPECT_EQ(book_.State(1).totalSeconds, 3600);
}

struct BadInput {
    Args args;
    const char* says;
    std::optional<std::string> standardInput = std::nullopt;
};

class TaskCommandsRefuse : public TaskCommands, public ::testing::WithParamInterface<BadInput> {};

// Bad input: one line on stderr, exit code 1, and the database as it was.
TEST_P(TaskCommandsRefuse, OneLineExitOneNothingStored)
{
    AddThree();
    const auto before = Stored();
    const CommandOutcome r = Run(GetParam().args, GetParam().standardInput);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(r.err.ends_with("\n"));
    EXPECT_TRUE(test::IsPlainLine(std::string_view(r.err).substr(0, r.err.size() - 1)));
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(book_.Count(), static_cast<int>(before.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaskCommandsRefuse,
    ::testing::Values(
        BadInput{{"--add", "--in", "5m", "--popup", Repeat("长", 257)}, "--popup（提示）太长：最多 512 字节（汉字算 2 字节），这段有 514 字节"},
        BadInput{{"--add", "--in", "5m", "--notes", Repeat("x", 513)}, "最多 512 字节"},
        BadInput{{"--add", "--in", "5m", "--audio", "/" + Repeat("a", 600)}, "音频"},
        BadInput{{"--add", "--in", "2147483648s"}, "2147483647"},
        BadInput{{"--add", "--in", "3551w"}, "2147483647"},
        BadInput{{"--add", "--time", "倒计时 2147483648"}, "2147483647"},
        BadInput{{"--add", "--time", "每日 08:30:00"}, "不是程序的格式"},
        BadInput{{"--add", "--time", "星期八 08:30:00"}, "星期"},
        BadInput{{"--add", "--every-day", "8.30"}, "--every-day"},
        BadInput{{"--add", "--time", "每天 08:30:00", "--in", "5m"}, "只能给一个"},
        BadInput{{"--add", "--popup", "x"}, "需要 --time"},
        BadInput{{"--add", "--in", "5m", "--close", "7"}, "--close"},
        BadInput{{"--add", "--in", "5m", "--forced"}, "--forced"},
        BadInput{{"--add", "--in", "5m", "--notes", "bad\xff"}, "UTF-8"},
        BadInput{{"--add", "--in", "5m", "--open", "a\nb"}, "控制字符"},
        BadInput{{"--add", "--in", "5m", "--popup", "a\xc2\x9b" "31m"}, "控制字符"},  // U+009B, a terminal's CSI
        // Direction overrides and marks would show a path or an address as another.
        BadInput{{"--add", "--in", "5m", "--open", "/tmp/invoice\u202Egpj.exe"}, "--open（打开）含有改变文字方向的格式字符"},
        BadInput{{"--add", "--in", "5m", "--audio", "/tmp/\u2066铃声\u2069.wav"}, "--audio（音频）含有改变文字方向的格式字符"},
        BadInput{{"--add", "--in", "5m", "--visit", "https://example.com/\u200Fmoc.knab"}, "改变文字方向"},
        BadInput{{"--add", "--in", "5m", "--visit", "\u202Ahttps://a"}, "改变文字方向"},
        BadInput{{"--start", "4"}, "没有第 4 行"},
        BadInput{{"--stop", "1", "9"}, "没有第 9 行"},
        BadInput{{"--remove", "2", "4"}, "没有第 4 行"},
        BadInput{{"--import", "missing.json"}, "无法打开"},
        // "-" is the caller's standard input, never a file of that name.
        BadInput{{"--import", "-"}, "标准输入"},
        BadInput{{"--import", "-"}, "不是有效的 JSON", ""},
        BadInput{{"--import", "-"}, "太大", std::string(kMaxImportBytes + 1, ' ')},
        BadInput{{"--list", "--popup", "x"}, "只能和 --add"},
        // What the caller typed is shown on one line, as plain text, and not at any length.
        BadInput{{"--add", "--in", "5\x1b[2J\nm"}, "时长"},
        BadInput{{"--add", "--every-day", "8:30\r\n\x1b]0;title\x07"}, "--every-day"},
        BadInput{{"--add", "--time", Repeat("每", 30000)}, "不是程序的格式"},
        BadInput{{"--add", "--time", "倒计时 5400\xc2\x9b" "2J"}, "控制字符"},
        BadInput{{"--add", "--in", Repeat("9", 100000)}, "时长"},
        BadInput{{"--add", "--in", "5m", "--colour\n\x1b[31m"}, "未知选项"},
        BadInput{{"--list", "extra\nline"}, "多余的参数"},
        BadInput{{"--start", "1\n2"}, "行号"},
        BadInput{{"--start", Repeat("一", 50000)}, "行号"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(TaskCommands, ExportClearImportGivesIdenticalRecords)
{
    AddThree();
    ASSERT_EQ(Run({"--add", "--time", "2027年1月5日 09:00:00", "--popup", "a,b;c\\d \"引号\""}).exitCode, 0);
    ASSERT_EQ(Run({"--add", "--time", "系统计时 01:30:00", "--audio", "/tmp/铃声.wav"}).exitCode, 0);
    const auto before = Stored();

    const CommandOutcome exported = Run({"--export", "tasks.json"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    ASSERT_TRUE(book_.Clear());
    ASSERT_TRUE(Stored().empty());

    const CommandOutcome imported = Run({"--import", (dir_ / "tasks.json").string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "导入了 5 个任务（第 1 至 5 行）\n");
    EXPECT_EQ(Stored(), before);
    ASSERT_EQ(book_.Count(), 5);
    EXPECT_EQ(book_.State(3).kind, ScheduleKind::GivenDate);
    EXPECT_EQ(book_.State(4).kind, ScheduleKind::SystemTiming);
}

TEST_F(TaskCommands, ImportWithOneBadTaskImportsNothing)
{
    AddThree();
    ASSERT_EQ(Run({"--export", "tasks.json"}).exitCode, 0);
    std::string text = ReadFile(dir_ / "tasks.json");
    // The third task's schedule no longer parses.
    const std::size_t at = text.find("星期一三五 08:30:00 周限一三");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string("星期一三五 08:30:00 周限一三").size(), "星期一三五 08:30:00 周限七");
    WriteFile(dir_ / "bad.json", text);

    const auto before = Stored();
    const CommandOutcome r = Run({"--import", "bad.json"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("第 3 个任务的“时间”"), std::string::npos) << r.err;
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(book_.Count(), 3);
}

TEST_F(TaskCommands, ExportToStandardOutput)
{
    AddThree();
    const CommandOutcome r = Run({"--export", "-"});
    ASSERT_EQ(r.exitCode, 0);
    const ImportReading back = ReadExportJson(r.out);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.tasks, Stored());
}

TEST_F(TaskCommands, ExportToStandardOutputImportFromStandardInput)
{
    AddThree();
    const auto before = Stored();
    // A file named "-" in the caller's folder is not what "-" means.
    WriteFile(dir_ / "-", "不是 JSON");
    const CommandOutcome exported = Run({"--export", "-"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    ASSERT_TRUE(book_.Clear());

    const CommandOutcome imported = Run({"--import", "-"}, exported.out);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "导入了 3 个任务（第 1 至 3 行）\n");
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(ReadFile(dir_ / "-"), "不是 JSON");
}

TEST_F(TaskCommands, CalendarLeavesOutTimersAndListsThemOnStderr)
{
    AddThree();
    ASSERT_EQ(Run({"--start", "2"}).exitCode, 0);
    const CommandOutcome r = Run({"--export-ics", "feed.ics"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "没有写入日历：第 2 行“倒计时 5400 (1.5 时)”，定时器没有日历形式\n");
    std::string feed = ReadFile(dir_ / "feed.ics");
    for (std::size_t at = feed.find("\r\n "); at != std::string::npos; at = feed.find("\r\n ", at))
        feed.erase(at, 3);  // unfolded
    EXPECT_NE(feed.find("RRULE:FREQ=DAILY\r\n"), std::string::npos) << feed;
    EXPECT_NE(feed.find("SUMMARY:开会\r\n"), std::string::npos);
    EXPECT_NE(feed.find("RRULE:FREQ=MONTHLY;BYDAY=MO,WE,FR;BYMONTHDAY=1,2,3,4,5,6,7,15,16,17,18,19,20,21\r\n"),
              std::string::npos)
        << feed;
}

}  // namespace
}  // namespace vornix
