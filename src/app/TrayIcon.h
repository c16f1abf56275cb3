#pragma once
// The program's one icon in the notification area, behind an interface so the
// window can be tested where no tray host runs.
#include <QIcon>
#include <QString>

#include <functional>
#include <string>

namespace vornix {

// The mouse actions on the icon that the window reacts to.
enum class TrayMouse { LeftDown, RightUp, Other };

inline constexpr std::size_t kTrayTipBytes = 127;
inline constexpr std::size_t kBalloonTitleBytes = 63;
inline constexpr std::size_t kBalloonTextBytes = 255;
inline constexpr int kBalloonInfo = 1;

// The two-line tip: the developer credit, then what the program does; cut to
// 127 GBK bytes (the line break counting as the two bytes "\r\n").
std::string TrayTipText();
std::string TrayTipText(const std::string& firstLine, const std::string& secondLine);
// The same two lines and, when not empty, a third (the next reminder).
std::string TrayTipText(const std::string& thirdLine);
// Shown tip: the cut text with "\r\n" as a plain line break.
QString TrayTipForDisplay(const std::string& tip);

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // The first call puts the icon up; a null icon puts up nothing. Later calls
    // only change what they are given (a null icon or empty tip keeps the old one).
    virtual void Install(const QIcon& icon, const std::string& tip,
                         std::function<void(TrayMouse)> handler) = 0;
    // Title cut to 63, text to 255 GBK bytes; kind 1 is information.
    virtual void ShowBalloon(const std::string& title, const std::string& text, int kind) = 0;
    virtual void Remove() = 0;
    virtual bool Installed() const = 0;
    // A tray host runs on the desktop now, so a hidden window can be brought back.
    virtual bool HostAvailable() const = 0;
};

}  // namespace vornix
