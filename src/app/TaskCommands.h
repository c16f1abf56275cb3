#pragma once
// The commands of the toolbar and the menu tree, one slot each. The window
// connects every button and menu item here.
#include <QObject>

#include <functional>
#include <string>

namespace vornix {

class MainWindow;
class MessageBoxes;
class TaskBook;

// What the commands reach outside the window; unset members do nothing.
struct CommandServices {
    std::function<void()> stopSound;
    std::function<int(int kind, bool forced)> closeSystem;  // kind 1..5
    std::function<void()> monitorOff;
    std::function<bool()> autostartEnabled;
    std::function<bool(bool on)> writeAutostart;
};

class TaskCommands final : public QObject {
    Q_OBJECT
public:
    TaskCommands(MainWindow& window, TaskBook& book, MessageBoxes& boxes,
                 CommandServices services, QObject* parent = nullptr);

    const CommandServices& Services() const { return services_; }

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

    // Mode 1 start, 0 stop, -1 invert.
    void SetAllStarted(int mode);
    void StartAll() { SetAllStarted(1); }
    void StopAll() { SetAllStarted(0); }
    void InvertAll() { SetAllStarted(-1); }

    // Mode 1 select all, 0 deselect all, -1 invert.
    void SelectRows(int mode);
    void SelectAll() { SelectRows(1); }
    void DeselectAll() { SelectRows(0); }
    void InvertSelection() { SelectRows(-1); }

    void ToggleAutostart();
    void StopSound();
    void HideToTray();
    // Kind 1 关机, 2 重启, 3 注销, 4 休眠, 5 冬眠; forced from "&6.强制执行".
    void QuickClose(int kind);
    void ToggleForced();
    void MonitorOff();
    void Exit();

private:
    MainWindow& window_;
    TaskBook& book_;
    MessageBoxes& boxes_;
    CommandServices services_;
};

}  // namespace vornix
