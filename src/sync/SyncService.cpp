/*
 * Runs the program's syncs on a thread the service owns. Body waits under `mutex_` until a sync is
 * asked for or the plan says it is due, counts it in `started_`, runs the engine against a fresh
 * DavClient and a PostedLocal, then records `finished_` and `last_` and wakes `ended_`.
 * PostedLocal turns each call on the local side into a job handed to `post` and blocks until that
 * job has run. SyncAndWait compares the two counters to wait for a sync that began after it asked,
 * and Stop wakes every waiter, cancels the request under way and joins the thread.
 */
#include "sync/SyncService.h"

#include <chrono>
#include <memory>
#include <optional>

namespace vornix {

namespace {

// The local side reached through posted jobs, each waited for until it ran
// or a stop was asked for (then it counts as failed, and whatever it would
// have answered is dropped).
class PostedLocal final : public SyncLocal {
public:
    // Built anew for each sync in Body, so it lives no longer than the stop flag it refers to.
    PostedLocal(SyncLocal& target, const SyncService::Post& post, const StopFlag& stop)
        : target_(target), post_(post), stop_(stop)
    {
    }

    bool ReadSyncState(std::vector<SyncRow>& rows, std::string& address, std::string& token) override
    {
        return Call<bool>(false, [&rows, &address, &token](SyncLocal& l) { return l.ReadSyncState(rows, address, token); });
    }
    bool ReadTasks(std::vector<TimeTask>& tasks, std::vector<std::int64_t>& records) override
    {
        return Call<bool>(false, [&tasks, &records](SyncLocal& l) { return l.ReadTasks(tasks, records); });
    }
    LocalWrite ReplaceTask(std::int64_t record, const TimeTask& expected, const TimeTask& task) override
    {
        return Call<LocalWrite>(LocalWrite::Failed,
                                [&](SyncLocal& l) { return l.ReplaceTask(record, expected, task); });
    }
    bool AddTask(const TimeTask& task, std::int64_t& record) override
    {
        return Call<bool>(false, [&](SyncLocal& l) { return l.AddTask(task, record); });
    }
    bool RemoveTasks(const std::vector<TaskRemoval>& tasks, std::vector<std::int64_t>& removed) override
    {
        return Call<bool>(false, [&](SyncLocal& l) { return l.RemoveTasks(tasks, removed); });
    }
    bool WriteSyncRow(const SyncRow& row) override
    {
        return Call<bool>(false, [&](SyncLocal& l) { return l.WriteSyncRow(row); });
    }
    bool RemoveSyncRow(const std::string& uid) override
    {
        return Call<bool>(false, [&](SyncLocal& l) { return l.RemoveSyncRow(uid); });
    }
    bool WriteSyncMark(const std::string& address, const std::string& token) override
    {
        return Call<bool>(false, [&](SyncLocal& l) { return l.WriteSyncMark(address, token); });
    }
    bool ClearSyncState() override
    {
        return Call<bool>(false, [](SyncLocal& l) { return l.ClearSyncState(); });
    }
    // Holds the target's error text as read inside the last job, or the stop message if that call
    // gave up.
    std::string LastErrorText() const override { return error_; }

private:
    // The job works on copies held by a shared state, so one that runs after
    // this call gave up touches nothing of the caller's.
    template <class R, class Fn>
    R Call(R failed, Fn fn)
    {
        // Shared between the waiting call and the posted job, so it stays alive whichever of the
        // two ends last.
        struct State {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            bool abandoned = false;
        };
        auto state = std::make_shared<State>();
        // The job runs `fn` only while this call still waits for it: `fn`
        // refers to the caller's variables.
        auto result = std::make_shared<std::optional<R>>();
        auto error = std::make_shared<std::string>();
        SyncLocal* target = &target_;
        // `fn` is captured by reference, but the job only calls it while holding the mutex and
        // only if `abandoned` is unset. The caller sets `abandoned` under that same mutex before
        // it returns, so `fn` is never called after Call has returned.
        post_([state, result, error, target, &fn] {
            std::lock_guard lock(state->mutex);
            if (state->abandoned)
                return;
            *result = fn(*target);
            *error = target->LastErrorText();
            state->finished = true;
            state->done.notify_all();
        });
        std::unique_lock lock(state->mutex);
        // Waits in 100 ms steps, so a stop is noticed even when the job never runs.
        while (!state->finished) {
            if (stop_.Requested()) {
                state->abandoned = true;
                error_ = "同步已停止";
                return failed;
            }
            state->done.wait_for(lock, std::chrono::milliseconds(100));
        }
        error_ = *error;
        // `finished` is set only after `result` is filled, so it holds a value here.
        return **result;
    }

    SyncLocal& target_;
    const SyncService::Post& post_;
    const StopFlag& stop_;
    std::string error_;
};

}  // namespace

SyncService::SyncService(SyncSettings settings, std::string password, SyncLocal& local, Post post, Done done,
                         SteadyMs steadyMs)
    : settings_(std::move(settings)),
      password_(std::move(password)),
      local_(local),
      post_(std::move(post)),
      done_(std::move(done)),
      steadyMs_(std::move(steadyMs))
{
}

SyncService::~SyncService()
{
    Stop();
}

void SyncService::Start()
{
    thread_.Start([this](const StopFlag& stop) { Body(stop); });
}

void SyncService::SyncNow()
{
    std::lock_guard lock(mutex_);
    asked_ = true;
    wake_.notify_all();
}

std::optional<SyncReport> SyncService::SyncAndWait()
{
    std::unique_lock lock(mutex_);
    // A sync already under way may have read the tasks before the caller's change.
    const std::uint64_t wanted = started_ + 1;
    asked_ = true;
    wake_.notify_all();
    // `stopping_` also ends the wait, so a caller does not block forever once the service is
    // shutting down.
    ended_.wait(lock, [&] { return stopping_ || finished_ >= wanted; });
    if (finished_ < wanted)
        return std::nullopt;
    return last_;
}

void SyncService::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ended_.notify_all();
    // DavClient receives this flag, so a request already under way is cancelled instead of running
    // to its end.
    cancel_ = true;
    thread_.RequestStop();
    wake_.notify_all();
    // Joins the thread, so Body has ended before any member it uses is destroyed.
    thread_.Stop();
}

void SyncService::Body(const StopFlag& stop)
{
    // The plan's first due time is 0, so the first pass syncs at once.
    SyncPlan plan(settings_.intervalMinutes);
    while (!stop.Requested()) {
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (stop.Requested())
                    return;
                const auto next = plan.NextAtMs();
                const std::int64_t now = steadyMs_();
                // A request from SyncNow and a due time from the plan both start a sync.
                if (asked_ || (next && *next <= now))
                    break;
                // Waits in short steps: the stop flag has its own condition.
                const std::int64_t wait = next ? std::min<std::int64_t>(*next - now, 200) : 200;
                wake_.wait_for(lock, std::chrono::milliseconds(wait));
            }
            // The request is cleared as the sync starts, so a SyncNow made while it runs causes
            // one more sync afterward.
            asked_ = false;
            ++started_;
        }
        DavClient client({settings_.address, settings_.user, password_, ""}, &cancel_);
        PostedLocal local(local_, post_, stop);
        const SyncReport report = SyncEngine(local, client, CurrentEventContext()).Run();
        // A sync cut short by a stop is not counted and not reported; waiters are released through
        // `stopping_`.
        if (stop.Requested())
            return;
        plan.Ended(report.ok, steadyMs_());
        {
            std::lock_guard lock(mutex_);
            ++finished_;
            last_ = report;
        }
        ended_.notify_all();
        // Called outside the lock, on this thread.
        if (done_)
            done_(report);
    }
}

}  // namespace vornix
