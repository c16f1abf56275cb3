/*
 * Carries out the main window's menu and toolbar commands on the TaskBook, shows problems in
 * status part 2 and asks its questions through MessageBoxes. The editor panel is created on the
 * first panel toggle and kept afterwards; adding and modifying run only once EnsureEditorReady
 * finds it shown and not minimized. Commands that ask a question first save the identities of the
 * tasks concerned and turn them back into rows afterwards, because rows can change while the box
 * is open. Holds go through RunTaskCommand with 1-based rows, and system actions go through
 * WindowServices callbacks, each skipped when it is empty.
 */
#include "app/WindowActions.h"

#include <QAction>

#include "app/MainWindow.h"
#include "app/PauseDateDialog.h"
#include "app/TaskListModel.h"
#include "app/TaskListView.h"
#include "cli/TaskCommandRunner.h"
#include "editor/qt/QtFilePicker.h"
#include "editor/qt/TaskEditorDialog.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "tasks/TaskBook.h"

namespace vornix {

WindowActions::WindowActions(MainWindow& window, TaskBook& book, MessageBoxes& boxes,
                             WindowServices services, QObject* parent)
    : QObject(parent), window_(window), book_(book), boxes_(boxes), services_(std::move(services))
{
}

WindowActions::~WindowActions() = default;

TaskEditorDialog* WindowActions::Editor() const
{
    return editor_;
}

void WindowActions::SetEditorServices(FilePicker* files, const Clock* clock)
{
    editorFiles_ = files;
    editorClock_ = clock;
}

bool WindowActions::Confirm(const char* question)
{
    BoxRequest box;
    box.text = question;
    box.icon = BoxIcon::Exclamation;
    box.buttons = BoxButtons::YesNo;
    return boxes_.Ask(box) == BoxAnswer::Yes;
}

void WindowActions::Hint(const std::string& text)
{
    window_.SetStatusPart(2, text);
}

void WindowActions::LoadSelectedIntoEditor(int row)
{
    // Does nothing without an editor, with its task components off, or for a row out of range such
    // as -1 when nothing is selected.
    if (!editor_ || !editor_->TaskComponentsOn() || row < 0 || row >= book_.Count())
        return;
    LoadRecordToEditor(*editor_, book_.Task(row));
}

void WindowActions::TogglePanel()
{
    QAction* panel = window_.PanelAction();
    // The panel action's check state decides: off hides the editor, on shows the existing one, on
    // without one creates it.
    if (!panel->isChecked()) {
        if (editor_)
            editor_->hide();
    } else if (editor_) {
        editor_->show();
    } else {
        // A picker given through SetEditorServices is used; otherwise one is made here and owned
        // by ownFiles_.
        if (!editorFiles_) {
            ownFiles_ = std::make_unique<QtFilePicker>(&window_);
            editorFiles_ = ownFiles_.get();
        }
        const Clock& clock = editorClock_ ? *editorClock_ : SystemClock::Instance();
        // Owned by the main window, modeless; creating it puts the check mark on.
        editor_ = new TaskEditorDialog(panel, *editorFiles_, clock, &window_);
        connect(editor_, &TaskEditorDialog::loadSelectedRequested, this,
                [this] { LoadSelectedIntoEditor(window_.List()->CurrentSelectedRow()); });
        editor_->show();
    }
    window_.SelectionChanged();
}

bool WindowActions::EnsureEditorReady()
{
    if (!editor_) {
        // Without an editor, triggers the panel action as a user click would and returns false, so
        // the command does not run this time.
        window_.PanelAction()->trigger();
        return false;
    }
    if (editor_->isVisible()) {
        if (editor_->isMinimized()) {
            editor_->showNormal();
            return false;
        }
        return true;
    }
    // A hidden panel is shown and the command waits for the next press; so does a minimized one,
    // restored above.
    editor_->show();
    // The menu's check mark follows the panel's visibility.
    window_.PanelAction()->setChecked(true);
    return false;
}

void WindowActions::AddTask()
{
    if (!EnsureEditorReady())
        return;
    std::string hint;
    // Row 0 with false adds a new record; a result of 0 means it was refused, and the reason is in
    // hint.
    if (StoreEditorToRecord(*editor_, book_, 0, false, &hint) == 0) {
        Hint(hint);
        return;
    }
    window_.FitColumns();
}

void WindowActions::ModifyTask()
{
    if (!EnsureEditorReady())
        return;
    const std::vector<int> rows = window_.List()->SelectedRows();
    if (rows.size() != 1) {
        Hint("请先选定单个时间任务！您当前选定了 " + std::to_string(rows.size()) + " 个");
        return;
    }
    const int row = rows.front();
    std::string hint;
    // The record number is 1-based: selected row 0 is passed as 1, and true makes this a
    // modification.
    if (StoreEditorToRecord(*editor_, book_, row + 1, true, &hint) == 0) {
        Hint(hint);
        return;
    }
    // The row is filled again before the columns are fitted, so the widths include the new text.
    window_.FillRow(row);
    window_.FitColumns();
}

std::vector<std::uint64_t> WindowActions::Identities(const std::vector<int>& rows) const
{
    std::vector<std::uint64_t> identities;
    identities.reserve(rows.size());
    for (int r : rows)
        identities.push_back(book_.Identity(r));
    return identities;
}

std::vector<int> WindowActions::RowsStillThere(const std::vector<std::uint64_t>& identities) const
{
    std::vector<int> rows;
    for (std::uint64_t id : identities)
        if (const int r = book_.RowOf(id); r >= 0)
            rows.push_back(r);
    return rows;
}

// Rows may move while a box asks (a task command from a terminal is answered
// meanwhile): the tasks are held by identity across the question.
void WindowActions::DeleteSelected()
{
    const std::vector<int> rows = window_.List()->SelectedRows();
    if (rows.empty()) {
        Hint("VornixTobo：请先选定一批时间任务，然后再执行删除！");
        return;
    }
    // Identities are taken before the question, because the box can let other commands change the
    // rows.
    const auto confirmed = Identities(rows);
    if (!Confirm("真的要删除被选定的时间任务吗？此操作不可逆！"))
        return;
    // Refused while an import is written, for one: the rows stay, and the user is told why.
    if (!book_.Remove(RowsStillThere(confirmed)))
        Hint(book_.LastErrorText());
    // The columns are fitted again whether or not the removal succeeded.
    window_.FitColumns();
}

void WindowActions::PauseSelected()
{
    const std::vector<int> rows = window_.List()->SelectedRows();
    if (rows.empty()) {
        Hint("VornixTobo：请先选定时间任务！");
        return;
    }
    const auto confirmed = Identities(rows);
    std::optional<double> day;
    if (askPauseDate_) {
        day = askPauseDate_();
    } else {
        // The dialog offers tomorrow as the default date; askPauseDate_ replaces it when set, and
        // an empty result means cancelled.
        PauseDateDialog dialog(QDate::currentDate().addDays(1), &window_);
        day = dialog.Ask();
    }
    if (day)
        HoldRows(CommandKind::Pause, RowsStillThere(confirmed), *day);
}

void WindowActions::HoldSelected(CommandKind kind)
{
    const std::vector<int> rows = window_.List()->SelectedRows();
    if (rows.empty()) {
        Hint("VornixTobo：请先选定时间任务！");
        return;
    }
    // No question is asked, so the current rows are used directly, with 0.0 as the until value.
    HoldRows(kind, rows, 0.0);
}

void WindowActions::HoldRows(CommandKind kind, const std::vector<int>& rows, double until)
{
    if (rows.empty())
        return;
    TaskCommand command;
    command.kind = kind;
    command.until = until;
    // Command rows are 1-based: view rows {0, 4} become {1, 5}.
    for (int r : rows)
        command.rows.push_back(r + 1);
    CommandOutcome outcome = RunTaskCommand(book_, command, CommandContext{});
    if (outcome.exitCode != 0) {
        // Trailing newlines are trimmed so the error fits the one-line status part.
        while (!outcome.err.empty() && outcome.err.back() == '\n')
            outcome.err.pop_back();
        Hint(outcome.err);
    }
}

void WindowActions::ClearTasks()
{
    if (book_.Count() == 0)
        return;
    // Every row index from 0 to Count - 1, so all tasks are asked about.
    std::vector<int> all(static_cast<std::size_t>(book_.Count()));
    for (int r = 0; r < book_.Count(); ++r)
        all[static_cast<std::size_t>(r)] = r;
    const auto confirmed = Identities(all);
    if (!Confirm("真的要清空全部的时间任务吗？此操作不可逆！"))
        return;
    // Clear runs only when the count and both the first and last identities are unchanged; if a
    // task was removed and another added, the last identity differs, and only the surviving
    // asked-about tasks are removed.
    const bool done =
        book_.Count() == static_cast<int>(confirmed.size()) &&
                book_.Identity(book_.Count() - 1) == confirmed.back() && book_.Identity(0) == confirmed.front()
            ? book_.Clear()  // nothing came or went meanwhile (identities only rise)
            : book_.Remove(RowsStillThere(confirmed));
    if (!done)
        Hint(book_.LastErrorText());
    window_.FitColumns();
}

void WindowActions::DeleteStopped()
{
    std::vector<int> stopped;
    // Runs from the last row to the first, so the list is in descending order; with no stopped
    // task the question is still asked, and the removal is skipped.
    for (int r = book_.Count() - 1; r >= 0; --r)
        if (!book_.State(r).started)
            stopped.push_back(r);
    const auto confirmed = Identities(stopped);
    if (!Confirm("真的要删除已停止的时间任务吗？此操作不可逆！"))
        return;
    // Only those still stopped: one started meanwhile is no longer what was asked about.
    std::vector<int> rows = RowsStillThere(confirmed);
    std::erase_if(rows, [this](int r) { return book_.State(r).started; });
    if (!rows.empty() && !book_.Remove(rows))
        Hint(book_.LastErrorText());
    window_.FitColumns();
}

void WindowActions::SetAllStarted(StartToggle toggle)
{
    const int n = book_.Count();
    for (int r = 0; r < n; ++r) {
        // Invert flips each row's current state; otherwise Start turns every row on and Stop turns
        // every row off.
        const bool on = toggle == StartToggle::Invert ? !book_.State(r).started : toggle == StartToggle::Start;
        // Each row goes through the window's CheckBoxChanged with 0 or 1, even when its state is
        // already that value.
        window_.CheckBoxChanged(r, on ? 1 : 0);
    }
}

void WindowActions::SelectRows(SelectionToggle toggle)
{
    window_.List()->SelectRows(toggle);
}

void WindowActions::SelectAll()
{
    SelectRows(SelectionToggle::SelectAll);
}

void WindowActions::DeselectAll()
{
    SelectRows(SelectionToggle::DeselectAll);
}

void WindowActions::InvertSelection()
{
    SelectRows(SelectionToggle::Invert);
}

void WindowActions::ToggleAutostart()
{
    // A failed write is not reported; the check mark has already changed.
    if (services_.writeAutostart)
        services_.writeAutostart(window_.AutostartAction()->isChecked());
}

void WindowActions::StopSound()
{
    if (services_.stopSound)
        services_.stopSound();
}

// Without a trayAvailable callback the window is hidden.
void WindowActions::HideToTray()
{
    // A hidden window could not be brought back without a tray icon.
    if (services_.trayAvailable && !services_.trayAvailable())
        window_.showMinimized();
    else
        window_.hide();
}

void WindowActions::QuickClose(int kind)
{
    if (services_.closeSystem)
        services_.closeSystem(kind, window_.ForcedAction()->isChecked());
}

void WindowActions::ToggleForced()
{
    // The check mark is the only place the flag lives; the action toggles it itself.
}

void WindowActions::MonitorOff()
{
    if (services_.monitorOff)
        services_.monitorOff();
}

void WindowActions::Exit()
{
    window_.ExitProgram();
}

}  // namespace vornix
