/*
 * Wraps one QSystemTrayIcon. Install creates it on first use, or only refreshes its picture and
 * tip on later calls, and turns Qt activation reasons into TrayMouse events for the stored
 * handler. Tips and balloon texts are shortened by GbkCut to byte limits before they are shown.
 * Remove, which the destructor also runs, deletes the icon and drops the handler, so a later
 * Install starts afresh.
 */
#include "app/QtTrayIcon.h"

#include "platform/TextCodec.h"

namespace vornix {

QtTrayIcon::QtTrayIcon(QObject* parent) : QObject(parent) {}

QtTrayIcon::~QtTrayIcon()
{
    Remove();
}

void QtTrayIcon::Install(const QIcon& icon, const std::string& tip,
                         std::function<void(TrayMouse)> handler)
{
    const std::string cutTip(GbkCut(tip, kTrayTipBytes));
    // Already installed: the handler passed now is not stored, and an empty tip or a null icon
    // keeps the current one.
    if (icon_) {
        if (!icon.isNull())
            icon_->setIcon(icon);
        if (!tip.empty())
            icon_->setToolTip(TrayTipForDisplay(cutTip));
        return;
    }
    // A null icon on first install creates nothing, so Installed() stays false.
    if (icon.isNull())
        return;
    handler_ = std::move(handler);
    icon_ = new QSystemTrayIcon(icon, this);
    icon_->setToolTip(TrayTipForDisplay(cutTip));
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (!handler_)
            return;
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            handler_(TrayMouse::LeftDown);
            break;
        case QSystemTrayIcon::Context:
            handler_(TrayMouse::RightUp);
            break;
        default:
            handler_(TrayMouse::Other);
            break;
        }
    });
    icon_->show();
}

void QtTrayIcon::ShowBalloon(const std::string& title, const std::string& text, int kind)
{
    if (!icon_)
        return;
    // Kinds 1, 2 and 3 pick information, warning and critical; any other kind shows no icon.
    const auto shownIcon = kind == 1   ? QSystemTrayIcon::Information
                           : kind == 2 ? QSystemTrayIcon::Warning
                           : kind == 3 ? QSystemTrayIcon::Critical
                                       : QSystemTrayIcon::NoIcon;
    // Without a hide-after time the balloon stays as long as the tray host shows it.
    icon_->showMessage(QString::fromStdString(std::string(GbkCut(title, kBalloonTitleBytes))),
                       QString::fromStdString(std::string(GbkCut(text, kBalloonTextBytes))),
                       shownIcon, 10000);
}

void QtTrayIcon::Remove()
{
    if (!icon_)
        return;
    icon_->hide();
    delete icon_;
    icon_ = nullptr;
    handler_ = nullptr;
}

}  // namespace vornix
