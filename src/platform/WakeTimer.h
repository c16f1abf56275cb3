#pragma once
// A timer that wakes the machine from suspend at a wall-clock time.
#include <ctime>
#include <functional>

namespace vornix {

class WakeTimer {
public:
    virtual ~WakeTimer() = default;
    // Wakes the machine at `at` (seconds since 1970), in place of any earlier time.
    virtual void Arm(std::time_t at) = 0;
    virtual void Disarm() = 0;

    // Told, on the owner's thread, when the system refused to set the timer
    // for want of the capability.
    std::function<void()> onRefused;
};

}  // namespace vornix
