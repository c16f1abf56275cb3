#pragma once
// An opener that never returns, as a desktop's opener stuck for good: the
// firing that calls it never ends. Tests keep it for the life of the process,
// as the thread stuck in it outlives them.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/ShellOpener.h"

namespace vornix::test {

class StuckShell final : public ShellOpener {
public:
    void Open(const std::string&) override
    {
        ++entered;
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::atomic<int> entered{0};
};

}  // namespace vornix::test
