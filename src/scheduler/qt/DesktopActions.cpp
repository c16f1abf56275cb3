/*
 * Owns the concrete desktop services and builds the ActionRunner from them. Parts declares each
 * member after the ones it takes by reference (desktopPower uses logind and sessionManager,
 * x11Monitor uses dpms, power uses a monitor), so those referenced members are always constructed
 * first. The accessors hand out references into Parts, which are valid while this object lives.
 */
#include "scheduler/qt/DesktopActions.h"

#include "platform/Clock.h"
#include "platform/SdlSoundPlayer.h"
#include "platform/ShellOpen.h"
#include "platform/qt/CompositorMonitor.h"
#include "platform/qt/DesktopPower.h"
#include "platform/qt/DisplayPlatform.h"
#include "platform/qt/LogindPower.h"
#include "platform/qt/X11Monitor.h"

namespace vornix {

struct DesktopActions::Parts {
    SdlSoundPlayer sound;
    SystemShellOpener shell;
    LogindPower logind;
    SessionLogout sessionManager;
    DesktopPower desktopPower{logind, sessionManager};
    XlibDpms dpms;
    X11Monitor x11Monitor{dpms};
    CompositorMonitor compositorMonitor;
    // On Wayland the compositor monitor switches the display; otherwise the X11 one does.
    SystemPowerControl power{desktopPower, IsWaylandPlatform() ? static_cast<MonitorSwitch&>(compositorMonitor)
                                                               : static_cast<MonitorSwitch&>(x11Monitor)};
    std::unique_ptr<ActionRunner> runner;
};

DesktopActions::DesktopActions(MessageBoxes& boxes, StatusSink& status) : parts_(std::make_unique<Parts>())
{
    parts_->runner = std::make_unique<ActionRunner>(
        ActionServices{parts_->sound, parts_->shell, boxes, parts_->power, status, SystemClock::Instance()});
}

DesktopActions::~DesktopActions()
{
    // The X11 monitor is shut down and the runner destroyed first. After that, the rest of Parts
    // is destroyed in reverse order of declaration.
    parts_->x11Monitor.Shutdown();
    parts_->runner.reset();
}

ActionLauncher DesktopActions::Launcher()
{
    return parts_->runner->Launcher();
}

SoundPlayer& DesktopActions::Sound()
{
    return parts_->sound;
}

PowerControl& DesktopActions::Power()
{
    return parts_->power;
}

ActionRunner& DesktopActions::Runner()
{
    return *parts_->runner;
}

}  // namespace vornix
