#pragma once
// Start-up and end of the program: opens the task database, fills the list,
// reads the autostart mark and the find options, puts the window and the tray
// icon up, and ends with exit code 0 when the window goes.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "app/MainWindow.h"
#include "app/SchedulerLoop.h"
#include "app/WindowActions.h"
#include "app/TrayIcon.h"
#include "find/FindService.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/ShellOpener.h"
#include "platform/SleepInhibitor.h"
#include "platform/SoundPlayer.h"
#include "platform/WakeTimer.h"
#include "scheduler/ActionRunner.h"
#include "scheduler/PowerControl.h"
#include "scheduler/WakeAlarm.h"
#include "scheduler/Snoozes.h"
#include "cli/CommandOutcome.h"
#include "sync/BookLocal.h"
#include "sync/SyncService.h"
#include "tasks/TaskBook.h"
#include "tasks/TaskDatabase.h"
#include "update/UpdateService.h"

namespace vornix {

// Everything outside the program that start-up and the window use; tests
// hand in fakes.
struct AppServices {
    MessageBoxes& boxes;
    const Clock& clock;
    SoundPlayer& sound;
    ShellOpener& shell;
    PowerControl& power;
    TrayIcon& tray;
    std::function<bool()> autostartEnabled;
    std::function<bool(bool on)> writeAutostart;
    // How long a start with "最小化" waits for a tray host (autostart can
    // come before the panel) before it shows the window minimised instead.
    std::chrono::milliseconds trayWait{30000};
    // Keeps the machine awake during a close-system countdown; none when empty.
    SleepInhibitor* sleep = nullptr;
    // Wakes a suspended machine for the next due task when [提醒] 唤醒=真.
    WakeTimer* wakeTimer = nullptr;
};

class Application final : public QObject {
    Q_OBJECT
public:
    explicit Application(AppServices services, QObject* parent = nullptr);
    ~Application() override;

    // The window's created steps. False when the database could be neither
    // opened nor created, or its records could not be read: the error text
    // was shown and the program is to end.
    bool Start(const QStringList& arguments);
    // Shows the window, or, started with "最小化", leaves it hidden and shows
    // the "已经就绪" balloon at the tray icon; without a tray host it waits
    // for one up to trayWait, then shows the window minimised.
    void Show();

    MainWindow* Window() const { return window_.get(); }
    SchedulerLoop* Loop() const { return loop_.get(); }
    TaskBook& Book() { return book_; }
    TaskDatabase& Database() { return db_; }
    // The find options and search, kept between runs in the settings file.
    FindService& Find() { return find_; }
    // The update checks, the wizard's records and its download.
    UpdateService& Update() { return update_; }
    WakeAlarm* Wake() const { return wake_.get(); }
    const QString& StartArguments() const { return startArguments_; }
    // Waits for every running action sequence (tests).
    void WaitForActions();
    // Once a second with the tick: stores new snoozes, shows those due again.
    void CheckSnoozes();
    // Told of every task the tick fires (1-based position, reminder text), on the GUI thread.
    void SetFiredListener(std::function<void(int position, const std::string& popup)> listener)
    {
        firedListener_ = std::move(listener);
    }
    // --sync handed to this copy: one sync now, waited for (off the GUI
    // thread); empty when no sync is set up.
    std::function<CommandOutcome()> SyncNowCommand();
    // Reminders put off; their earliest due time counts as next due.
    const SnoozeList& Snoozes() const { return snoozes_; }

public slots:
    // Back from sleep or the clock was set: looks at the tasks now rather
    // than at the next tick, and counts the next second from here; syncs.
    void CatchUpNow();

signals:
    // The window is gone and the tray icon removed: the program ends with this code.
    void finished(int exitCode);

private:
    void SaveSettings();
    // The scheduler's loop, reporting to the window and the tray icon.
    void StartScheduler();
    // Syncs with the calendar of [同步] 地址, when one is set.
    void StartSync();
    // The wall time the next started task is due.
    std::optional<std::time_t> NextDueWallTime() const;
    SnoozeStore SnoozeStorage();
    void WaitForTrayHost(std::chrono::steady_clock::time_point until);
    // The status bar cannot be seen: the countdown goes on the tray icon.
    void ShowCountdownOnTray(const QString& line, bool first);

    // Emits finished once no firing runs any more.
    void FinishOnceIdle();

    static constexpr int kTrayPollMs = 250;
    static constexpr int kWakeRefreshMs = 60000;
    static constexpr int kIdlePollMs = 10;
    // How long quitting waits for firings and update work before it leaves them running.
    static constexpr std::chrono::milliseconds kQuitWait{1000};

    AppServices services_;
    FindService find_{services_.boxes};  // outlives the window and its find dialog
    UpdateService update_;               // outlives the window and its update wizard
    TaskDatabase db_;
    TaskBook book_{db_};
    QString startArguments_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<SchedulerLoop> loop_;  // goes before the window it reports to
    bool countdownOnTray_ = false;
    SnoozeList snoozes_;
    std::optional<double> shownSnoozeDue_;  // the earliest snooze the next line knows of
    std::function<void(int, const std::string&)> firedListener_;
    bool ending_ = false;
    std::chrono::steady_clock::time_point quitDeadline_;
    std::unique_ptr<ActionRunner> runner_;  // joined before the window goes
    std::unique_ptr<WakeAlarm> wake_;
    QTimer* wakeRefresh_ = nullptr;
    std::unique_ptr<BookLocal> syncLocal_;
    // Stopped and joined before the book goes; shared with a --sync waiting for it.
    std::shared_ptr<SyncService> sync_;
};

// All command-line arguments after the program name, joined with nothing between.
QString JoinArguments(const QStringList& arguments);

inline constexpr char kMinimizedArgument[] = "最小化";

}  // namespace vornix
