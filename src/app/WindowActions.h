#pragma once
// The actions of the toolbar and the menu tree, one slot each. The window
// connects every button and menu item here.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/TaskCommand.h"

namespace vornix {

class Clock;
class FilePicker;
class MainWindow;
class MessageBoxes;
class TaskBook;
class TaskEditorDialog;
enum class SelectionToggle;  // TaskListView.h

// What the window's actions reach outside it; unset members do nothing.
struct WindowServices {
    std::function<void()> stopSound;
    std::function<int(int kind, bool forced)> closeSystem;  // kind 1..5
    std::function<void()> monitorOff;
    std::function<bool()> autostartEnabled;
    std::function<bool(bool on)> writeAutostart;
    std::function<bool()> trayAvailable;  // unset: there is a tray
};

// What "all" does to each task's started mark.
enum class StartToggle { Start, Stop, Invert };

class WindowActions final : public QObject {
    Q_OBJECT
public:
    WindowActions(MainWindow& window, TaskBook& book, MessageBoxes& boxes,
                  WindowServices services, QObject* parent = nullptr);
    ~WindowActions() override;

    // The file dialogs and the clock the editor panel is created with (null:
    // the real ones). Takes effect for a panel not created yet.
    void SetEditorServices(FilePicker* files, const Clock* clock);
    // The editor panel, or null before it was first shown.
    TaskEditorDialog* Editor() const;
    // Brings the panel up when it is not ready to be read; true when it is.
    bool EnsureEditorReady();

    const WindowServices& Services() const { return services_; }

    // Called first by the list's selection handler: the editor panel follows
    // the selected row when it is open and asked to.
    void LoadSelectedIntoEditor(int row);

public slots:
    // The three check items ("&M.显示面板", "&S.随系统启动", "&6.强制执行") have
    // already inverted their mark when these run; call the action's trigger()
    // to run them from elsewhere.
    void TogglePanel();
    void AddTask();
    void ModifyTask();
    void DeleteSelected();
    void ClearTasks();
    void DeleteStopped();

    void SetAllStarted(StartToggle toggle);
    void StartAll() { SetAllStarted(StartToggle::Start); }
    void StopAll() { SetAllStarted(StartToggle::Stop); }
    void InvertAll() { SetAllStarted(StartToggle::Invert); }
    // 跳过下一次, 取消跳过, 继续 on the selected rows, as the command line runs them.
    void HoldSelected(CommandKind kind);
    // 暂停到…: asks the day, then pauses the selected rows until it.
    void PauseSelected();
    // Who asks 暂停到…'s day (unset: a calendar dialog); nothing: cancelled.
    void SetPauseDateAsker(std::function<std::optional<double>()> ask) { askPauseDate_ = std::move(ask); }

    void SelectRows(SelectionToggle toggle);
    void SelectAll();
    void DeselectAll();
    void InvertSelection();

    void ToggleAutostart();
    void StopSound();
    void HideToTray();
    // Kind 1 关机, 2 重启, 3 注销, 4 休眠, 5 冬眠; forced from "&6.强制执行".
    void QuickClose(int kind);
    void ToggleForced();
    void MonitorOff();
    void Exit();

private:
    bool Confirm(const char* question);
    std::vector<std::uint64_t> Identities(const std::vector<int>& rows) const;
    std::vector<int> RowsStillThere(const std::vector<std::uint64_t>& identities) const;
    void Hint(const std::string& text);
    void HoldRows(CommandKind kind, const std::vector<int>& rows, double until);

    MainWindow& window_;
    TaskBook& book_;
    MessageBoxes& boxes_;
    WindowServices services_;
    FilePicker* editorFiles_ = nullptr;
    const Clock* editorClock_ = nullptr;
    std::unique_ptr<FilePicker> ownFiles_;
    QPointer<TaskEditorDialog> editor_;
    std::function<std::optional<double>()> askPauseDate_;
};

}  // namespace vornix
