#include "app/TaskCommands.h"

#include <QAction>

#include "app/MainWindow.h"
#include "app/TaskListModel.h"
#include "app/TaskListView.h"
#include "platform/MessageBoxes.h"
#include "tasks/TaskBook.h"

namespace vornix {

TaskCommands::TaskCommands(MainWindow& window, TaskBook& book, MessageBoxes& boxes,
                           CommandServices services, QObject* parent)
    : QObject(parent), window_(window), book_(book), boxes_(boxes), services_(std::move(services))
{
}

void TaskCommands::LoadSelectedIntoEditor(int /*row*/)
{
    // Editor panel loading comes with the editor.
}

void TaskCommands::TogglePanel()
{
    // Editor panel comes with the editor.
}

void TaskCommands::AddTask()
{
    // Needs the editor panel.
}

void TaskCommands::ModifyTask()
{
    // Needs the editor panel.
}

void TaskCommands::DeleteSelected()
{
    // Comes with the editor's list commands.
}

void TaskCommands::ClearTasks()
{
    // Comes with the editor's list commands.
}

void TaskCommands::DeleteStopped()
{
    // Comes with the editor's list commands.
}

void TaskCommands::SetAllStarted(int mode)
{
    const int n = book_.Count();
    for (int r = 0; r < n; ++r) {
        const bool checked = book_.State(r).started;
        const int state = mode == -1 ? (checked ? 0 : 1) : mode;
        window_.CheckBoxChanged(r, state);
    }
}

void TaskCommands::SelectRows(int mode)
{
    window_.List()->SelectRows(mode);
}

void TaskCommands::ToggleAutostart()
{
    // Comes with the editor's list commands.
}

void TaskCommands::StopSound()
{
    if (services_.stopSound)
        services_.stopSound();
}

void TaskCommands::HideToTray()
{
    window_.hide();
}

void TaskCommands::QuickClose(int kind)
{
    if (services_.closeSystem)
        services_.closeSystem(kind, window_.ForcedAction()->isChecked());
}

void TaskCommands::ToggleForced()
{
    // The check mark is the only place the flag lives; the action toggles it itself.
}

void TaskCommands::MonitorOff()
{
    if (services_.monitorOff)
        services_.monitorOff();
}

void TaskCommands::Exit()
{
    window_.ExitProgram();
}

}  // namespace vornix
