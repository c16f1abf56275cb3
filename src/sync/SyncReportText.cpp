/*
 * Renders a sync report as text: one summary line of counts, then conflicts, stopped tasks and
 * server items left alone, each on its own line.
 */
#include "sync/SyncReportText.h"

namespace vornix {

std::string SyncReportText(const SyncReport& r)
{
    if (!r.ok)
        return "同步失败：" + r.reason + "\n";
    std::string out = "已同步：发出 " + std::to_string(r.sent) + " 项，删除服务器上 " +
                      std::to_string(r.removedThere) + " 项，收到 " + std::to_string(r.received) +
                      " 项，删除本机 " + std::to_string(r.removedHere) + " 项\n";
    for (const std::string& c : r.conflicts)
        out += c + "\n";
    for (const std::string& h : r.held)
        out += "未启动，等待在本机确认：" + h + "\n";
    for (const std::string& l : r.leftAlone)
        out += "未同步：" + l + "\n";
    return out;
}

}  // namespace vornix
