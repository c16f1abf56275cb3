#include "instance/qt/HandOverAnswer.h"

#include <QThreadPool>
#include <QWidget>

#include "app/Application.h"
#include "app/MainWindow.h"

namespace vornix {

CommandOutcome AnswerInvocation(QWidget* window, const Invocation& invocation, const CommandContext& context,
                                TaskBook* book)
{
    const bool task = invocation.kind == Invocation::Kind::TaskCommand;
    if (task && !book)
        return {1, {}, "Vornix时间正在启动，任务列表还没有准备好\n"};
    if (auto done = OutcomeOfLine(invocation))
        return std::move(*done);
    if (task) {
        CommandOutcome done = RunTaskCommand(*book, *invocation.task.command, context);
        // Changed cells are shown whole, as after a change made in the window.
        if (auto* main = qobject_cast<MainWindow*>(window))
            main->FitColumns();
        return done;
    }
    if (window && invocation.startArguments != kMinimizedArgument) {
        window->showNormal();
        window->raise();
        window->activateWindow();
    }
    return {};
}

CommandOutcome AnswerHandOver(QWidget* window, const HandOverRequest& request, TaskBook* book)
{
    return AnswerInvocation(window, ParseInvocation(request.arguments), CallerContext(request), book);
}

std::function<void(const HandOverRequest&, HandOverAnswerCall)> LaterStartAnswer(Application& program)
{
    // Runs from the event loop, on the GUI thread, where the book and its list live.
    return [&program](const HandOverRequest& request, HandOverAnswerCall answer) {
        QWidget* window = program.Window();
        const Invocation invocation = ParseInvocation(request.arguments);
        const CommandContext context = CallerContext(request);
        std::optional<CommandSteps> steps;
        if (window && invocation.task.command)
            steps = LongCommandSteps(program.Book(), *invocation.task.command, context);
        if (!steps) {
            answer(AnswerInvocation(window, invocation, context, window ? &program.Book() : nullptr));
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
                    answer(finish(program.Book()));
                },
                Qt::QueuedConnection);
        });
    };
}

}  // namespace vornix
