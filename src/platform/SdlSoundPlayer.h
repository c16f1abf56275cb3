#pragma once
// The sound player on SDL2_mixer: one music stream at a time, MIDI through the
// installed General MIDI soundfont.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Clock.h"
#include "platform/OwnedThreads.h"
#include "platform/SleepInhibitor.h"
#include "platform/SoundPlayer.h"

namespace vornix {

// A sound holds idle sleep off for at most its first this many seconds: a
// reminder looping all night must not keep the machine up all night.
inline constexpr int kSoundHoldSeconds = 120;

class SdlSoundPlayer final : public SoundPlayer {
public:
    // While a sound plays, idle sleep is held off through `sleep` (if any),
    // for the first kSoundHoldSeconds of each sound by `clock`'s steady time.
    explicit SdlSoundPlayer(SleepInhibitor* sleep = nullptr, const Clock& clock = SystemClock::Instance());
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    // Accepts WAV and MIDI files only.
    bool PlayMusic(const std::string& path, bool repeat) override;
    bool PlayMp3(const std::string& path, bool endless) override;
    void StopAll() override;

    // True while something is playing.
    bool Playing() const;
    // Lets go of the sleep hold once its sound has had it for kSoundHoldSeconds;
    // the sound plays on. A thread of the player's own asks every second.
    void CheckHoldLimit();

private:
    struct Music;
    bool Play(const std::string& path, int kind, bool repeat);
    bool EnsureOpen();  // with mutex_ held
    // Takes the sleep hold for a sound that started, unless it ended already.
    void KeepAwake();
    // The thread that lets go of the hold at its limit; while one is held.
    void Watch(const StopFlag& stop);
    void DropHold();
    // The mixer's "music finished" hook (its own thread, or inside a halt).
    static void OnMusicFinished();

    mutable std::mutex mutex_;
    bool opened_ = false;
    std::unique_ptr<Music> current_;

    SleepInhibitor* sleep_ = nullptr;
    const Clock& clock_;
    std::atomic<bool> replacing_{false};  // a halt that makes way for the next sound
    std::mutex holdMutex_;                // never taken before mutex_
    std::shared_ptr<SleepHold> hold_;
    unsigned endings_ = 0;  // sounds that ended, under holdMutex_
    std::int64_t holdSince_ = 0;  // when the sound holding started, under holdMutex_
    bool watching_ = false;       // under holdMutex_
    OwnedThreads watch_;          // stopped first of all
};

}  // namespace vornix
