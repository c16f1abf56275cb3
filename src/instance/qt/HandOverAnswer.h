#pragma once
// What the running copy does with a later start on its data folder.
#include <functional>

#include "cli/TaskCommandRunner.h"
#include "instance/HandOver.h"
#include "instance/qt/Invocation.h"

class QWidget;

namespace vornix {

class Application;
class TaskBook;

// A plain start shows and raises the window; "最小化" leaves everything as it
// is; a task command runs on the book (none: refused) and leaves the window alone.
CommandOutcome AnswerInvocation(QWidget* window, const Invocation& invocation, const CommandContext& context,
                                TaskBook* book = nullptr);
CommandOutcome AnswerHandOver(QWidget* window, const HandOverRequest& request, TaskBook* book = nullptr);

// The answer of a started program to later starts, for SingleCopy::ListenDeferred.
// A command that reads or writes a file or formats the whole list does that
// on a worker thread, so the window and the tick keep running; its changes
// to the book are made back on the GUI thread, and `answer` is called there.
using HandOverAnswerCall = std::function<void(CommandOutcome)>;
std::function<void(const HandOverRequest&, HandOverAnswerCall)> LaterStartAnswer(Application& program);

}  // namespace vornix
