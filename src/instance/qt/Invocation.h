#pragma once
// The program's command line, read once for every way in: the start itself
// and the running copy answering a later start. --help, --version, the task
// commands (--list, --add, ...: run without a window) and the start-up
// argument text (the plain arguments joined with nothing between them,
// "最小化" starting it in the tray). Qt's own options (-platform, -session,
// ...) pass.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandOutcome.h"
#include "cli/TaskCommand.h"
#include "platform/Version.h"

namespace vornix {

struct Invocation {
    enum class Kind { Window, Help, Version, UsageError, TaskCommand };
    Kind kind = Kind::Window;
    std::string startArguments;  // Window
    std::string error;           // UsageError: what was wrong, one line
    ParsedCommand task;          // TaskCommand: the command, or what is wrong with it
};

// The arguments after the program name, as the bytes given (UTF-8).
Invocation ParseInvocation(const std::vector<std::string>& arguments);

// What the command line alone answers: help, version, a wrong command line
// or a wrong task command, help naming the command as `command`. Nothing
// when a window is to start or a task command to run.
std::optional<CommandOutcome> OutcomeOfLine(const Invocation& invocation, const std::string& command = kProductName);

// Exit codes: help and version 0, a wrong command line 2.
inline constexpr int kExitUsage = 2;

// Given anywhere on the command line: a lock left on another machine is taken
// over without asking. Taken out before the rest is read.
inline constexpr char kTakeOverLockOption[] = "--take-over-lock";

// What a start says of a data folder locked from another machine.
std::string ForeignLockText(const std::string& folder, const std::string& host, std::int64_t process);

// The command as the user called it, for help and its examples: the base
// name of arguments[0] ("vornix" when installed). The product's name when
// that is empty or has characters a shell line would not show as typed.
std::string CommandName(const std::string& program);

std::string HelpText(const std::string& command = kProductName);
std::string VersionText();  // "Vornix时间 <version>"

}  // namespace vornix
