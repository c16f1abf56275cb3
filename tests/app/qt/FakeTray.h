/*
 * Stands in for the tray icon: it records the tip, every balloon and the counts of installs and
 * removals, and keeps the mouse handler so a test can send clicks through Mouse. Only the first
 * Install with a non-null icon installs it and takes the handler.
 */
#pragma once
// A tray icon that records what the window asks of it, for displays without a tray host.
#include <string>
#include <vector>

#include "app/TrayIcon.h"

namespace vornix::test {

class FakeTray final : public TrayIcon {
public:
    struct Balloon {
        std::string title;
        std::string text;
        int kind = 0;
    };

    void Install(const QIcon& icon, const std::string& tip, std::function<void(TrayMouse)> handler) override
    {
        // Every call is counted, even one that changes nothing.
        ++installs;
        // Once installed, a later call only replaces the tip, and only with a non-empty one; the
        // first handler stays.
        if (installed_) {
            if (!tip.empty())
                this->tip = tip;
            return;
        }
        // A null icon leaves it uninstalled, so Installed() stays false.
        if (icon.isNull())
            return;
        installed_ = true;
        this->tip = tip;
        handler_ = std::move(handler);
    }
    void ShowBalloon(const std::string& title, const std::string& text, int kind) override
    {
        balloons.push_back({title, text, kind});
    }
    void Remove() override
    {
        installed_ = false;
        ++removals;
        // With the handler cleared, Mouse does nothing until the next install.
        handler_ = nullptr;
    }
    bool Installed() const override { return installed_; }
    bool HostAvailable() const override { return hostAvailable; }

    void Mouse(TrayMouse mouse)
    {
        if (handler_)
            handler_(mouse);
    }

    std::string tip;
    std::vector<Balloon> balloons;
    int installs = 0;
    int removals = 0;
    // Returned by HostAvailable; set it false to act as a display with no tray host.
    bool hostAvailable = true;

private:
    bool installed_ = false;
    std::function<void(TrayMouse)> handler_;
};

}  // namespace vornix::test
