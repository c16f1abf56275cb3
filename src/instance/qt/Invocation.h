#pragma once
// The program's command line: --help, --version, the task commands (--list,
// --add, ...: run without a window) and the start-up argument text (the plain
// arguments joined with nothing between them, "最小化" starting it in the
// tray). Qt's own options (-platform, -session, ...) pass.
#include <QString>
#include <QStringList>

namespace vornix {

struct CommandLine {
    // Tasks: the task commands read the arguments themselves.
    enum class Action { Window, Help, Version, Error, Tasks };
    Action action = Action::Window;
    QString startArguments;
    QString error;  // Error: what was wrong, one line
};

// arguments[0] is the program.
CommandLine ParseCommandLine(const QStringList& arguments);

// Exit codes: help and version 0, a wrong command line 2.
inline constexpr int kExitUsage = 2;

// Given anywhere on the command line: a lock left on another machine is taken
// over without asking. Taken out before the rest is read.
inline constexpr char kTakeOverLockOption[] = "--take-over-lock";

// What a start says of a data folder locked from another machine.
QString ForeignLockText(const QString& folder, const QString& host, qint64 process);

// The command as the user called it, for help and its examples: the base
// name of arguments[0] ("vornix" when installed). The product's name when
// that is empty or has characters a shell line would not show as typed.
QString CommandName(const QString& program);

QString HelpText(const QString& command = QStringLiteral("Vornix时间"));
QString VersionText();  // "Vornix时间 <version>"

}  // namespace vornix
