#pragma once
// Records every item it is asked to open, in order, from any thread.
#include <mutex>
#include <string>
#include <vector>

#include "fakes/EventLog.h"
#include "platform/ShellOpener.h"

namespace vornix::test {

class FakeShell final : public ShellOpener {
public:
    explicit FakeShell(EventLog* log = nullptr) : log_(log) {}

    void Open(const std::string& item) override
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(item);
        if (log_)
            log_->Add("open:" + item);
    }
    bool CanFind(const std::string& item) const override
    {
        std::lock_guard lock(mutex_);
        for (const std::string& m : missing_)
            if (m == item)
                return false;
        return true;
    }
    // Items CanFind reports as missing; everything else is found.
    void SetMissing(std::vector<std::string> items)
    {
        std::lock_guard lock(mutex_);
        missing_ = std::move(items);
    }
    std::vector<std::string> Opened() const
    {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::string> missing_;
    EventLog* log_;
};

}  // namespace vornix::test
