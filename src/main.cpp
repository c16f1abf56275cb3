#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/BusService.h"
#include "app/SchedulerLoop.h"
#include "app/TaskListModel.h"
#include "app/QtLogRoute.h"
#include "app/QtTrayIcon.h"
#include "app/TerminationSignal.h"
#include "cli/BusCommand.h"
#include "cli/CommandHere.h"
#include "instance/qt/HandOverAnswer.h"
#include "instance/qt/Invocation.h"
#include "instance/qt/SingleCopy.h"
#include "platform/AppPaths.h"
#include "platform/Autostart.h"
#include "platform/Log.h"
#include "platform/SdlSoundPlayer.h"
#include "platform/ShellOpen.h"
#include "platform/Version.h"
#include "scheduler/Snoozes.h"
#include "tasks/DateValue.h"
#include "platform/qt/CompositorMonitor.h"
#include "platform/qt/DesktopNotifications.h"
#include "platform/qt/DesktopPower.h"
#include "platform/qt/DisplayPlatform.h"
#include "platform/qt/LogindPower.h"
#include "platform/qt/LogindSleepInhibitor.h"
#include "platform/qt/ProgramLanguage.h"
#include "platform/qt/QtMessageBoxes.h"
#include "platform/qt/WakeHelperProcess.h"
#include "platform/qt/WakeWatcher.h"
#include "platform/qt/X11Monitor.h"

namespace {

// How long a later start keeps trying to reach a copy that is starting or ending.
constexpr int kClaimWaitMs = 3000;

// How long a 最小化 start waits for a tray host: VORNIX_TRAY_WAIT_SECONDS
// (0 to 3600; the end-to-end tests shorten it), else 30 seconds.
std::chrono::milliseconds TrayWait()
{
    int seconds = 30;
    if (const char* text = std::getenv("VORNIX_TRAY_WAIT_SECONDS")) {
        int value = 0;
        const char* end = text + std::strlen(text);
        const auto [at, ec] = std::from_chars(text, end, value);
        if (ec == std::errc() && at == end && value >= 0 && value <= 3600)
            seconds = value;
    }
    return std::chrono::seconds(seconds);
}

void Print(std::FILE* to, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), to);
}

// Asks on the terminal; false without one.
bool AskOnTerminal(const std::string& question)
{
    if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO))
        return false;
    Print(stderr, question + "\n接管吗？[y/N] ");
    char answer[16] = {};
    if (!std::fgets(answer, sizeof answer, stdin))
        return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

// The session names its bus in the environment, or systemd's user bus is at
// its usual place. Anything else would start a bus of its own (autolaunch).
bool SessionHasBus()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus")).exists();
}

// The next reminder for the bus: the next task the scheduler fires or the
// earliest snoozed reminder, whichever comes first; "" for none.
std::string NextDueText(vornix::Application& program)
{
    if (program.Loop())
        if (const auto next = program.Loop()->Next())
            return vornix::DateText(next->due);
    const std::optional<double> due = program.Snoozes().EarliestDue();
    return due ? vornix::DateText(*due) : std::string();
}

}  // namespace

int main(int originalArgc, char* originalArgv[])
{
    // Ended by the system (logout, shutdown): caught from here on, heard
    // once the application exists, so no box shown at start-up loses it.
    vornix::TerminationSignal termination;

    // --take-over-lock is the start's own: the rest never sees it.
    bool takeOverLock = false;
    std::vector<char*> kept;
    for (int i = 0; i < originalArgc; ++i) {
        if (i > 0 && std::strcmp(originalArgv[i], vornix::kTakeOverLockOption) == 0)
            takeOverLock = true;
        else
            kept.push_back(originalArgv[i]);
    }
    int argc = static_cast<int>(kept.size());
    kept.push_back(nullptr);
    char** argv = kept.data();

    // The arguments after the program name, as the bytes given: the task
    // commands check their encoding themselves. Read once, here; the running
    // copy reads the same bytes the same way.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const vornix::Invocation invocation = vornix::ParseInvocation(arguments);
    // Help, version and a wrong command line need no display; a bad task
    // command line is told here, without reaching any copy.
    if (const auto done = vornix::OutcomeOfLine(invocation, vornix::CommandName(argv[0]))) {
        Print(stdout, done->out);
        Print(stderr, done->err);
        return done->exitCode;
    }
    const vornix::TaskCommand* taskCommand = invocation.task.command ? &*invocation.task.command : nullptr;
    std::optional<std::string> standardInput;  // for --import -
    if (taskCommand) {
        // Read before the folder is claimed: a slow pipe holds no lock.
        std::string inputError;
        if (!vornix::ReadCommandInput(*taskCommand, STDIN_FILENO, standardInput, inputError)) {
            Print(stderr, inputError + "\n");
            return vornix::kCommandFailed;
        }
    }

    // One copy per data folder: a later start hands its arguments to the running one.
    const auto dataFolder = vornix::AppDirectory();
    std::string folderError;
    if (!vornix::EnsureDataDirectory(dataFolder, &folderError))
        vornix::LogWarning(vornix::LogArea::Instance, folderError);
    vornix::SingleCopy single(dataFolder);
    const vornix::HandOverRequest request{QDir::currentPath().toStdString(), arguments, std::move(standardInput)};
    const vornix::ClaimResult claim = vornix::ClaimDataFolder(single, request, kClaimWaitMs);
    if (claim.role == vornix::ClaimResult::Role::HandedOver) {
        Print(stdout, claim.reply.out);
        Print(stderr, claim.reply.err);
        return claim.reply.exitCode;
    }
    if (claim.role == vornix::ClaimResult::Role::NoAnswer) {
        Print(stderr, "另一个Vornix时间正在使用数据文件夹 " + dataFolder.string() + "，但没有应答\n");
        return 1;
    }
    if (claim.role == vornix::ClaimResult::Role::Refused) {
        Print(stderr, "数据文件夹 " + dataFolder.string() + " 的通信地址被另一个用户（uid " +
                          std::to_string(claim.foreignUser) + "）占用，已拒绝与它通信\n");
        return 1;
    }
    if (claim.role == vornix::ClaimResult::Role::Interrupted) {
        Print(stderr, std::string("正在运行的Vornix时间接受了命令，但没有给出结果就断开了；命令可能已经执行，请先查看任务列表\n"));
        return 1;
    }
    bool askForLock = false;  // the window asks, once it can
    if (claim.role == vornix::ClaimResult::Role::ForeignLock) {
        const std::string text = vornix::ForeignLockText(dataFolder.string(), claim.holderHost, claim.holderProcess);
        if (!takeOverLock && taskCommand) {
            if (!AskOnTerminal(text)) {
                Print(stderr, text + "\n要接管，请加上 " + vornix::kTakeOverLockOption + " 再运行一次。\n");
                return 1;
            }
            takeOverLock = true;
        }
        if (takeOverLock) {
            if (!single.TakeOverLock()) {
                Print(stderr, "无法接管数据文件夹 " + dataFolder.string() + " 的锁\n");
                return 1;
            }
        } else {
            askForLock = true;
        }
    }
    // No copy runs here: a task command opens the database itself, without a window.
    if (taskCommand) {
        const vornix::CommandOutcome done = vornix::RunTaskCommandHere(*taskCommand, vornix::CallerContext(request));
        single.Release();
        Print(stdout, done.out);
        Print(stderr, done.err);
        return done.exitCode;
    }

    // Qt's system locale (the file dialog's sizes and times) in the program's
    // language; the environment is the user's again for what the window starts.
    vornix::ProgramLocaleScope programLocale;
    QApplication app(argc, argv);
    termination.Watch();
    programLocale.Restore();
    vornix::RouteLogIntoQt();
    QApplication::setApplicationName(QString::fromUtf8(vornix::kProductName));
    QApplication::setApplicationVersion(QString::fromUtf8(vornix::kProductVersion));
    // Wayland's app id and the desktop's match to the launcher entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(vornix::kAppId));
    // Hiding the window to the tray or closing the about box must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own texts, the calendar, sizes and times in the program's language.
    vornix::UseProgramLanguage(app);

    vornix::QtMessageBoxes windowBoxes;
    // Until the window runs, a termination answers the boxes start-up shows
    // and start-up goes no further.
    bool endedAtStart = false;
    const QMetaObject::Connection endStart =
        QObject::connect(&termination, &vornix::TerminationSignal::received, &windowBoxes, [&] {
            endedAtStart = true;
            windowBoxes.Shutdown();
        });
    if (askForLock) {
        // Before the event loop runs: nothing else is going on yet.
        vornix::BoxRequest box;
        box.text = vornix::ForeignLockText(dataFolder.string(), claim.holderHost, claim.holderProcess) +
                   "\n\n要接管吗？";
        box.icon = vornix::BoxIcon::Exclamation;
        box.buttons = vornix::BoxButtons::YesNo;
        if (windowBoxes.Ask(box) != vornix::BoxAnswer::Yes || endedAtStart)
            return 1;
        if (!single.TakeOverLock()) {
            Print(stderr, "无法接管数据文件夹 " + dataFolder.string() + " 的锁\n");
            return 1;
        }
    }
    // Reminders go to the desktop's notifications when the settings say so.
    // Only a bus the session names is used, never one launched for us.
    const bool sessionBus = SessionHasBus();
    const bool notify = vornix::ReminderByNotification(vornix::SettingsFilePath());
    vornix::DesktopNotifications boxes(windowBoxes, notify && sessionBus
                                                        ? QDBusConnection::sessionBus()
                                                        : QDBusConnection(QStringLiteral("vornix-no-bus")));
    boxes.SetEnabled(notify);
    vornix::LogindSleepInhibitor sleepInhibitor;
    vornix::SdlSoundPlayer sound(&sleepInhibitor);
    vornix::SystemShellOpener shell;
    vornix::LogindPower logind;
    vornix::SessionLogout sessionManager;
    vornix::DesktopPower desktopPower(logind, sessionManager);
    vornix::XlibDpms dpms;
    vornix::X11Monitor x11Monitor(dpms);
    vornix::CompositorMonitor compositorMonitor;
    vornix::MonitorSwitch& monitor = vornix::IsWaylandPlatform()
                                         ? static_cast<vornix::MonitorSwitch&>(compositorMonitor)
                                         : x11Monitor;
    vornix::SystemPowerControl power(desktopPower, monitor);
    vornix::QtTrayIcon tray;
    vornix::WakeHelperProcess wakeTimer({vornix::WakeHelperProcess::HelperPath()});

    vornix::Application program(vornix::AppServices{
        boxes, vornix::SystemClock::Instance(), sound, shell, power, tray,
        [] { return vornix::AutostartEnabled(); },
        [](bool on) { return vornix::WriteAutostart(on, vornix::ExecutablePath()); },
        TrayWait(), &sleepInhibitor, &wakeTimer});
    // Listening from here on: a later start during start-up is answered once the loop runs.
    if (!single.ListenDeferred(vornix::LaterStartAnswer(program)))
        vornix::LogWarning(vornix::LogArea::Instance,
                           "cannot listen on " + single.SocketPath().toStdString() +
                               ": later starts will not reach this copy");
    QObject::connect(&program, &vornix::Application::finished, &app, &QApplication::exit);
    if (endedAtStart ||
        !program.Start({QString::fromLocal8Bit(argv[0]), QString::fromStdString(invocation.startArguments)}) ||
        endedAtStart) {
        single.Release();
        return 0;
    }
    QObject::disconnect(endStart);
    program.Show();
    // Back from sleep or the clock set: due tasks are looked at right away.
    vornix::WakeWatcher wake;
    QObject::connect(&wake, &vornix::WakeWatcher::wokeUp, &program, &vornix::Application::CatchUpNow);
    wake.Start();
    // Scripts reach the tasks on the session bus; without one the program runs as before.
    vornix::BusService tasksOnBus(program.Book(), [&program] { return NextDueText(program); });
    tasksOnBus.WatchModel(program.Window()->Model());
    program.SetFiredListener([&tasksOnBus](int position, const std::string& text) {
        emit tasksOnBus.TaskFired(static_cast<uint>(position), QString::fromStdString(text));
    });
    std::string busWhy;
    if (sessionBus && !tasksOnBus.Register(QDBusConnection::sessionBus(), busWhy))
        vornix::LogWarning(vornix::LogArea::Instance, "D-Bus " + std::string(vornix::kBusName) + ": " + busWhy);
    // From here the close request runs as for the close box, so the settings are written.
    QObject::connect(&termination, &vornix::TerminationSignal::received, program.Window(),
                     [&program] { program.Window()->close(); });
    const int code = app.exec();
    single.Release();
    // The window is gone, the icon removed and the firings' threads ended;
    // the services' own threads are joined as they go.
    return code;
}
