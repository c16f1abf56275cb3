#include "platform/OwnedThreads.h"

#include <chrono>

namespace vornix {

bool StopFlag::Requested() const
{
    std::lock_guard lock(mutex_);
    return requested_;
}

bool StopFlag::WaitFor(int ms) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return requested_; });
}

void StopFlag::Request()
{
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    changed_.notify_all();
}

OwnedThreads::OwnedThreads() : stop_(std::make_shared<StopFlag>()) {}

OwnedThreads::~OwnedThreads()
{
    Stop();
}

bool OwnedThreads::Start(Body body)
{
    std::lock_guard lock(mutex_);
    ReapFinished();
    if (stop_->Requested())
        return false;
    workers_.emplace_back();
    auto it = std::prev(workers_.end());
    try {
        it->thread = std::thread([this, it, stop = stop_, body = std::move(body)] {
            try {
                body(*stop);
            } catch (...) {
                // A body that fails ends its thread, nothing more.
            }
            std::lock_guard done(mutex_);
            it->done = true;
        });
    } catch (...) {
        workers_.erase(it);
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

void OwnedThreads::Join()
{
    std::list<Worker> all;
    {
        std::lock_guard lock(mutex_);
        all.splice(all.end(), workers_);
    }
    for (Worker& w : all)
        if (w.thread.joinable())
            w.thread.join();
}

int OwnedThreads::Running() const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Worker& w : workers_)
        n += w.done ? 0 : 1;
    return n;
}

void OwnedThreads::ReapFinished()
{
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vornix
