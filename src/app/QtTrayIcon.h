#pragma once
// The tray icon on QSystemTrayIcon. Under X11 Qt docks it again by itself when
// the tray host restarts, with its picture and tip.
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include "app/TrayIcon.h"

namespace vornix {

class QtTrayIcon final : public QObject, public TrayIcon {
    Q_OBJECT
public:
    explicit QtTrayIcon(QObject* parent = nullptr);
    ~QtTrayIcon() override;

    void Install(const QIcon& icon, const std::string& tip,
                 std::function<void(TrayMouse)> handler) override;
    void ShowBalloon(const std::string& title, const std::string& text, int kind) override;
    void Remove() override;
    bool Installed() const override { return icon_ != nullptr; }
    bool HostAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    QSystemTrayIcon* Icon() const { return icon_; }

private:
    QSystemTrayIcon* icon_ = nullptr;
    std::function<void(TrayMouse)> handler_;
};

}  // namespace vornix
