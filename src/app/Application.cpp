#include "app/Application.h"

#include <QAction>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

#include "find/FindSettings.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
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
    runner_.reset();
    // A reminder put off just before the end is kept for the next start.
    if (db_.IsOpen())
        snoozes_.StoreNew(SnoozeStorage());
    if (window_)
        window_->SetActionLauncher({});
}

bool Application::Start(const QStringList& arguments)
{
    startArguments_ = JoinArguments(arguments);

    const auto fail = [this] {
        BoxRequest box;
        box.text = db_.LastErrorText();
        box.icon = BoxIcon::Exclamation;
        services_.boxes.Ask(box);
        return false;
    };
    if (!OpenTaskDatabase(db_, TaskDatabasePath(), TaskDatabasePassword(SettingsFilePath())))
        return fail();

    CommandServices commands;
    commands.stopSound = [this] { services_.sound.StopAll(); };
    commands.closeSystem = [this](int kind, bool forced) { return services_.power.CloseSystem(kind, forced); };
    commands.monitorOff = [this] { services_.power.MonitorOff(); };
    commands.autostartEnabled = services_.autostartEnabled;
    commands.writeAutostart = services_.writeAutostart;
    commands.trayAvailable = [this] { return services_.tray.HostAvailable(); };
    window_ = std::make_unique<MainWindow>(book_, services_.boxes, services_.clock, std::move(commands));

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

    LoadFindSettings(TheFindSettings(), SettingsFilePath());

    window_->setWindowTitle(CaptionText(services_.clock.LocalNow()));

    runner_ = std::make_unique<ActionRunner>(ActionServices{services_.sound, services_.shell,
                                                            services_.boxes, services_.power,
                                                            *window_, services_.clock, &snoozes_});
    window_->SetActionLauncher([this](int position, TaskState copy) {
        if (firedListener_)
            firedListener_(position, copy.popup);
        runner_->Launch(position, std::move(copy));
    });

    connect(window_.get(), &MainWindow::closeRequested, this, &Application::SaveSettings);
    connect(window_.get(), &MainWindow::ended, this, [this] {
        window_->RunTimer()->stop();
        window_->Timer1()->stop();
        window_->Timer2()->stop();
        services_.tray.Remove();
        // The process may end without destructors: keep a snooze answered just now.
        snoozes_.StoreNew(SnoozeStorage());
        emit finished(0);
    });

    connect(window_->RunTimer(), &QTimer::timeout, this, &Application::CheckSnoozes);
    window_->RunTimer()->start();
    window_->Timer1()->start();

    MainWindow* window = window_.get();
    services_.tray.Install(window->windowIcon(), TrayTipText(),
                           [window](TrayMouse mouse) { window->OnTrayMouse(mouse); });
    return true;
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
            }};
}

void Application::CheckSnoozes()
{
    if (!window_ || !db_.IsOpen())
        return;
    const auto due = snoozes_.TakeDue(DateValueOf(services_.clock.LocalNow()), SnoozeStorage());
    if (snoozes_.TakeLastMinutesChanged())
        WriteSnoozeMinutes(SettingsFilePath(), snoozes_.LastMinutes());
    if (!runner_)
        return;
    for (const SnoozeRow& row : due) {
        TaskState state;
        state.popup = row.text;
        state.audio = row.audio;
        state.notes = row.notes;
        runner_->Launch(0, std::move(state));
    }
}

void Application::SaveSettings()
{
    SaveFindSettings(TheFindSettings(), SettingsFilePath());
}

}  // namespace vornix
