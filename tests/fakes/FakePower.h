/*
 * Records each close or monitor-off request as a Call and, when given an EventLog, also adds a
 * text event to it, so a test can check order across fakes. A test can wait until a given number
 * of calls arrived. FakePowerBackend just stores every privilege request and performed close
 * request, and returns the answers the test set beforehand.
 */
#pragma once
// Power control that records its calls instead of closing anything.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/EventLog.h"
#include "scheduler/PowerControl.h"

namespace vornix::test {

class FakePower final : public PowerControl {
public:
    struct Call {
        CloseAction kind = CloseAction::None;
        bool forced = false;
        bool operator==(const Call&) const = default;
    };

    explicit FakePower(EventLog* log = nullptr) : log_(log) {}

    int CloseSystem(CloseAction kind, bool forced) override
    {
        // The event text is "close:" and the kind's integer value, plus ":forced" when forced.
        Record({kind, forced}, "close:" + std::to_string(static_cast<int>(kind)) + (forced ? ":forced" : ""));
        // Returns 1 for every close request, whatever the kind.
        return 1;
    }
    void MonitorOff() override { Record({CloseAction::MonitorOff, false}, "monitor-off"); }

    std::vector<Call> Calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool WaitForCount(std::size_t n, int timeoutMs = 5000)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return calls_.size() >= n; });
    }

private:
    // The shared log is written under this fake's lock, so its events keep the same order as
    // calls_.
    void Record(Call call, const std::string& event)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        if (log_)
            log_->Add(event);
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    // May be null: then calls are only kept in calls_.
    EventLog* log_;
};

// A backend whose privilege answers are set by the test; records requests.
class FakePowerBackend final : public PowerBackend {
public:
    bool privilege = true;
    int result = 1;
    std::vector<PowerAction> privilegeAsked;
    std::vector<CloseRequest> performed;

    bool EnableShutdownPrivilege(PowerAction action) override
    {
        privilegeAsked.push_back(action);
        return privilege;
    }
    int Perform(const CloseRequest& request) override
    {
        performed.push_back(request);
        return result;
    }
};

}  // namespace vornix::test
