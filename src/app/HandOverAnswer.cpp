#include "app/HandOverAnswer.h"

#include <QThreadPool>
#include <QWidget>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "cli/DirectCommand.h"
#include "cli/TaskCommand.h"
#include "cli/TaskCommandRunner.h"

namespace vornix {

HandOverReply AnswerHandOver(QWidget* window, const HandOverRequest& request, TaskBook* book)
{
    QStringList arguments{QStringLiteral("Vornix时间")};
    for (const auto& a : request.arguments)
        arguments << QString::fromStdString(a);
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Help:
        return {0, HelpText().toStdString(), {}};
    case CommandLine::Action::Version:
        return {0, (VersionText() + QLatin1Char('\n')).toStdString(), {}};
    case CommandLine::Action::Error:
        return {kExitUsage, {}, (line.error + QLatin1Char('\n') + HelpText()).toStdString()};
    case CommandLine::Action::Tasks:
        if (!book)
            return {1, {}, "Vornix时间正在启动，任务列表还没有准备好\n"};
    {
        HandOverReply reply = AnswerTaskCommand(*book, request);
        // Changed cells are shown whole, as after a change made in the window.
        if (auto* main = qobject_cast<MainWindow*>(window))
            main->FitColumns();
        return reply;
    }
    case CommandLine::Action::Window:
        break;
    }
    if (window && line.startArguments != QString::fromUtf8(kMinimizedArgument)) {
        window->showNormal();
        window->raise();
        window->activateWindow();
    }
    return {};
}

namespace {

void RunSteps(Application& program, CommandSteps steps, HandOverAnswerCall answer);

// One step on the GUI thread, from the event loop.
void NextStep(Application& program, const std::function<CommandSteps(TaskBook&)>& next,
              const HandOverAnswerCall& answer)
{
    if (!program.Window()) {
        answer({1, {}, "Vornix时间正在退出，命令没有执行\n"});
        return;
    }
    RunSteps(program, next(program.Book()), answer);
}

// The work of a step on a worker thread, then its next step back here; a
// step without work waits for the next turn of the event loop, so the tick
// and the window run between the steps. The program outlives its event
// loop; a call posted after that is never run.
void RunSteps(Application& program, CommandSteps steps, HandOverAnswerCall answer)
{
    if (steps.outcome || !steps.next) {
        const CommandOutcome done = steps.outcome.value_or(CommandOutcome{});
        answer({done.exitCode, done.out, done.err});
        return;
    }
    auto after = [&program, next = std::move(steps.next), answer = std::move(answer)] {
        NextStep(program, next, answer);
    };
    if (!steps.work) {
        QMetaObject::invokeMethod(&program, std::move(after), Qt::QueuedConnection);
        return;
    }
    QThreadPool::globalInstance()->start([&program, work = std::move(steps.work), after = std::move(after)] {
        work();
        QMetaObject::invokeMethod(&program, after, Qt::QueuedConnection);
    });
}

}  // namespace

std::function<void(const HandOverRequest&, HandOverAnswerCall)> LaterStartAnswer(Application& program)
{
    // Runs from the event loop, on the GUI thread, where the book and its list live.
    return [&program](const HandOverRequest& request, HandOverAnswerCall answer) {
        QWidget* window = program.Window();
        std::optional<CommandSteps> steps;
        if (window) {
            const ParsedCommand parsed = ParseTaskCommand(request.arguments);
            if (parsed.command) {
                CommandContext context;
                context.workingDirectory = request.workingDirectory;
                context.standardInput = request.input;
                steps = LongCommandSteps(program.Book(), *parsed.command, context);
            }
        }
        if (!steps) {
            answer(AnswerHandOver(window, request, window ? &program.Book() : nullptr));
            return;
        }
        RunSteps(program, std::move(*steps), std::move(answer));
    };
}

}  // namespace vornix
