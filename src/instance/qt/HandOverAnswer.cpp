#include "instance/qt/HandOverAnswer.h"

#include <QThreadPool>
#include <QWidget>

#include "app/Application.h"
#include "instance/qt/Invocation.h"
#include "app/MainWindow.h"
#include "cli/CommandHere.h"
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
        QThreadPool::globalInstance()->start([&program, steps = std::move(*steps), answer] {
            steps.work();
            // The program outlives its event loop; a call posted after that is never run.
            QMetaObject::invokeMethod(
                &program,
                [&program, finish = steps.finish, answer] {
                    if (!program.Window()) {
                        answer({1, {}, "Vornix时间正在退出，命令没有执行\n"});
                        return;
                    }
                    const CommandOutcome done = finish(program.Book());
                    answer({done.exitCode, done.out, done.err});
                },
                Qt::QueuedConnection);
        });
    };
}

}  // namespace vornix
