/*
 * Tests the task export file. ExportToJson writes a task list, and ReadExportJson reads one back
 * into an ImportReading that holds ok, the tasks and an error text. One case writes tasks with
 * awkward characters and empty fields and expects the same list back. The parameterised table
 * builds refused files with FileWith and TaskWith, and expects ok to be false, no tasks, an error
 * holding the given phrase, and an error that test::IsPlainLine accepts.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/CliTestSupport.h"
#include "cli/TaskJson.h"

namespace vornix {
namespace {

// A task with every field the reader requires, used unchanged as a valid entry and as the base
// that TaskWith alters.
const char* const kGoodTask =
    R"({"启动":true,"类型":true,"循环":false,"时间":"每天 08:30:00","提示":"开会","音频":"","打开":"","访问":"","关闭":"","备注":""})";

std::string FileWith(const std::string& tasks)
{
    // Wraps task objects in the envelope the reader accepts: the format tag, version 1 and the
    // tasks array.
    return R"({"format":"Vornix时间任务","version":1,"tasks":[)" + tasks + "]}";
}

// The good task with one field's JSON value replaced, or the key removed when value is empty.
std::string TaskWith(const std::string& key, const std::string& value)
{
    // ordered_json keeps the keys in kGoodTask's order when dumped, so only the chosen field
    // differs from the original.
    auto task = nlohmann::ordered_json::parse(kGoodTask);
    // Because an empty value removes the key, a field meant to hold empty text must be passed with
    // its quotes.
    if (value.empty())
        task.erase(key);
    else
        task[key] = nlohmann::ordered_json::parse(value);
    return task.dump();
}

TEST(TaskJson, ExportReadsBackToTheSameTasks)
{
    // The first task carries a newline, a tab, quotes and a backslash to exercise escaping; the
    // second has every text field empty.
    const std::vector<TimeTask> tasks = {
        {true, true, true, "星期六 09:00:00 周限五", "第一行\n第二行\t\"引\"\\", "/tmp/a b.wav", "x|y", "http://h/?a=1&b=2",
         "关灯(关闭显示器以省电)(强制执行)", "备注"},
        {false, false, false, "正计时 3630 (1.00833333 时)", "", "", "", "", "", ""},
    };
    const ImportReading r = ReadExportJson(ExportToJson(tasks));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.tasks, tasks);
}

TEST(TaskJson, AnEmptyListIsAValidFile)
{
    const ImportReading r = ReadExportJson(ExportToJson({}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.tasks.empty());
}

struct BadFile {
    std::string text;
    const char* says;
};

class TaskJsonRefused : public ::testing::TestWithParam<BadFile> {};

TEST_P(TaskJsonRefused, NamesThePositionAndField)
{
    const ImportReading r = ReadExportJson(GetParam().text);
    EXPECT_FALSE(r.ok);
    // A refused file keeps none of its tasks, even the valid ones before the fault.
    EXPECT_TRUE(r.tasks.empty());
    EXPECT_NE(r.error.find(GetParam().says), std::string::npos) << r.error;
    EXPECT_TRUE(test::IsPlainLine(r.error));
}

// Tasks are counted from 1, and the first bad one is named; for example, {} at position 2 fails on
// its first field, 启动. 601 characters of text, one of them CJK, are refused as too long, and any
// direction-changing format character in a path or link is refused. A file one byte over
// kMaxImportBytes, even of spaces, is refused as too big. A JSON syntax fault is reported with the
// byte offset where it was found.
INSTANTIATE_TEST_SUITE_P(
    Files, TaskJsonRefused,
    ::testing::Values(
        BadFile{"", "不是有效的 JSON"}, BadFile{"{\"format\":", "不是有效的 JSON"},
        BadFile{"[]", "不是 Vornix时间 的任务导出文件"},
        BadFile{R"({"format":"other","version":1,"tasks":[]})", "不是 Vornix时间 的任务导出文件"},
        BadFile{R"({"format":"Vornix时间任务","version":2,"tasks":[]})", "版本"},
        BadFile{R"({"format":"Vornix时间任务","version":"1","tasks":[]})", "版本"},
        BadFile{R"({"format":"Vornix时间任务","version":1})", "tasks"},
        BadFile{FileWith(std::string(kGoodTask) + ",[]"), "第 2 个任务：不是一个对象"},
        BadFile{FileWith(std::string(kGoodTask) + "," + kGoodTask + "," + TaskWith("时间", "\"每天 25:00:00\"")),
                "第 3 个任务的“时间”"},
        BadFile{FileWith(TaskWith("启动", "1")), "第 1 个任务的“启动”：应为 true 或 false"},
        BadFile{FileWith(TaskWith("提示", "null")), "第 1 个任务的“提示”：应为文字"},
        BadFile{FileWith(TaskWith("备注", "")), "第 1 个任务的“备注”：缺少这个字段"},
        BadFile{FileWith(TaskWith("类型", "false")), "第 1 个任务的“类型”"},
        BadFile{FileWith(TaskWith("关闭", "\"关机\"")), "第 1 个任务的“关闭”"},
        BadFile{FileWith(TaskWith("时间", "\"每天 8:30:00\"")), "应写作“每天 08:30:00”"},
        BadFile{FileWith(TaskWith("时间", "\"星期 08:30:00\"")), "第 1 个任务的“时间”：时间文本“星期 08:30:00”没有选择星期几"},
        BadFile{FileWith(TaskWith("时间", "\"星期一 08:30:00 周限\"")), "周限没有选择第几周"},
        BadFile{FileWith(TaskWith("提示", "\"" + std::string(300, 'x') + "\\u4e00" + std::string(300, 'x') + "\"")),
                "第 1 个任务的“提示”：太长"},
        BadFile{FileWith(TaskWith("音频", "\"a\\u0000b\"")), "控制字符"},
        BadFile{FileWith(TaskWith("打开", "\"/tmp/invoice\\u202egpj.exe\"")), "第 1 个任务的“打开”：含有改变文字方向的格式字符"},
        BadFile{FileWith(TaskWith("访问", "\"https://a/\\u2067x\"")), "第 1 个任务的“访问”：含有改变文字方向"},
        BadFile{FileWith(TaskWith("音频", "\"a\\u200eb.wav\"")), "第 1 个任务的“音频”：含有改变文字方向"},
        BadFile{FileWith(std::string(kGoodTask).insert(1, "\"提醒\":\"x\",")), "第 1 个任务的“提醒”"},
        BadFile{FileWith(TaskWith("提示", "{\"a\":[[[]]]}")), "嵌套太深"},
        BadFile{std::string(100000, '[') , "嵌套太深"},
        // The depth limit sits exactly under a task's values, and is met before any later fault.
        BadFile{"[[[]]]", "不是 Vornix时间 的任务导出文件"},
        BadFile{"[[[[]]]]", "嵌套太深"},
        BadFile{FileWith(TaskWith("提示", "[]")), "嵌套太深"},
        BadFile{FileWith(TaskWith("提示", "{}")), "嵌套太深"},
        BadFile{FileWith(TaskWith("提示", "{\"a\":[[[]]]}")) + "garbage", "嵌套太深"},
        BadFile{R"({"format":"Vornix时间任务",,"tasks":[[[[]]]]})", "不是有效的 JSON（第 32 字节附近）"},
        BadFile{FileWith(std::string(kGoodTask) + ",{},{}"), "第 2 个任务的“启动”：缺少这个字段"},
        BadFile{std::string(kMaxImportBytes + 1, ' '), "太大"},
        // Numbers past a double's range: the reader throws a kind of its own.
        BadFile{R"({"format":"Vornix时间任务","version":1e999,"tasks":[]})", "不是有效的 JSON"},
        BadFile{FileWith(std::string(kGoodTask).insert(1, "\"循环\":-2.5e400,")), "不是有效的 JSON"},
        // A field name from the file is shown on one line, as plain text, and not at any length.
        BadFile{FileWith(std::string(kGoodTask).insert(1, "\"提醒\\n\\u001b[2J\\u009b\":\"x\",")), "第 1 个任务的“提醒"},
        BadFile{FileWith(std::string(kGoodTask).insert(1, "\"" + std::string(100000, 'k') + "\":1,")), "第 1 个任务的“kkk"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace vornix
