#pragma once
// The sound player on SDL2_mixer: one music stream at a time, MIDI through the
// installed General MIDI soundfont.
#include <memory>
#include <mutex>
#include <string>

#include "platform/SoundPlayer.h"

namespace vornix {

class SdlSoundPlayer final : public SoundPlayer {
public:
    SdlSoundPlayer();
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

    mutable std::mutex mutex_;
    bool opened_ = false;
    std::unique_ptr<Music> current_;
};

}  // namespace vornix
