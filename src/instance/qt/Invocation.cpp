/*
 * Turns the arguments after the program name into an Invocation. Task commands go to
 * ParseTaskCommand; everything else goes through a QCommandLineParser that knows help, version and
 * Qt's own options, and the leftover plain arguments become startArguments. OutcomeOfLine then
 * answers the kinds that need neither a window nor a task run with an exit code and text. The
 * remaining functions build the text the user sees: the command name, help, version and the
 * foreign-lock message.
 */
#include "instance/qt/Invocation.h"

#include <QCommandLineParser>
#include <QStringList>

namespace vornix {

namespace {

// Options QGuiApplication and QApplication read for themselves; accepted here
// so they reach Qt (a session manager restarts the program with -session).
const char* const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                       "qmljsdebugger", "qwindowgeometry", "qwindowicon",
                                       "qwindowtitle", "session", "display", "geometry", "title",
                                       "name", "style", "stylesheet"};
// These options take no value; they are listed only so that the parse does not fail on them as
// unknown options.
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Help, version, Qt's options and the start-up arguments.
Invocation ParseWindowStart(const std::vector<std::string>& arguments)
{
    QCommandLineParser parser;
    // Reads "-session x" as the long option "session", the single-dash form Qt's own options use,
    // while "-h" and "-v" still match their one-letter names.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : kQtValueOptions) {
        // Giving a value name makes the option take a value, so the following argument is consumed
        // with it instead of ending up among the plain arguments.
        QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
    for (const char* name : kQtFlagOptions) {
        QCommandLineOption o(QString::fromLatin1(name));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }

    // The parser skips the first entry as the program's.
    QStringList line{QString::fromUtf8(kProductName)};
    for (const std::string& a : arguments)
        line << QString::fromStdString(a);
    Invocation invocation;
    // Fails on an unknown option or on a value option given without its value.
    if (!parser.parse(line)) {
        invocation.kind = Invocation::Kind::UsageError;
        const QStringList unknown = parser.unknownOptionNames();
        const QString& name = unknown.isEmpty() ? QString() : unknown.first();
        // A one-letter name is shown with one dash and a longer one with two, so "x" becomes "-x"
        // and "foo" becomes "--foo"; without an unknown name the parser's own error text is used.
        invocation.error = (unknown.isEmpty() ? parser.errorText()
                                              : QStringLiteral("未知选项：%1%2").arg(name.size() == 1 ? "-" : "--", name))
                               .toStdString();
        return invocation;
    }
    // Help wins when both help and version are given.
    if (parser.isSet(help))
        invocation.kind = Invocation::Kind::Help;
    else if (parser.isSet(version))
        invocation.kind = Invocation::Kind::Version;
    // Plain arguments are joined with no separator, so "a" "b" gives "ab", and the result is
    // compared as a whole.
    invocation.startArguments = parser.positionalArguments().join(QString()).toStdString();
    return invocation;
}

}  // namespace

Invocation ParseInvocation(const std::vector<std::string>& arguments)
{
    // A task command is parsed by its own rules and never passes through the Qt option parser.
    if (!IsTaskCommand(arguments))
        return ParseWindowStart(arguments);
    Invocation invocation;
    invocation.kind = Invocation::Kind::TaskCommand;
    invocation.task = ParseTaskCommand(arguments);
    return invocation;
}

std::optional<CommandOutcome> OutcomeOfLine(const Invocation& invocation, const std::string& command)
{
    switch (invocation.kind) {
    case Invocation::Kind::Help:
        return CommandOutcome{0, HelpText(command), {}};
    case Invocation::Kind::Version:
        return CommandOutcome{0, VersionText() + "\n", {}};
    case Invocation::Kind::UsageError:
        return CommandOutcome{kExitUsage, {}, invocation.error + "\n" + HelpText(command)};
    case Invocation::Kind::TaskCommand:
        // A task command that failed to parse answers with its own error; a parsed one yields
        // nothing here, so the caller runs it.
        if (!invocation.task.command)
            return CommandOutcome{kCommandFailed, {}, invocation.task.error + "\n"};
        break;
    case Invocation::Kind::Window:
        break;
    }
    return std::nullopt;
}

std::string CommandName(const std::string& program)
{
    const QString path = QString::fromUtf8(program);
    // lastIndexOf gives -1 when there is no slash, so mid(0) keeps the whole text;
    // "/usr/bin/vornix" gives "vornix".
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The name must be 1 to 64 characters, and the loop below rejects any whitespace, control,
    // format, unassigned or surrogate character.
    bool plain = !name.isEmpty() && name.size() <= 64;
    for (const QChar c : name) {
        const QChar::Category k = c.category();
        plain = plain && !c.isSpace() && k != QChar::Other_Control && k != QChar::Other_Format &&
                k != QChar::Other_NotAssigned && k != QChar::Other_Surrogate;
    }
    return plain ? name.toStdString() : std::string(kProductName);
}

std::string HelpText(const std::string& command)
{
    return "用法：" + command +
           " [选项] [最小化]\n"
           "定时提醒与自动执行：按时播放声音、打开文件和网址、关闭系统、弹出提示。\n"
           "\n"
           "  最小化           启动后隐藏在托盘区（没有托盘时最小化窗口）\n"
           "  -h, --help       显示本帮助后退出\n"
           "  -v, --version    显示版本后退出\n"
           "  --take-over-lock 接管另一台计算机留在数据文件夹里的锁（那边的程序已不在运行时）\n"
           "\n"
           "同一数据文件夹上已有一个程序在运行时，再次启动会把窗口显示到最前\n"
           "（带“最小化”时什么也不做）然后退出。\n"
           "数据文件夹：环境变量 VORNIX_HOME；否则程序所在文件夹里已有任务数据库、\n"
           "设置文件或名为 portable 的文件时就是该文件夹；否则为\n"
           "$XDG_DATA_HOME/Vornix时间（默认 ~/.local/share/Vornix时间）。\n"
           "\n" +
           TaskCommandHelp(command);
}

std::string ForeignLockText(const std::string& folder, const std::string& host, std::int64_t process)
{
    return "数据文件夹 " + folder + " 被另一台计算机“" + host + "”上的Vornix时间（进程 " + std::to_string(process) +
           "）锁定。\n"
           "如果那边的程序已经不在运行，可以接管这个锁；两台计算机同时使用同一个数据文件夹会损坏任务数据。";
}

std::string VersionText()
{
    // Carries no trailing newline; OutcomeOfLine adds one for the version answer.
    return std::string(kProductName) + ' ' + kProductVersion;
}

}  // namespace vornix
