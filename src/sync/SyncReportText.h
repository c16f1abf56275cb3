#pragma once
// What a sync did, as --sync prints it.
#include <string>

#include "sync/SyncEngine.h"

namespace vornix {

// "已同步：发出 2 项，收到 1 项，……" with a line per conflict, per task that
// arrived stopped and per server item left alone; on failure the reason.
std::string SyncReportText(const SyncReport& report);

}  // namespace vornix
