/*
 * Runs the quiet check with only the version tags and asks a yes/no question only when the page
 * reports a newer version; every other outcome, failures included, returns false without a word.
 */
#include "update/SilentCheck.h"

#include "platform/MessageBoxes.h"
#include "update/ReleaseCheck.h"
#include "update/UpdateState.h"

namespace vornix {

bool SilentUpdateCheck(MessageBoxes& boxes, const std::string& pageAddress)
{
    if (!QuietCheckEnabled())
        return false;
    ReleasePageTags tags = ReleasePageTags::VersionOnly();
    ReleaseInfo info;
    // No cancel flag is passed, so the fetch always runs to its end.
    if (CheckRelease(kLocalVersion, pageAddress, info, tags) != UpdateStatus::NewerFound)
        return false;
    BoxRequest ask;
    ask.text = std::string("已发现有新版本！\r\n\r\n本地版本号：") + kLocalVersion + "\r\n远端版本号：" + info.remoteVersion +
               "\r\n\r\n请问是否下载更新？";
    ask.buttons = BoxButtons::YesNo;
    ask.icon = BoxIcon::Exclamation;
    return boxes.Ask(ask) == BoxAnswer::Yes;
}

}  // namespace vornix
