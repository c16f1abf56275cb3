#pragma once
// The main window: toolbar `工具条`, task list `列表框`, status bar `状态条`,
// the hidden menu tree "文件" and the timers `时钟1`, `时钟2`. It is a view of
// the task book; the scheduler's loop (and its timer `时钟运行`) is apart.
#include <QMainWindow>

#include <array>
#include <memory>
#include <string>

#include "app/WindowActions.h"
#include "app/TrayIcon.h"
#include "find/qt/FindDialogHost.h"
#include "platform/Clock.h"
#include "update/qt/UpdateStarter.h"
#include "scheduler/ActionRunner.h"

class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;

namespace Ui {
class MainWindow;
}

namespace vornix {

class FindService;
class MessageBoxes;
class SchedulerLoop;
class TaskBook;
class TaskListModel;
class TaskListView;
class UpdateService;

class MainWindow final : public QMainWindow, public StatusSink {
    Q_OBJECT
public:
    // The find and update services outlive the window.
    MainWindow(TaskBook& book, MessageBoxes& boxes, const Clock& clock, WindowServices services,
               FindService& find, UpdateService& update, QWidget* parent = nullptr);
    ~MainWindow() override;

    TaskListView* List() const;
    TaskListModel* Model() const { return model_; }
    WindowActions* Actions() const { return actions_; }
    QToolBar* Toolbar() const;
    QStatusBar* StatusBar() const;
    QMenu* FileMenu() const;
    QAction* PanelAction() const;
    QAction* AutostartAction() const;
    QAction* ForcedAction() const;
    // The scheduler's timer, once a loop is attached (else null).
    QTimer* RunTimer() const;
    QTimer* Timer1() const { return timer1_; }
    QTimer* Timer2() const { return timer2_; }

    QString StatusText(int part) const;

    // The task list from the book: rows follow the book, then the columns fit.
    // False when the records could not be read (the book's LastErrorText()).
    bool FillTaskList();
    // Repaints one row from its record.
    void FillRow(int row);
    void FitColumns();

    // Selection changed: status bar parts 0 and 2, and the editor panel.
    void SelectionChanged();
    // Status bar parts 0 and 2 from the first selected row's task.
    void ShowSelectedTask();
    // Check box of row r set to state s (1 checked): box, record and state together.
    void CheckBoxChanged(int row, int state);

    // The loop whose ticks this window shows; Tick() runs one at once.
    void AttachScheduler(SchedulerLoop* loop) { loop_ = loop; }
    void Tick();

    // Mouse on the tray icon: left toggles the window, right pops up the menu.
    void OnTrayMouse(TrayMouse mouse);
    // Ends the program without the close request (the settings stay as they are).
    void ExitProgram();

    // StatusSink: may be called from any thread.
    void SetStatusPart(int part, const std::string& text) override;
    // Any thread; comes back as countdownLine on the GUI thread.
    void CountdownLine(const std::string& text, bool first) override;

public slots:
    void OpenFindDialog();
    void OpenUpdateWizard();
    void OpenAboutBox();
    // `时钟1`: its tick stops it; the silent update check starts here.
    void OnTimer1();
    // `时钟2`: its tick stops it and opens the update wizard.
    void OnTimer2();

signals:
    // The close box was used: the settings are to be written.
    void closeRequested();
    // The window is gone; the program ends.
    void ended();
    // The close countdown's line (empty once it is over), for the tray.
    void countdownLine(const QString& text, bool first);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetStatusOnGui(int part, const QString& text);
    void GrowForNotes();
    // After a program message in status part 3: room for it, or more lines.
    void FitStatusMessage();
    void WrapStatusMessage();
    void ConnectActions();

    std::unique_ptr<Ui::MainWindow> ui_;
    TaskBook& book_;
    const Clock& clock_;
    MessageBoxes& boxes_;
    TaskListModel* model_ = nullptr;
    WindowActions* actions_ = nullptr;
    std::array<QLabel*, 3> statusText_{};
    SchedulerLoop* loop_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
    bool selectedBeforeReset_ = false;
    bool exiting_ = false;
    int notesNeed_ = 0;            // what status part 3 needs for its longest text
    bool grownForNotes_ = false;
    bool messageShown_ = false;    // part 3 shows a program message, not a task's notes
    int messageNeed_ = 0;          // what that message needs on one line
    bool ended_ = false;
    UpdateService& update_;  // runs the quiet check and the wizard's pages
    FindDialogHost findDialog_;
    UpdateWizardHost updateWizard_;
};

// "Vornix时间 - " with the date text, and the weekday, of a moment.
QString CaptionText(const LocalTime& now);

}  // namespace vornix
