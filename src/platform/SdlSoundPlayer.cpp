#include "platform/SdlSoundPlayer.h"

#include "platform/CHandle.h"
#include "platform/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vornix {

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// WAV or MIDI by the file's first bytes; anything else is not music here.
Mix_MusicType MusicTypeOf(const std::string& path)
{
    unsigned char head[12] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return MUS_NONE;
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return MUS_WAV;
    if (n >= 4 && std::memcmp(head, "MThd", 4) == 0)
        return MUS_MID;
    if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0)
        return MUS_MID;
    return MUS_NONE;
}

}  // namespace

struct SdlSoundPlayer::Music {
    CHandle<Mix_Music, Mix_FreeMusic> music;
};

SdlSoundPlayer::SdlSoundPlayer() = default;

SdlSoundPlayer::~SdlSoundPlayer()
{
    std::lock_guard lock(mutex_);
    if (!opened_)
        return;
    Mix_HaltMusic();
    current_.reset();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSoundPlayer::EnsureOpen()
{
    if (opened_)
        return true;
    // Signals belong to the application, not to the sound library.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    Mix_Init(MIX_INIT_MID | MIX_INIT_MP3);
    // The user's own choice of soundfont wins.
    if (!std::getenv("SDL_SOUNDFONTS"))
        Mix_SetSoundFonts(kSoundFont);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    opened_ = true;
    return true;
}

bool SdlSoundPlayer::Play(const std::string& path, int kind, bool repeat)
{
    std::lock_guard lock(mutex_);
    if (!EnsureOpen()) {
        LogWarning(LogArea::Sound, std::string("no audio output for ") + path + ": " + SDL_GetError());
        return false;
    }
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) {
        LogWarning(LogArea::Sound, "cannot open " + path + ": " + SDL_GetError());
        return false;
    }
    CHandle<Mix_Music, Mix_FreeMusic> music(
        Mix_LoadMUSType_RW(rw, static_cast<Mix_MusicType>(kind), SDL_TRUE));
    if (!music) {
        LogWarning(LogArea::Sound, "cannot read " + path + ": " + Mix_GetError());
        return false;
    }
    // One music stream: a new sound replaces the one playing.
    Mix_HaltMusic();
    if (Mix_PlayMusic(music.get(), repeat ? -1 : 1) != 0) {
        LogWarning(LogArea::Sound, "cannot play " + path + ": " + Mix_GetError());
        return false;
    }
    current_ = std::make_unique<Music>();
    current_->music = std::move(music);
    return true;
}

bool SdlSoundPlayer::PlayMusic(const std::string& path, bool repeat)
{
    const Mix_MusicType type = MusicTypeOf(path);
    if (type == MUS_NONE) {
        LogWarning(LogArea::Sound, "cannot play " + path + ": missing, or neither WAV nor MIDI");
        return false;
    }
    return Play(path, type, repeat);
}

bool SdlSoundPlayer::PlayMp3(const std::string& path, bool endless)
{
    return Play(path, MUS_MP3, endless);
}

void SdlSoundPlayer::StopAll()
{
    std::lock_guard lock(mutex_);
    if (!opened_)
        return;
    Mix_HaltMusic();
    current_.reset();
}

bool SdlSoundPlayer::Playing() const
{
    std::lock_guard lock(mutex_);
    return opened_ && Mix_PlayingMusic() != 0;
}

}  // namespace vornix
