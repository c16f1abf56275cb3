#pragma once
// Plays the audio of fired tasks. One stop ends every sound.
#include <string>

namespace vornix {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays a WAV or MIDI file, over and over while repeat is set. False for a
    // file it cannot play this way (an MP3 among them).
    virtual bool PlayMusic(const std::string& path, bool repeat) = 0;
    // Plays an MP3 file, without end while endless is set.
    virtual bool PlayMp3(const std::string& path, bool endless) = 0;
    // Stops all playback.
    virtual void StopAll() = 0;
};

}  // namespace vornix
