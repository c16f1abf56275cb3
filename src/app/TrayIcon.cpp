/*
 * Builds tray tips by joining lines with "\r\n" and cutting the result to kTrayTipBytes GBK bytes,
 * with the product credit as the default two lines, and converts a tip to a Qt string with plain
 * line breaks.
 */
#include "app/TrayIcon.h"

#include "platform/TextCodec.h"
#include "platform/Version.h"

namespace vornix {

std::string TrayTipText(const std::string& firstLine, const std::string& secondLine)
{
    return std::string(GbkCut(firstLine + "\r\n" + secondLine, kTrayTipBytes));
}

std::string TrayTipText()
{
    return TrayTipText(std::string(kProductName) + " " + kProductVersion + " · Vornix 工作室开发",
                       "自动化、全天候的多任务时间警醒系统");
}

std::string TrayTipText(const std::string& thirdLine)
{
    if (thirdLine.empty())
        return TrayTipText();
    // The third line is joined to the two-line tip, which is already cut, and cut again, so it
    // gets only the bytes left of the 127.
    return std::string(GbkCut(TrayTipText() + "\r\n" + thirdLine, kTrayTipBytes));
}

QString TrayTipForDisplay(const std::string& tip)
{
    QString text = QString::fromStdString(tip);
    // Only the "\r\n" pairs are changed; a lone "\r" or "\n" stays as it is.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace vornix
