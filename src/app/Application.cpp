#include "app/Application.h"

#include <QAction>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

#include <ctime>

#include "find/FindSettings.h"
#include "app/TaskListModel.h"
#include "app/TaskListView.h"
#include "platform/AppPaths.h"
#include "platform/LeftRunning.h"
#include "platform/ProfileFile.h"
#include "platform/Log.h"
#include "sync/DavClient.h"
#include "sync/SyncReportText.h"
#include "sync/SyncSettings.h"
#include "tasks/DateValue.h"
#include "tasks/TaskDatabasePassword.h"
#include "tasks/TaskDatabaseStartup.h"

namespace vornix {

QString JoinArguments(const QStringList& arguments)
{
    return arguments.mid(1).join(QString());
}

Application::Application(AppServices services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    // A session that ends asks the window to close the ordinary way first.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] {
            if (window_)
                SaveSettings();
        });
}

Application::~Application()
{
    if (sync_)
        sync_->Stop();
    if (loop_) {
        loop_->Core().SetActionLauncher({});
        loop_->Core().SetBatchLauncher({});
    }
    if (runner_ && ending_ && runner_->StopUntil(quitDeadline_) > 0)
        KeepUntilExit(std::shared_ptr<ActionRunner>(std::move(runner_)));  // reported at the end
    runner_.reset();
    // A reminder put off just before the end is kept for the next start.
    if (db_.IsOpen())
        snoozes_.StoreNew(SnoozeStorage());
    if (window_)
        window_->AttachScheduler(nullptr);
    loop_.reset();
}

bool Application::Start(const QStringList& arguments)
{
    startArguments_ = JoinArguments(arguments);

    const auto tell = [this](const std::string& text) {
        BoxRequest box;
        box.text = text;
        box.icon = BoxIcon::Exclamation;
        services_.boxes.Ask(box);
        return false;
    };
    const auto fail = [this, tell] { return tell(db_.LastErrorText()); };
    std::string settingsError;
    const auto password = TaskDatabasePassword(SettingsFilePath(), settingsError);
    if (!password)
        return tell(settingsError);
    std::filesystem::path movedAside;
    if (!OpenTaskDatabase(db_, TaskDatabasePath(), *password, &movedAside))
        return fail();

    WindowServices outside;
    outside.stopSound = [this] { services_.sound.StopAll(); };
    outside.closeSystem = [this](int kind, bool forced) {
        return services_.power.CloseSystem(CloseActionOfKind(kind), forced);
    };
    outside.monitorOff = [this] { services_.power.MonitorOff(); };
    outside.autostartEnabled = services_.autostartEnabled;
    outside.writeAutostart = services_.writeAutostart;
    outside.trayAvailable = [this] { return services_.tray.HostAvailable(); };
    window_ = std::make_unique<MainWindow>(book_, services_.boxes, services_.clock, std::move(outside), find_,
                                           update_);

    // The purge of records left marked deleted is part of the fill. A list
    // read in part would put later changes on the wrong records: the file
    // stays as it is and the program ends.
    if (!window_->FillTaskList()) {
        window_.reset();
        fail();
        db_.Close();
        return false;
    }

    std::vector<SnoozeRow> snoozed;
    if (!db_.ReadSnoozes(snoozed))
        LogWarning(LogArea::Database, db_.LastErrorText());
    snoozes_.Load(std::move(snoozed));
    snoozes_.SetLastMinutes(ReadSnoozeMinutes(SettingsFilePath()));

    window_->AutostartAction()->setChecked(services_.autostartEnabled && services_.autostartEnabled());

    FindSettings findSettings = find_.Settings();
    LoadFindSettings(findSettings, SettingsFilePath());
    find_.SetSettings(findSettings);

    window_->setWindowTitle(CaptionText(services_.clock.LocalNow()));

    runner_ = std::make_unique<ActionRunner>(ActionServices{services_.sound, services_.shell,
                                                            services_.boxes, services_.power,
                                                            *window_, services_.clock, services_.sleep,
                                                            &snoozes_});
    StartScheduler();
    StartSync();

    if (services_.wakeTimer) {
        wake_ = std::make_unique<WakeAlarm>(
            *services_.wakeTimer, [this] { return NextDueWallTime(); },
            [this](const std::string& text) {
                if (window_)
                    window_->SetStatusPart(2, text);
            });
        wake_->SetEnabled(WakeForTasksSetting(SettingsFilePath()));
        // Tasks are added, changed and fire: the timer follows within a minute.
        wakeRefresh_ = new QTimer(this);
        connect(wakeRefresh_, &QTimer::timeout, this, [this] { wake_->Refresh(); });
        wakeRefresh_->start(kWakeRefreshMs);
    }

    connect(window_.get(), &MainWindow::countdownLine, this, &Application::ShowCountdownOnTray);
    connect(window_.get(), &MainWindow::closeRequested, this, &Application::SaveSettings);
    connect(window_.get(), &MainWindow::ended, this, [this] {
        window_->RunTimer()->stop();
        window_->Timer1()->stop();
        window_->Timer2()->stop();
        ending_ = true;
        quitDeadline_ = std::chrono::steady_clock::now() + kQuitWait;
        services_.tray.Remove();
        // An import under way ends first: rolled back, or all its rows in.
        book_.CancelAdding();
        // Keep a snooze answered just now (or while the import held the database).
        snoozes_.StoreNew(SnoozeStorage());
        // Let go of the database now, so its journal goes with it even if
        // the process is ended before it unwinds.
        db_.Close();
        // Firings still waiting (a countdown, a reminder box) end without
        // acting; the program ends once their threads have.
        runner_->RequestStop();
        // The update checks and a download end too, within the same second.
        update_.RequestStop();
        FinishOnceIdle();
    });

    connect(window_->RunTimer(), &QTimer::timeout, this, &Application::CheckSnoozes);
    window_->RunTimer()->start();
    window_->Timer1()->start();

    MainWindow* window = window_.get();
    services_.tray.Install(window->windowIcon(), TrayTipText(loop_->NextLine()),
                           [window](TrayMouse mouse) { window->OnTrayMouse(mouse); });
    // Told once the window is up, as the command line tells it.
    if (!movedAside.empty())
        QTimer::singleShot(0, this, [tell, text = "原来的任务数据库读不出，已移到 " + movedAside.string()] {
            tell(text);
        });
    return true;
}

std::function<CommandOutcome()> Application::SyncNowCommand()
{
    if (!sync_)
        return {};
    std::weak_ptr<SyncService> weak = sync_;
    return [weak] {
        const std::shared_ptr<SyncService> service = weak.lock();
        const std::optional<SyncReport> report = service ? service->SyncAndWait() : std::nullopt;
        if (!report)
            return CommandOutcome{kCommandFailed, {}, "同步失败：程序正在退出\n"};
        const std::string text = SyncReportText(*report);
        return report->ok ? CommandOutcome{0, text, {}} : CommandOutcome{kCommandFailed, {}, text};
    };
}

void Application::StartSync()
{
    const SyncSettings settings = ReadSyncSettings(SettingsFilePath());
    if (settings.address.empty())
        return;
    std::string why;
    std::optional<std::string> password;
    if (DavClient::AddressAllowed(settings.address, &why))
        password = ReadSyncPassword(why);
    if (!password) {
        window_->SetStatusPart(2, "同步失败：" + why);
        return;
    }
    syncLocal_ = std::make_unique<BookLocal>(book_, db_);
    sync_ = std::make_shared<SyncService>(
        settings, *password, *syncLocal_,
        // Steps on the list run on this thread; none is posted once the service stopped.
        [this](std::function<void()> job) { QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection); },
        [this](const SyncReport& report) {
            const LocalTime now = LocalTimeAt(std::time(nullptr));
            std::string text = SyncStatusText(report, now.hour, now.minute);
            if (!report.conflicts.empty())
                text += "；" + report.conflicts.front();
            QMetaObject::invokeMethod(
                this, [this, text] { if (window_) window_->SetStatusPart(2, text); }, Qt::QueuedConnection);
        },
        [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        });
    sync_->Start();
}

void Application::StartScheduler()
{
    loop_ = std::make_unique<SchedulerLoop>(book_, services_.clock);
    MainWindow* window = window_.get();
    BookTaskList& list = loop_->List();
    list.SetSelectedRowSource([window] { return window->List()->CurrentSelectedRow(); });
    list.SetStatusOut([window](int part, const std::string& text) { window->SetStatusPart(part, text); });
    Scheduler& core = loop_->Core();
    // One tick's firings go to the runner together: it queues them for a
    // few threads and shows the reminders past the first few in one box.
    core.SetBatchLauncher([this](std::vector<Firing> firings) {
        if (firedListener_)
            for (const Firing& f : firings)
                firedListener_(f.position, f.copy.popup);
        runner_->LaunchBatch(std::move(firings));
    });
    core.SetCatchUpMinutes(
        ParseCatchUpMinutes(ReadProfileString(SettingsFilePath(), "提醒", "补提醒分钟", "10")));
    core.SetMissedSink([window](const MissedReport& missed) {
        window->SetStatusPart(2, MissedText(missed));
    });
    loop_->SetTickOut([window](const LocalTime& now) { window->setWindowTitle(CaptionText(now)); });
    // The tray icon goes up with the first next-reminder line; later ones change its tip.
    loop_->UpdateNext();
    loop_->SetNextLineOut([this](const std::string& line) {
        services_.tray.Install(QIcon(), TrayTipText(line), {});
        // A new next task moves the wake-up alarm with it.
        if (wake_)
            wake_->Refresh();
    });
    loop_->SetOtherNext([this]() -> std::optional<NextReminder> {
        const std::optional<SnoozeRow> snoozed = snoozes_.Earliest();
        if (!snoozed)
            return std::nullopt;
        TaskState shown;
        shown.popup = snoozed->text;
        return NextReminder{0, TaskFirstText(shown), LocalTimeOf(snoozed->due)};
    });
    loop_->WatchModel(window->Model());
    window->AttachScheduler(loop_.get());
}

void Application::Show()
{
    if (!window_)
        return;
    if (startArguments_ == QString::fromUtf8(kMinimizedArgument)) {
        window_->hide();
        WaitForTrayHost(std::chrono::steady_clock::now() + services_.trayWait);
        return;
    }
    window_->show();
}

void Application::FinishOnceIdle()
{
    // A sync under way is cancelled; what it had not done waits in the database for the next start.
    if (sync_)
        sync_->Stop();
    if ((!runner_ || runner_->Idle()) && update_.Idle()) {
        update_.StopUntil(quitDeadline_);  // joins what has just ended
        emit finished(0);
        return;
    }
    if (std::chrono::steady_clock::now() >= quitDeadline_) {
        // A firing stuck for good (an opener that never returns) or an update
        // check in a name lookup must not keep the program.
        const int firings = runner_ ? runner_->StopUntil(quitDeadline_) : 0;
        const int updates = update_.StopUntil(quitDeadline_);
        if (firings > 0)
            LogWarning(LogArea::Scheduler, "quit: " + std::to_string(firings) + " firing(s) left running after "
                                               + std::to_string(kQuitWait.count()) + " ms");
        if (updates > 0)
            LogWarning(LogArea::Update, "quit: " + std::to_string(updates) + " update thread(s) left running after "
                                            + std::to_string(kQuitWait.count()) + " ms");
        emit finished(0);
        return;
    }
    QTimer::singleShot(kIdlePollMs, this, [this] { FinishOnceIdle(); });
}

void Application::ShowCountdownOnTray(const QString& line, bool first)
{
    if (ending_)
        return;  // the icon is gone for good
    if (line.isEmpty()) {
        if (countdownOnTray_)
            services_.tray.Install(QIcon(), TrayTipText(), {});
        countdownOnTray_ = false;
        return;
    }
    if (!window_ || (window_->isVisible() && !window_->isMinimized()))
        return;
    services_.tray.Install(QIcon(), line.toStdString(), {});
    countdownOnTray_ = true;
    if (first)
        services_.tray.ShowBalloon("时间到了", line.toStdString(), kBalloonInfo);
}

void Application::WaitForTrayHost(std::chrono::steady_clock::time_point until)
{
    if (!window_ || window_->isVisible())
        return;
    if (services_.tray.HostAvailable()) {
        services_.tray.ShowBalloon("已经就绪", "Vornix时间已经启动并在托盘区运行！", kBalloonInfo);
        return;
    }
    // Nowhere to bring a hidden window back from: stay reachable on the taskbar.
    if (std::chrono::steady_clock::now() >= until) {
        window_->showMinimized();
        return;
    }
    QTimer::singleShot(kTrayPollMs, this, [this, until] { WaitForTrayHost(until); });
}

void Application::WaitForActions()
{
    if (runner_)
        runner_->WaitAll();
}

void Application::CatchUpNow()
{
    if (loop_)
        loop_->CatchUpNow();
    // Other machines may have changed the calendar while this one slept.
    if (sync_)
        sync_->SyncNow();
}

std::optional<std::time_t> Application::NextDueWallTime() const
{
    if (!loop_)
        return std::nullopt;
    const std::optional<NextReminder> next = loop_->Next();
    if (!next)
        return std::nullopt;
    // The zone decides which instant a local time is (an hour repeated at the
    // end of summer time: the first one, so the machine is awake for both).
    std::tm local{};
    local.tm_year = next->due.year - 1900;
    local.tm_mon = next->due.month - 1;
    local.tm_mday = next->due.day;
    local.tm_hour = next->due.hour;
    local.tm_min = next->due.minute;
    local.tm_sec = next->due.second;
    local.tm_isdst = -1;
    const std::time_t wall = std::mktime(&local);
    if (wall == static_cast<std::time_t>(-1))
        return std::nullopt;
    return wall;
}

SnoozeStore Application::SnoozeStorage()
{
    return {[this](SnoozeRow& row) {
                if (db_.AddSnooze(row))
                    return true;
                LogWarning(LogArea::Database, db_.LastErrorText());
                return false;
            },
            [this](std::int64_t id) {
                if (db_.RemoveSnooze(id))
                    return true;
                LogWarning(LogArea::Database, db_.LastErrorText());
                return false;
            },
            [this] { return db_.Reserved(); }};
}

void Application::CheckSnoozes()
{
    if (!window_ || !db_.IsOpen())
        return;
    const auto due = snoozes_.TakeDue(DateValueOf(services_.clock.LocalNow()), SnoozeStorage());
    // A reminder put off or shown again moves the next one on the tray tip.
    const std::optional<double> earliest = snoozes_.EarliestDue();
    if (loop_ && earliest != shownSnoozeDue_) {
        shownSnoozeDue_ = earliest;
        loop_->TasksChanged();
    }
    if (snoozes_.TakeLastMinutesChanged())
        WriteSnoozeMinutes(SettingsFilePath(), snoozes_.LastMinutes());
    if (!runner_)
        return;
    // Firings that found no thread try again.
    runner_->ResumeQueued();
    std::vector<Firing> firings;
    for (const SnoozeRow& row : due) {
        Firing f;
        f.copy.popup = row.text;
        f.copy.audio = row.audio;
        f.copy.notes = row.notes;
        firings.push_back(std::move(f));
    }
    runner_->LaunchBatch(std::move(firings));
}

void Application::SaveSettings()
{
    SaveFindSettings(find_.Settings(), SettingsFilePath());
}

}  // namespace vornix
