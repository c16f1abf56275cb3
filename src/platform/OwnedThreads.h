#pragma once
// Threads with an owner: each body is handed a stop flag to look at, and the
// owner asks them all to end and joins them before it goes.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace vornix {

// Set once by the owner; bodies poll it or wait on it instead of sleeping.
class StopFlag {
public:
    bool Requested() const;
    // Sleeps up to ms milliseconds; true at once when a stop was asked for.
    bool WaitFor(int ms) const;
    void Request();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool requested_ = false;
};

class OwnedThreads {
public:
    using Body = std::function<void(const StopFlag& stop)>;

    OwnedThreads();
    // Stop(): no thread outlives its owner.
    ~OwnedThreads();
    OwnedThreads(const OwnedThreads&) = delete;
    OwnedThreads& operator=(const OwnedThreads&) = delete;

    // Runs body on a new thread and returns at once. Throws std::system_error
    // when no thread can be made; after a stop the body does not run (false).
    bool Start(Body body);
    // Asks every body to end without waiting for them.
    void RequestStop();
    // RequestStop, then waits until every thread has ended.
    void Stop();
    // Quitting: RequestStop, then waits until every thread has ended or until
    // `until`, whichever comes first. A thread still running then is left to
    // run until the process ends (kept, never joined, no longer counted here);
    // returns how many were left.
    int StopUntil(std::chrono::steady_clock::time_point until);
    // Waits until every thread started so far has ended, without asking them
    // to; later starts are still taken.
    void Join();
    bool Stopping() const { return stop_->Requested(); }
    // Threads started and not yet ended.
    int Running() const;

private:
    struct Worker {
        std::thread thread;
        bool done = false;
    };
    // Shared with the threads, so one left running never reaches a gone owner.
    struct Workers {
        std::mutex mutex;
        std::condition_variable changed;
        std::list<Worker> list;
    };
    void ReapFinished();  // with workers_->mutex held

    std::shared_ptr<StopFlag> stop_;
    std::shared_ptr<Workers> workers_;
};

}  // namespace vornix
