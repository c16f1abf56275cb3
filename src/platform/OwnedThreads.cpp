/*
 * Runs each body on its own thread with a shared StopFlag. When the body returns or throws, the
 * thread marks its Worker done under the shared mutex and notifies waiters. Each thread captures
 * the flag and the worker list by shared_ptr, so one still running after the owner is gone still
 * has both. Stop and StopUntil request the stop before waiting, and Start refuses new bodies once
 * a stop is requested.
 */
#include "platform/OwnedThreads.h"

#include <chrono>
#include <utility>

#include "platform/LeftRunning.h"

namespace vornix {

bool StopFlag::Requested() const
{
    std::lock_guard lock(mutex_);
    return requested_;
}

bool StopFlag::WaitFor(int ms) const
{
    std::unique_lock lock(mutex_);
    // The predicate makes the result requested_ itself: false after a timeout, true on a stop or
    // on one already set.
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return requested_; });
}

void StopFlag::Request()
{
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    // The lock is released before notifying, so woken waiters do not block on the mutex.
    changed_.notify_all();
}

OwnedThreads::OwnedThreads() : stop_(std::make_shared<StopFlag>()), workers_(std::make_shared<Workers>()) {}

OwnedThreads::~OwnedThreads()
{
    Stop();
}

bool OwnedThreads::Start(Body body)
{
    std::lock_guard lock(workers_->mutex);
    // Joining finished threads here keeps the list from growing with every Start.
    ReapFinished();
    if (stop_->Requested())
        return false;
    std::list<Worker>& list = workers_->list;
    // The entry exists before its thread, and std::list iterators stay valid when other entries
    // are added or erased, so the thread can keep it.
    list.emplace_back();
    auto it = std::prev(list.end());
    try {
        it->thread = std::thread([workers = workers_, it, stop = stop_, body = std::move(body)] {
            try {
                body(*stop);
            } catch (...) {
                // A body that fails ends its thread, nothing more.
            }
            std::lock_guard done(workers->mutex);
            it->done = true;
            workers->changed.notify_all();
        });
    } catch (...) {
        // The thread could not be created; drop the empty entry and pass the std::system_error on.
        list.erase(it);
        throw;
    }
    return true;
}

void OwnedThreads::RequestStop()
{
    stop_->Request();
}

void OwnedThreads::Stop()
{
    RequestStop();
    Join();
}

int OwnedThreads::StopUntil(std::chrono::steady_clock::time_point until)
{
    RequestStop();
    std::list<Worker> ended;
    int left = 0;
    {
        std::unique_lock lock(workers_->mutex);
        const auto allDone = [this] {
            for (const Worker& w : workers_->list)
                if (!w.done)
                    return false;
            return true;
        };
        workers_->changed.wait_until(lock, until, allDone);
        for (auto it = workers_->list.begin(); it != workers_->list.end();) {
            auto next = std::next(it);
            if (it->done)
                ended.splice(ended.end(), workers_->list, it);
            else
                ++left;
            it = next;
        }
    }
    for (Worker& w : ended)
        w.thread.join();
    if (left > 0) {
        // Nothing starts after a stop, so the list kept is the whole of what is left.
        KeepUntilExit(std::exchange(workers_, std::make_shared<Workers>()));
    }
    return left;
}

void OwnedThreads::Join()
{
    std::list<Worker> all;
    {
        std::lock_guard lock(workers_->mutex);
        // Threads are joined after the lock is released, because a thread needs the mutex to mark
        // itself done.
        all.splice(all.end(), workers_->list);
    }
    for (Worker& w : all)
        if (w.thread.joinable())
            w.thread.join();
}

int OwnedThreads::Running() const
{
    std::lock_guard lock(workers_->mutex);
    int n = 0;
    for (const Worker& w : workers_->list)
        n += w.done ? 0 : 1;
    return n;
}

void OwnedThreads::ReapFinished()
{
    std::list<Worker>& list = workers_->list;
    for (auto it = list.begin(); it != list.end();) {
        if (it->done) {
            it->thread.join();
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vornix
