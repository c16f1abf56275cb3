/*
 * Switches the display off over the session D-Bus by trying two compositors in turn: GNOME Mutter
 * first, by setting its PowerSaveMode property to off, then KDE's global-shortcut component, by
 * invoking its turn-off-screen shortcut. Each attempt is made only when that service currently has
 * an owner on the bus. An attempt counts as success only if its blocking call returns a method
 * reply within five seconds.
 */
#include "platform/qt/CompositorMonitor.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace vornix {

namespace {

const QString kMutter = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString kMutterPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
// Mutter's power-save modes: 0 on, 1 standby, 2 suspend, 3 off.
constexpr int kMutterPowerOff = 3;

const QString kGlobalAccel = QStringLiteral("org.kde.kglobalaccel");
const QString kPowerDevilPath = QStringLiteral("/component/org_kde_powerdevil");
const QString kComponent = QStringLiteral("org.kde.kglobalaccel.Component");
const QString kTurnOffScreen = QStringLiteral("Turn Off Screen");

constexpr int kCallTimeoutMs = 5000;

bool Accepted(QDBusConnection& bus, const QDBusMessage& call)
{
    // An error reply or a timeout gives a non-reply message type, so either counts as refused.
    return bus.call(call, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

}  // namespace

CompositorMonitor::CompositorMonitor(QDBusConnection bus) : bus_(std::move(bus)) {}

void CompositorMonitor::MonitorOff()
{
    // The result is dropped here; callers that need to know use SwitchOff.
    SwitchOff();
}

bool CompositorMonitor::SwitchOff()
{
    QDBusConnection& bus = Bus();
    if (!bus.isConnected())
        return false;
    // A Mutter refusal falls through to the KDE attempt instead of returning.
    if (bus_.HasOwner(kMutter)) {
        QDBusMessage set = QDBusMessage::createMethodCall(kMutter, kMutterPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Set"));
        set << kMutter << QStringLiteral("PowerSaveMode") << QVariant::fromValue(QDBusVariant(kMutterPowerOff));
        if (Accepted(bus, set))
            return true;
    }
    if (bus_.HasOwner(kGlobalAccel)) {
        QDBusMessage invoke =
            QDBusMessage::createMethodCall(kGlobalAccel, kPowerDevilPath, kComponent, QStringLiteral("invokeShortcut"));
        invoke << kTurnOffScreen;
        if (Accepted(bus, invoke))
            return true;
    }
    return false;
}

}  // namespace vornix
