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
        answer(steps.outcome.value_or(CommandOutcome{}));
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
        const Invocation invocation = ParseInvocation(request.arguments);
        CommandContext context = CallerContext(request);
        context.syncNow = program.SyncNowCommand();
        std::optional<CommandSteps> steps;
        if (window && invocation.task.command)
            steps = LongCommandSteps(program.Book(), *invocation.task.command, context);
        if (!steps) {
            answer(AnswerInvocation(window, invocation, context, window ? &program.Book() : nullptr));
            return;
        }
        RunSteps(program, std::move(*steps), std::move(answer));
    };
}

}  // namespace vornix
