#pragma once
// Makes the threads a runner asks for, as the system would, or refuses them
// (EAGAIN, as under a process limit) while told to. Counts how many are
// alive at once.
#include <algorithm>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace vornix::test {

class FakeThreads {
public:
    using Maker = std::function<std::thread(std::function<void()>)>;

    Maker Make()
    {
        return [this](std::function<void()> body) {
            {
                std::lock_guard lock(mutex_);
                if (refusing_) {
                    ++refused_;
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                }
                ++started_;
                maxAlive_ = std::max(maxAlive_, ++alive_);
            }
            return std::thread([this, body = std::move(body)] {
                body();
                std::lock_guard lock(mutex_);
                --alive_;
            });
        };
    }
    void Refuse(bool refuse)
    {
        std::lock_guard lock(mutex_);
        refusing_ = refuse;
    }
    int Started() const
    {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int Refused() const
    {
        std::lock_guard lock(mutex_);
        return refused_;
    }
    int MaxAlive() const
    {
        std::lock_guard lock(mutex_);
        return maxAlive_;
    }

private:
    mutable std::mutex mutex_;
    bool refusing_ = false;
    int started_ = 0;
    int refused_ = 0;
    int alive_ = 0;
    int maxAlive_ = 0;
};

}  // namespace vornix::test
