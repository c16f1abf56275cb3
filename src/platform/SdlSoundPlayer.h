#pragma once
// The sound player on SDL2_mixer: one music stream at a time, MIDI through the
// installed General MIDI soundfont.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/SleepInhibitor.h"
#include "platform/SoundPlayer.h"

namespace vornix {

class SdlSoundPlayer final : public SoundPlayer {
public:
    // While a sound plays, idle sleep is held off through `sleep` (if any).
    explicit SdlSoundPlayer(SleepInhibitor* sleep = nullptr);
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    // Accepts WAV and MIDI files only.
    bool PlayMusic(const std::string& path, bool repeat) override;
    bool PlayMp3(const std::string& path, bool endless) override;
    void StopAll() override;

    // True while something is playing.
    bool Playing() const;

private:
    struct Music;
    bool Play(const std::string& path, int kind, bool repeat);
    bool EnsureOpen();  // with mutex_ held
    // Takes the sleep hold for a sound that started, unless it ended already.
    void KeepAwake();
    void DropHold();
    // The mixer's "music finished" hook (its own thread, or inside a halt).
    static void OnMusicFinished();

    mutable std::mutex mutex_;
    bool opened_ = false;
    std::unique_ptr<Music> current_;

    SleepInhibitor* sleep_ = nullptr;
    std::atomic<bool> replacing_{false};  // a halt that makes way for the next sound
    std::mutex holdMutex_;                // never taken before mutex_
    std::shared_ptr<SleepHold> hold_;
    unsigned endings_ = 0;  // sounds that ended, under holdMutex_
};

}  // namespace vornix
