#pragma once
// The update subsystem of one program run, owned by the application: the
// wizard's context and records, the one download at a time, and the threads
// of the quiet check and of the wizard's pages. Quitting stops them all
// within the application's one deadline.
#include <chrono>

#include "platform/OwnedThreads.h"
#include "update/HttpClient.h"
#include "update/ReleaseCheck.h"
#include "update/UpdateState.h"

namespace vornix {

class UpdateService {
public:
    UpdateService() = default;
    // Whatever still runs is stopped, waiting at most a second for it.
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // The wizard's context and records (GUI thread only).
    UpdateContext& Context() { return context_; }
    WizardState& Wizard() { return wizard_; }
    // Serves the wizard's downloads, one at a time.
    HttpClient& Client() { return client_; }
    DownloadSlot& Downloads() { return downloads_; }
    // Runs the quiet check and the wizard's page work.
    OwnedThreads& Work() { return work_; }

    // Fills the context afresh for a wizard run.
    void ResetContext();

    // Quitting: the work is asked to end and a download cancelled, without
    // waiting; nothing new starts.
    void RequestStop();
    // No work thread and no download running.
    bool Idle() const;
    // RequestStop, then waits until `until`; what still runs then (a name
    // lookup) is left to the process's end. Returns how many threads were left.
    int StopUntil(std::chrono::steady_clock::time_point until);

private:
    UpdateContext context_;
    WizardState wizard_;
    DownloadSlot downloads_;
    HttpClient client_{downloads_};
    OwnedThreads work_;  // goes first: a page may be starting a download
};

}  // namespace vornix
