#include "app/HandOverAnswer.h"

#include <QWidget>

#include "app/Application.h"
#include "app/CommandLine.h"

namespace vornix {

HandOverReply AnswerHandOver(QWidget* window, const HandOverRequest& request)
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

}  // namespace vornix
