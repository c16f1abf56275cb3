#pragma once
// A sleep inhibitor that records holds and releases instead of asking logind.
#include <atomic>
#include <memory>
#include <string>

#include "fakes/EventLog.h"
#include "platform/SleepInhibitor.h"

namespace vornix::test {

class FakeSleepInhibitor final : public SleepInhibitor {
public:
    explicit FakeSleepInhibitor(EventLog* log = nullptr) : log_(log) {}

    std::shared_ptr<SleepHold> Hold(const std::string& why) override
    {
        ++held_;
        if (log_)
            log_->Add("hold:" + why);
        return std::make_shared<SleepHold>([this] {
            --held_;
            if (log_)
                log_->Add("release");
        });
    }
    // Holds taken and not yet released.
    int Held() const { return held_; }

private:
    EventLog* log_;
    std::atomic<int> held_{0};
};

}  // namespace vornix::test
