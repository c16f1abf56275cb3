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
    std::vector<std::string> Opened() const
    {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    EventLog* log_;
};

}  // namespace vornix::test
