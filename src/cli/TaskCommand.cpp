/*
 * Reads command-line arguments into a TaskCommand. A table maps each command word to its kind.
 * ParseTaskCommand walks the arguments once: it accepts one command word, row numbers after
 * row-taking commands, and add options whose value follows '=' or is the next argument. Once the
 * walk ends it checks which options go with which command. IsTaskCommand only looks for a command
 * word anywhere. TaskCommandHelp writes the help text using the name the user called the program
 * by.
 */
#include "cli/TaskCommand.h"

#include <string_view>

#include "cli/ShownInput.h"
#include "tasks/DateValue.h"

namespace vornix {

namespace {

struct CommandWord {
    std::string_view name;
    CommandKind kind;
};

// FindCommand searches this table in order. A new command needs an entry here, plus TakesFile or
// TakesRows when it takes a file or rows.
constexpr CommandWord kCommands[] = {
    {"--list", CommandKind::List},         {"--add", CommandKind::Add},
    {"--start", CommandKind::Start},       {"--stop", CommandKind::Stop},
    {"--remove", CommandKind::Remove},     {"--export", CommandKind::Export},
    {"--import", CommandKind::Import},     {"--export-ics", CommandKind::ExportIcs},
    {"--skip", CommandKind::Skip},         {"--unskip", CommandKind::Unskip},
    {"--pause", CommandKind::Pause},       {"--resume", CommandKind::Resume},
    {"--sync", CommandKind::Sync},
};

// "--name=value" splits into name and value.
std::string_view OptionName(std::string_view arg)
{
    const std::size_t eq = arg.find('=');
    // Only the first '=' splits, so a value may hold more: "--time=a=b" has the name "--time".
    return eq == std::string_view::npos ? arg : arg.substr(0, eq);
}

const CommandWord* FindCommand(std::string_view name)
{
    for (const CommandWord& c : kCommands)
        if (c.name == name)
            return &c;
    return nullptr;
}

bool TakesFile(CommandKind k)
{
    // These commands need a non-empty file value; "-" is accepted here.
    return k == CommandKind::Export || k == CommandKind::Import || k == CommandKind::ExportIcs;
}

bool TakesRows(CommandKind k)
{
    // These commands take positional row numbers after them.
    return k == CommandKind::Start || k == CommandKind::Stop || k == CommandKind::Remove || k == CommandKind::Skip ||
           k == CommandKind::Unskip || k == CommandKind::Pause || k == CommandKind::Resume;
}

ParsedCommand Fail(std::string error)
{
    return {std::nullopt, std::move(error)};
}

}  // namespace

bool IsTaskCommand(const std::vector<std::string>& arguments)
{
    // Any argument starting with "--" whose name is a command word counts, even if the line fails
    // to parse later; other arguments are ignored.
    for (const std::string& a : arguments)
        if (a.starts_with("--") && FindCommand(OptionName(a)))
            return true;
    return false;
}

ParsedCommand ParseTaskCommand(const std::vector<std::string>& args)
{
    TaskCommand cmd;
    const CommandWord* command = nullptr;
    bool addOptionSeen = false;
    bool rowsSeen = false;
    std::string addOptionName;
    std::optional<std::string> until;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.starts_with("--")) {
            // A bare argument is a row only once a row-taking command has been seen: "1 --start"
            // fails as an extra argument.
            if (command && TakesRows(command->kind)) {
                std::string_view digits = arg;
                int row = 0;
                // At most 9 digits so row fits in an int; once a bad character appears ok stays
                // false, and a row of 0 is refused below.
                bool ok = !digits.empty() && digits.size() <= 9;
                for (char c : digits) {
                    ok = ok && c >= '0' && c <= '9';
                    row = ok ? row * 10 + (c - '0') : 0;
                }
                if (!ok || row < 1)
                    return Fail("行号“" + ShownInput(arg) + "”应为 1 起的整数");
                // Repeated rows are kept in order; the runner's skip relies on repeats.
                cmd.rows.push_back(row);
                rowsSeen = true;
                continue;
            }
            return Fail("多余的参数“" + ShownInput(arg) + "”");
        }
        const std::string_view name = OptionName(arg);
        const bool inlineValue = name.size() != arg.size();
        // The option's value: after "=", else the next argument whatever it looks like.
        auto value = [&](std::string& out) {
            // value() moves i past the argument it takes, so the loop does not read that argument
            // again.
            if (inlineValue) {
                out = arg.substr(name.size() + 1);
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        if (const CommandWord* c = FindCommand(name)) {
            // A second command word anywhere on the line is refused, even the same one.
            if (command)
                return Fail("一次只能给一个命令：" + std::string(command->name) + " 和 " + std::string(name));
            command = c;
            cmd.kind = c->kind;
            if (TakesFile(c->kind)) {
                if (!value(cmd.file) || cmd.file.empty())
                    return Fail(std::string(name) + " 需要一个文件名");
            } else if (inlineValue) {
                return Fail(std::string(name) + " 不带值");
            }
            continue;
        }
        if (name == "--json") {
            if (inlineValue)
                return Fail("--json 不带值");
            cmd.json = true;
            continue;
        }
        // --until is held aside and checked only after the loop, once the command is known.
        if (name == "--until") {
            std::string v;
            if (until)
                return Fail("--until 只能给一次");
            if (!value(v))
                return Fail("--until 需要一个日期");
            until = std::move(v);
            continue;
        }
        // Each add option points at its field in cmd.add. A text option may be given once, while a
        // flag may be repeated without error.
        std::optional<std::string>* text = nullptr;
        bool* flag = nullptr;
        if (name == "--time") text = &cmd.add.time;
        else if (name == "--in") text = &cmd.add.in;
        else if (name == "--every-day") text = &cmd.add.everyDay;
        else if (name == "--popup") text = &cmd.add.popup;
        else if (name == "--audio") text = &cmd.add.audio;
        else if (name == "--open") text = &cmd.add.open;
        else if (name == "--visit") text = &cmd.add.visit;
        else if (name == "--close") text = &cmd.add.close;
        else if (name == "--notes") text = &cmd.add.notes;
        else if (name == "--forced") flag = &cmd.add.forced;
        else if (name == "--loop") flag = &cmd.add.loop;
        else if (name == "--stopped") flag = &cmd.add.stopped;
        else
            return Fail("未知选项“" + ShownInput(name) + "”（--help 列出全部命令）");
        // The last add option seen is kept to name it when the command turns out not to be --add.
        addOptionSeen = true;
        addOptionName = name;
        if (flag) {
            if (inlineValue)
                return Fail(std::string(name) + " 不带值");
            *flag = true;
        } else {
            if (text->has_value())
                return Fail(std::string(name) + " 只能给一次");
            std::string v;
            if (!value(v))
                return Fail(std::string(name) + " 需要一个值");
            *text = std::move(v);
        }
    }
    // The checks that need the whole line run from here on, after every argument has been read.
    if (!command)
        return Fail("没有命令（--list、--add、--start、--stop、--remove、--skip、--unskip、--pause、--resume、--export、"
                    "--import、--export-ics、--sync）");
    if (addOptionSeen && cmd.kind != CommandKind::Add)
        return Fail(addOptionName + " 只能和 --add 一起用");
    if (cmd.json && cmd.kind != CommandKind::List)
        return Fail("--json 只能和 --list 一起用");
    if (TakesRows(cmd.kind) && !rowsSeen)
        return Fail(std::string(command->name) + " 需要至少一个行号");
    if (until && cmd.kind != CommandKind::Pause)
        return Fail("--until 只能和 --pause 一起用");
    if (cmd.kind == CommandKind::Pause) {
        if (!until)
            return Fail("--pause 需要 --until 日期");
        // A date that does not read gives kNoDateValue; the negated range test also refuses NaN.
        const double day = ReadDateText(*until);
        if (day == kNoDateValue || !(day >= kMinDateValue && day <= kMaxDateValue))
            return Fail("--until 的日期“" + ShownInput(*until) + "”不对（例：2027-01-05 或 2027年1月5日）");
        cmd.until = DatePartOf(day);
    }
    return {std::move(cmd), {}};
}

std::string TaskCommandHelp(const std::string& command)
{
    std::string help =
        "任务命令（有程序在同一数据文件夹上运行时由它执行，列表立即更新；\n"
        "否则直接改数据库）：\n"
        "  --list [--json]        列出任务：行号、启动(1/0)、目标时间、提示\n"
        "                         例：Vornix时间 --list --json\n"
        "  --add 选项...          添加任务并输出新行号；时间三选一：\n"
        "      --time 文本        程序的时间格式，例：--time \"星期一三五 08:30:00 周限一三\"，\n"
        "                         或日期和时刻，例：--time \"2027-01-05 09:00\"\n"
        "      --in 时长          倒计时，单位 s m h d w，例：--in 90m\n"
        "      --every-day 时刻   每天，例：--every-day 08:30\n"
        "      --popup 文本  --audio 文件  --open 文本  --visit 网址  --notes 文本\n"
        "      --close N [--forced]  关闭系统：1 关机 2 重启 3 注销 4 休眠 5 冬眠 6 关灯\n"
        "      --loop（循环启动） --stopped（添加后不启动）\n"
        "                         例：Vornix时间 --add --every-day 08:30 --popup 开会\n"
        "  --start 行号...        启动任务，例：Vornix时间 --start 1 3\n"
        "  --stop 行号...         停止任务，例：Vornix时间 --stop 2\n"
        "  --remove 行号...       删除任务（从最高行起），例：Vornix时间 --remove 2 5\n"
        "  --skip 行号...         跳过下一次（每用一次多跳过一次），例：Vornix时间 --skip 1\n"
        "  --unskip 行号...       取消跳过，例：Vornix时间 --unskip 1\n"
        "  --pause 行号... --until 日期  暂停到那一天（那天起再提醒），\n"
        "                         例：Vornix时间 --pause 1 --until 2027-01-05\n"
        "  --resume 行号...       继续（结束暂停），例：Vornix时间 --resume 1\n"
        "  --export 文件          把全部任务导出为 JSON，例：Vornix时间 --export 任务.json\n"
        "  --import 文件          导入 JSON 里的全部任务（有一个不对就都不导入），\n"
        "                         例：Vornix时间 --import 任务.json\n"
        "  --export-ics 文件      已启动的固定点任务写成 iCalendar 日历，\n"
        "                         例：Vornix时间 --export-ics 提醒.ics\n"
        "  --sync                 与设置文件 [同步] 地址 的 CalDAV 日历同步一次，\n"
        "                         密码从 VORNIX_SYNC_PASSWORD_FILE 指名的文件读（权限 0600）\n"
        "文件名为 - 时 --export 写到标准输出，--import 从标准输入读（管道或重定向），\n"
        "                         例：Vornix时间 --export - | ssh 主机 Vornix时间 --import -\n"
        "输入有误时在标准错误输出一行说明，退出码 1，什么也不保存。\n";
    // Examples are written with the product name; the user calls it as they do.
    static const std::string kWritten = "Vornix时间 ";
    // After each replacement the search resumes past the inserted text (command plus one space). A
    // command name that itself contains the product name is therefore not replaced again. For
    // example, "./vt" turns each "Vornix时间 " into "./vt ".
    for (std::size_t at = help.find(kWritten); at != std::string::npos;
         at = help.find(kWritten, at + command.size() + 1))
        help.replace(at, kWritten.size(), command + " ");
    return help;
}

}  // namespace vornix
