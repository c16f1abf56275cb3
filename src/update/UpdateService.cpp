/*
 * Stops the update threads and the download slot in a fixed order when the service goes away, and
 * fills the wizard's context for each run.
 */
#include "update/UpdateService.h"

#include <string>

#include "platform/Log.h"

namespace vornix {

UpdateService::~UpdateService()
{
    // Everything still running gets one second from now; the count left is only logged, and the
    // destructor waits no longer.
    const int left = StopUntil(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    if (left > 0)
        LogWarning(LogArea::Update, "quit: " + std::to_string(left) + " update thread(s) left running");
}

void UpdateService::ResetContext()
{
    context_.localVersion = kLocalVersion;
    context_.productName = kProductName;
    // Read afresh on each reset, so a changed settings file or environment takes effect at the
    // next wizard run.
    context_.pageAddress = ReleasePageAddress();
    context_.info = ReleaseInfo::Fresh();
    context_.tags = ReleasePageTags::ForWizard();
}

void UpdateService::RequestStop()
{
    work_.RequestStop();
    downloads_.RequestStop();
}

bool UpdateService::Idle() const
{
    // Idle only when no work thread counts as running and the download slot reports nothing
    // running.
    return work_.Running() == 0 && !downloads_.Running();
}

int UpdateService::StopUntil(std::chrono::steady_clock::time_point until)
{
    // The work first: a page starting a download then finds the slot closed.
    const int work = work_.StopUntil(until);
    return work + downloads_.StopUntil(until);
}

}  // namespace vornix
