#pragma once
// Keeps the machine awake while the user is being asked or reminded: a
// close-system confirmation counting down, a reminder sound playing. An idle
// timeout that suspends the machine mid-countdown would lose the answer.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vornix {

// One hold on idle sleep; released once, by Release() or at the end of its
// life, whichever comes first. Any thread may release it.
class SleepHold {
public:
    explicit SleepHold(std::function<void()> release) : release_(std::move(release)) {}
    ~SleepHold() { Release(); }
    SleepHold(const SleepHold&) = delete;
    SleepHold& operator=(const SleepHold&) = delete;

    void Release()
    {
        std::function<void()> release;
        {
            std::lock_guard lock(mutex_);
            release.swap(release_);
        }
        if (release)
            release();
    }

private:
    std::mutex mutex_;
    std::function<void()> release_;
};

class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // A hold for as long as the returned object lives or until it is
    // released; nullptr when the system would not give one (logged once).
    virtual std::shared_ptr<SleepHold> Hold(const std::string& why) = 0;
};

// Takes the inhibitor when there is one; nullptr otherwise.
inline std::shared_ptr<SleepHold> HoldSleep(SleepInhibitor* inhibitor, const std::string& why)
{
    return inhibitor ? inhibitor->Hold(why) : nullptr;
}

}  // namespace vornix
