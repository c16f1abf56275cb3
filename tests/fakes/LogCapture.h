/*
 * Installs a log sink that appends each message with its area under a lock, and installs an empty
 * sink again when destroyed.
 */
#pragma once
// Collects what the program logs while a test runs; stderr again afterwards.
#include <mutex>
#include <string>
#include <vector>

#include "platform/Log.h"

namespace vornix::test {

class LogCapture {
public:
    struct Entry {
        LogArea area;
        std::string message;
    };

    LogCapture()
    {
        SetLogSink([this](LogArea area, std::string_view message) {
            std::lock_guard lock(mutex_);
            entries_.push_back({area, std::string(message)});
        });
    }
    ~LogCapture() { SetLogSink({}); }
    // The sink captures this, so a copy would leave the installed sink pointing at the original.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> Entries() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // Filters a copy taken by Entries, so the lock is not held during the loop.
    std::vector<Entry> In(LogArea area) const
    {
        std::vector<Entry> found;
        for (const auto& e : Entries())
            if (e.area == area)
                found.push_back(e);
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace vornix::test
