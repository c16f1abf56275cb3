#pragma once
// Start-up and end of the program: opens the task database, fills the list,
// reads the autostart mark and the find options, puts the window and the tray
// icon up, and ends with exit code 0 when the window goes.
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <string>

#include "app/MainWindow.h"
#include "app/SchedulerLoop.h"
#include "app/TaskCommands.h"
#include "app/TrayIcon.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/ShellOpener.h"
#include "platform/SleepInhibitor.h"
#include "platform/SoundPlayer.h"
#include "scheduler/ActionRunner.h"
#include "scheduler/PowerControl.h"
#include "tasks/TaskBook.h"
#include "tasks/TaskDatabase.h"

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
    const QString& StartArguments() const { return startArguments_; }
    // Waits for every running action sequence (tests).
    void WaitForActions();

public slots:
    // Back from sleep or the clock was set: looks at the tasks now rather
    // than at the next tick, and counts the next second from here.
    void CatchUpNow();

signals:
    // The window is gone and the tray icon removed: the program ends with this code.
    void finished(int exitCode);

private:
    void SaveSettings();
    // The scheduler's loop, reporting to the window and the tray icon.
    void StartScheduler();
    void WaitForTrayHost(std::chrono::steady_clock::time_point until);
    // The status bar cannot be seen: the countdown goes on the tray icon.
    void ShowCountdownOnTray(const QString& line, bool first);

    // Emits finished once no firing runs any more.
    void FinishOnceIdle();

    static constexpr int kTrayPollMs = 250;
    static constexpr int kIdlePollMs = 10;

    AppServices services_;
    TaskDatabase db_;
    TaskBook book_{db_};
    QString startArguments_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<SchedulerLoop> loop_;  // goes before the window it reports to
    bool countdownOnTray_ = false;
    bool ending_ = false;
    std::unique_ptr<ActionRunner> runner_;  // joined before the window goes
};

// All command-line arguments after the program name, joined with nothing between.
QString JoinArguments(const QStringList& arguments);

inline constexpr char kMinimizedArgument[] = "最小化";

}  // namespace vornix
