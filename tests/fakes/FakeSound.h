#pragma once
// A sound player that plays nothing and records what it was asked. By default
// it accepts .wav and .mid as music and .mp3 as MP3, like the real one.
#include <mutex>
#include <string>
#include <vector>

#include "fakes/EventLog.h"
#include "platform/SoundPlayer.h"

namespace vornix::test {

class FakeSound final : public SoundPlayer {
public:
    struct Call {
        std::string what;  // "music", "mp3", "stop"
        std::string path;
        bool repeat = false;
    };

    explicit FakeSound(EventLog* log = nullptr) : log_(log) {}

    bool PlayMusic(const std::string& path, bool repeat) override
    {
        Record({"music", path, repeat});
        return EndsWith(path, ".wav") || EndsWith(path, ".mid");
    }
    bool PlayMp3(const std::string& path, bool endless) override
    {
        Record({"mp3", path, endless});
        return EndsWith(path, ".mp3");
    }
    void StopAll() override { Record({"stop", {}, false}); }

    std::vector<Call> Calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    static bool EndsWith(const std::string& s, const std::string& tail)
    {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
    void Record(Call call)
    {
        std::lock_guard lock(mutex_);
        if (log_)
            log_->Add(call.what + ":" + call.path);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    EventLog* log_;
};

}  // namespace vornix::test
