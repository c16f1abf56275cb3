/*
 * Runs SyncService against a local Radicale server and a real task database, checking that it
 * syncs at start, on its interval, on request and when asked to wait for the result, and that
 * stopping it leaves queued work harmless. The service gets three hooks: a poster that hands jobs
 * to ListThread, a sink that records each SyncReport under a mutex and wakes waiters, and a clock
 * read from clockMs, so tests move time by hand. Tests wait for reports through ReportsReach
 * rather than sleeping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "fakes/TempDir.h"
#include "fakes/ZoneScope.h"
#include "sync/RadicaleServer.h"
#include "sync/SyncService.h"

namespace vornix {
namespace {

// The list's thread: runs posted jobs while `running`, else keeps them waiting.
class ListThread {
public:
    // thread_ is declared last, so the worker starts only after the mutex, queue and flags exist;
    // running_ starts true, so posted jobs run at once.
    ListThread() : thread_([this] { Loop(); }) {}
    ~ListThread()
    {
        {
            // end_ is set under the lock before notifying, so the loop cannot miss the wake-up
            // between checking end_ and waiting; jobs still queued are dropped, not run.
            std::lock_guard lock(mutex_);
            end_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Post(std::function<void()> job)
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        changed_.notify_all();
    }
    void SetRunning(bool running)
    {
        std::lock_guard lock(mutex_);
        running_ = running;
        changed_.notify_all();
    }
    // Runs what is waiting now, on this thread (a list that comes back after the service went).
    std::size_t Waiting()
    {
        // Counts jobs posted but not yet taken by the loop; the stop test polls this to learn that
        // the service has handed the list a job.
        std::lock_guard lock(mutex_);
        return jobs_.size();
    }
    void RunWaitingHere()
    {
        // Swapping under the lock and running outside it lets a job post further jobs without
        // deadlock; those land in jobs_ and are not run by this call.
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard lock(mutex_);
            jobs.swap(jobs_);
        }
        for (auto& j : jobs)
            j();
    }

private:
    void Loop()
    {
        std::unique_lock lock(mutex_);
        while (!end_) {
            if (running_ && !jobs_.empty()) {
                auto job = std::move(jobs_.front());
                jobs_.pop_front();
                // The lock is released while a job runs, so Post and SetRunning, from the job or
                // from other threads, do not block on it.
                lock.unlock();
                job();
                lock.lock();
                continue;
            }
            // Sleeps while paused or idle; Post, SetRunning and the destructor all notify, and the
            // loop rechecks its state, so spurious wake-ups do no harm.
            changed_.wait(lock);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = true;
    bool end_ = false;
    std::thread thread_;
};

class SyncServiceRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::RadicaleServer::Installed())
            GTEST_SKIP() << "radicale is not installed";
        ASSERT_TRUE(server.Running());
        // Each test starts with one started daily task in the database, which is why the start
        // sync reports one sent.
        ASSERT_TRUE(db.Create(dir.Dir() / "tasks.edb", TaskFieldDefs(), ""));
        ASSERT_TRUE(db.AppendTask(TimeTask{true, true, false, "每天 08:30:00", "起床", "", "", "", "", ""}));
    }

    std::unique_ptr<SyncService> Service(int minutes)
    {
        // minutes is the sync interval; with 0 there are no timed syncs, only the one at start and
        // those asked for.
        SyncSettings settings{server.Url("/alice/cal/"), "alice", minutes};
        return std::make_unique<SyncService>(
            settings, "", local, [this](std::function<void()> job) { list.Post(std::move(job)); },
            [this](const SyncReport& r) {
                std::lock_guard lock(mutex);
                reports.push_back(r);
                arrived.notify_all();
            },
            [this] { return clockMs.load(); });
    }

    // Waits (bounded, so a fault fails instead of hanging) until n reports came.
    bool ReportsReach(std::size_t n)
    {
        std::unique_lock lock(mutex);
        // Returns false on timeout; the predicate form also counts reports that arrived before the
        // wait began.
        return arrived.wait_for(lock, std::chrono::seconds(60), [&] { return reports.size() >= n; });
    }

    test::ZoneScope zone{"Europe/Berlin"};
    test::RadicaleServer server;
    test::TempDir dir{"vornix-sync-service"};
    TaskDatabase db;
    DatabaseLocal local{db};
    ListThread list;
    // Atomic because the service reads the clock from its own thread while the test moves it.
    std::atomic<std::int64_t> clockMs{0};
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<SyncReport> reports;
};

TEST_F(SyncServiceRun, SyncsAtStartThenEveryIntervalAndWhenAsked)
{
    auto service = Service(5);
    service->Start();
    ASSERT_TRUE(ReportsReach(1));
    EXPECT_TRUE(reports[0].ok) << reports[0].reason;
    EXPECT_EQ(reports[0].sent, 1);
    // Moving the clock by exactly the 5-minute interval makes the next sync due without real time
    // passing.
    clockMs += 5 * 60 * 1000;
    ASSERT_TRUE(ReportsReach(2));
    EXPECT_TRUE(reports[1].ok);
    service->SyncNow();
    ASSERT_TRUE(ReportsReach(3));
    service->Stop();
}

TEST_F(SyncServiceRun, SyncAndWaitGivesTheOutcomeOfASyncThatSawTheChange)
{
    auto service = Service(0);
    service->Start();
    ASSERT_TRUE(ReportsReach(1));
    // Changed on the list's thread, as a later start's --add would be.
    list.Post([this] { db.AppendTask(TimeTask{true, true, false, "每天 09:00:00", "后加", "", "", "", "", ""}); });
    // The result must come from a sync that saw the posted change, so sent is 1 for the added task
    // alone; the start sync already sent the first.
    const std::optional<SyncReport> report = service->SyncAndWait();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->ok) << report->reason;
    EXPECT_EQ(report->sent, 1);
    service->Stop();
    // After Stop no sync can run, so SyncAndWait returns no report instead of blocking.
    EXPECT_FALSE(service->SyncAndWait());
}

TEST_F(SyncServiceRun, StopsWhileTheListThreadIsBusyAndItsLateJobsTouchNothing)
{
    // Pausing the list keeps the service's first job queued, so Stop happens while the service
    // still depends on the list.
    list.SetRunning(false);
    auto service = Service(0);
    service->Start();
    while (list.Waiting() == 0)
        std::this_thread::yield();
    service->Stop();
    service.reset();
    // The queued job never ran, so no report was delivered before the service was gone.
    EXPECT_TRUE(reports.empty());
    // The list comes back after the service went: the job it was given does nothing.
    list.RunWaitingHere();
    std::vector<SyncRow> rows;
    std::string address, token;
    // Empty sync state shows the late job wrote nothing to the database.
    ASSERT_TRUE(db.ReadSyncState(rows, address, token));
    EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace vornix
