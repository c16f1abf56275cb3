#include "update/UpdateState.h"

#include <cstdlib>

#include "platform/AppPaths.h"
#include "platform/ProfileFile.h"

namespace vornix {

UpdateContext& TheUpdateContext()
{
    static UpdateContext context;
    return context;
}

WizardState& TheWizardState()
{
    static WizardState state;
    return state;
}

HttpClient& TheHttpClient()
{
    static HttpClient client;
    return client;
}

std::string ReleasePageAddress()
{
    std::string address = ReadProfileString(SettingsFilePath(), "更新", "地址", "");
    if (!address.empty())
        return address;
    if (const char* env = std::getenv("VORNIX_RELEASE_PAGE"); env && *env)
        return env;
    return kBuiltInReleasePage;
}

void ResetUpdateContext()
{
    UpdateContext& c = TheUpdateContext();
    c.localVersion = kLocalVersion;
    c.productName = kProductName;
    c.pageAddress = ReleasePageAddress();
    c.info = ReleaseInfo::Fresh();
    c.tags = ReleasePageTags::ForWizard();
}

}  // namespace vornix
