#pragma once
// Clock and status bar stand-ins for the action runner tests.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scheduler/ActionRunner.h"

namespace vornix::test {

// A steady clock whose sleeps block until the test releases time; after
// Release() every sleep passes at once and moves the clock on by itself.
class GatedClock final : public Clock {
public:
    LocalTime LocalNow() const override { return {}; }
    std::int64_t SteadyMilliseconds() const override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void SleepMilliseconds(int ms) const override
    {
        std::unique_lock lock(mutex_);
        if (released_) {
            now_ += ms;
            return;
        }
        ++sleepers_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        --sleepers_;
        now_ += ms;
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool WaitForSleepers(int n, int timeoutMs = 5000)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return sleepers_ >= n; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::int64_t now_ = 5'000'000;
    mutable int sleepers_ = 0;
    bool released_ = false;
};

class RecordingStatus final : public StatusSink {
public:
    void SetStatusPart(int part, const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        texts_.emplace_back(part, text);
        changed_.notify_all();
    }
    std::vector<std::pair<int, std::string>> Texts() const
    {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    bool WaitForCount(std::size_t n, int timeoutMs = 5000)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return texts_.size() >= n; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<int, std::string>> texts_;
};

// Waits (polling) until the condition holds; false on time-out.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits until the shared answered flag is set by an action thread.
inline bool WaitForAnswered(int timeoutMs = 5000)
{
    return WaitUntil([] { return shutdownAnswered.load(); }, timeoutMs);
}

}  // namespace vornix::test
