#include "app/TrayIcon.h"

#include "platform/TextCodec.h"

namespace vornix {

std::string TrayTipText(const std::string& firstLine, const std::string& secondLine)
{
    return std::string(GbkCut(firstLine + "\r\n" + secondLine, kTrayTipBytes));
}

std::string TrayTipText()
{
    return TrayTipText("Vornix时间 1.2.2.729 · Vornix 工作室开发",
                       "自动化、全天候的多任务时间警醒系统");
}

QString TrayTipForDisplay(const std::string& tip)
{
    QString text = QString::fromStdString(tip);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace vornix
