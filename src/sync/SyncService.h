#pragma once
// The running program's syncs, on a thread the service owns: at start, every
// 间隔分钟 (backing off after a failure), and when asked. The network work
// runs there; every step on the task list is handed to the list's own thread
// through `post` and waited for, so the list follows at once and the tick and
// the window never wait for the server. Stopping cancels a request under way
// and gives up on a step not yet taken; the thread is joined before the
// service goes.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/OwnedThreads.h"
#include "sync/DavClient.h"
#include "sync/SyncEngine.h"
#include "sync/SyncLocal.h"
#include "sync/SyncPlan.h"
#include "sync/SyncSettings.h"

namespace vornix {

class SyncService {
public:
    // Runs a job on the list's thread, later (a queued call); may drop it once the list is gone.
    using Post = std::function<void(std::function<void()>)>;
    // Each sync's outcome, on the service's thread.
    using Done = std::function<void(const SyncReport&)>;
    using SteadyMs = std::function<std::int64_t()>;

    // `local` is used only from jobs given to `post`.
    SyncService(SyncSettings settings, std::string password, SyncLocal& local, Post post, Done done,
                SteadyMs steadyMs);
    ~SyncService();
    SyncService(const SyncService&) = delete;
    SyncService& operator=(const SyncService&) = delete;

    void Start();
    // A sync as soon as the one under way (if any) ends.
    void SyncNow();
    // SyncNow, then waits for that sync's outcome (any thread but the list's,
    // whose jobs it needs); nothing once the service stops.
    std::optional<SyncReport> SyncAndWait();
    // Cancels and joins.
    void Stop();

private:
    void Body(const StopFlag& stop);

    SyncSettings settings_;
    std::string password_;
    SyncLocal& local_;
    Post post_;
    Done done_;
    SteadyMs steadyMs_;
    std::atomic<bool> cancel_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool asked_ = false;
    bool stopping_ = false;
    std::uint64_t started_ = 0;   // syncs begun
    std::uint64_t finished_ = 0;  // syncs ended
    SyncReport last_;
    std::condition_variable ended_;
    OwnedThreads thread_;
};

}  // namespace vornix
