#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

#include "app/Application.h"
#include "app/QtTrayIcon.h"
#include "app/TerminationSignal.h"
#include "platform/AppPaths.h"
#include "platform/Autostart.h"
#include "platform/SdlSoundPlayer.h"
#include "platform/ShellOpen.h"
#include "platform/Version.h"
#include "platform/qt/CompositorMonitor.h"
#include "platform/qt/DesktopPower.h"
#include "platform/qt/DisplayPlatform.h"
#include "platform/qt/LogindPower.h"
#include "platform/qt/QtMessageBoxes.h"
#include "platform/qt/X11Monitor.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(vornix::kProductName));
    QApplication::setApplicationVersion(QString::fromUtf8(vornix::kProductVersion));
    // Wayland's app id and the desktop's match to the launcher entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(vornix::kAppId));
    // Hiding the window to the tray or closing the about box must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own texts (file dialogs, calendar, context menus) in the program's language.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    vornix::QtMessageBoxes boxes;
    vornix::SdlSoundPlayer sound;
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

    vornix::Application program(vornix::AppServices{
        boxes, vornix::SystemClock::Instance(), sound, shell, power, tray,
        [] { return vornix::AutostartEnabled(); },
        [](bool on) { return vornix::WriteAutostart(on, vornix::ExecutablePath()); }});
    QObject::connect(&program, &vornix::Application::finished, &app, &QApplication::exit);
    // Ended by the system (logout, shutdown): the close request runs as for
    // the close box, so the settings are written. Caught from before the
    // start, so a signal during it waits for the event loop instead of
    // killing the process.
    vornix::TerminationSignal termination;
    if (!program.Start(QApplication::arguments()))
        return 0;
    program.Show();
    QObject::connect(&termination, &vornix::TerminationSignal::received, program.Window(),
                     [&program] { program.Window()->close(); });
    app.exec();
    // The window is gone and the icon removed. Like a process that ends, this
    // does not wait for reminder boxes or countdowns still running on workers.
    std::fflush(nullptr);
    std::_Exit(0);
}
