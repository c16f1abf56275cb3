/*
 * Runs one --sync. It reads the settings file, refuses when no address is set or DavClient rejects
 * the address, reads the password, and then runs a SyncEngine over the database and a client built
 * from these. Each refusal exits with kCommandFailed and one line on the error stream.
 */
#include "cli/SyncCommand.h"

#include "sync/DavClient.h"
#include "sync/SyncEngine.h"
#include "sync/SyncReportText.h"

namespace vornix {

CommandOutcome RunSyncCommand(TaskDatabase& db, const std::filesystem::path& settingsFile)
{
    const SyncSettings settings = ReadSyncSettings(settingsFile);
    if (settings.address.empty())
        return {kCommandFailed, {}, "没有设置同步地址（设置文件 " + settingsFile.string() + " 的 [同步] 地址）\n"};
    std::string why;
    if (!DavClient::AddressAllowed(settings.address, &why))
        return {kCommandFailed, {}, "同步失败：" + why + "\n"};
    // On failure the password reader leaves its reason in `why`, which is printed as it is.
    const auto password = ReadSyncPassword(why);
    if (!password)
        return {kCommandFailed, {}, why + "\n"};
    DavClient client({settings.address, settings.user, *password, ""});
    SyncEngine engine(db, client, CurrentEventContext());
    const SyncReport report = engine.Run();
    // A failed run's report goes to the error stream; a successful one goes to output with exit 0.
    if (!report.ok)
        return {kCommandFailed, {}, SyncReportText(report)};
    return {0, SyncReportText(report), {}};
}

}  // namespace vornix
