#pragma once
// An ordered, thread-safe record of what fakes were asked to do, so a test can
// check the order across several fakes and threads.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vornix::test {

class EventLog {
public:
    void Add(std::string event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Waits until at least n events were added; false on time-out.
    bool WaitForCount(std::size_t n, int timeoutMs = 5000)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return events_.size() >= n; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

}  // namespace vornix::test
