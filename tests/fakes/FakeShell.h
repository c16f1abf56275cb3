#pragma once
// Records every item it is asked to open, in order, from any thread, and the
// bytes each open would start: those under the item's name at that moment,
// or a checked file's held bytes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/EventLog.h"
#include "platform/HeldFile.h"
#include "platform/ShellOpener.h"

namespace vornix::test {

class FakeShell final : public ShellOpener {
public:
    explicit FakeShell(EventLog* log = nullptr) : log_(log) {}

    void Open(const std::string& item) override
    {
        std::error_code ec;
        std::string bytes;
        if (std::filesystem::is_regular_file(item, ec)) {
            std::ifstream in(item, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        Record(item, bytes);
    }
    bool OpenHeld(const HeldFile& file, const std::string& savedAs) override
    {
        // What the system's opener would start: the held bytes, if unchanged.
        Record(savedAs, file.ReadAll().value_or("<changed since the check>"));
        std::lock_guard lock(mutex_);
        return heldStarts_;
    }
    // Whether OpenHeld says it started the file (a system that lets no
    // program start from memory or a private folder says no).
    void SetHeldStarts(bool starts)
    {
        std::lock_guard lock(mutex_);
        heldStarts_ = starts;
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
    // For each open in order: the file's bytes it would start (empty for an
    // item that is no file).
    std::vector<std::string> Ran() const
    {
        std::lock_guard lock(mutex_);
        return ran_;
    }

private:
    void Record(const std::string& item, std::string bytes)
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(item);
        ran_.push_back(std::move(bytes));
        if (log_)
            log_->Add("open:" + item);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::string> ran_;
    std::vector<std::string> missing_;
    bool heldStarts_ = true;
    EventLog* log_;
};

}  // namespace vornix::test
