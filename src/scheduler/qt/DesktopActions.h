#pragma once
// Everything a fired task's actions need on the desktop, in one owner: sound,
// opener, power control (session manager, logind), monitor-off (the
// compositor on Wayland, DPMS on X11), and the action runner.
// Create it on the GUI thread; destroy it before the message boxes and the
// status sink it was given.
#include <memory>

#include "platform/MessageBoxes.h"
#include "platform/ShellOpener.h"
#include "platform/SoundPlayer.h"
#include "scheduler/ActionRunner.h"
#include "scheduler/PowerControl.h"
#include "scheduler/SchedulerTick.h"

namespace vornix {

class DesktopActions {
public:
    DesktopActions(MessageBoxes& boxes, StatusSink& status);
    // Releases a worker waiting for the monitor, then waits for every action
    // thread. Open boxes must have been answered or shut down by then
    // (QtMessageBoxes shuts down by itself when the application quits).
    ~DesktopActions();
    DesktopActions(const DesktopActions&) = delete;
    DesktopActions& operator=(const DesktopActions&) = delete;

    // For the tick.
    ActionLauncher Launcher();
    // The stop-sound command.
    SoundPlayer& Sound();
    // The quick close-system menu and the monitor-off command.
    PowerControl& Power();
    ActionRunner& Runner();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace vornix
