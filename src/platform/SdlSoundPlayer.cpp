#include "platform/SdlSoundPlayer.h"

#include "platform/CHandle.h"
#include "platform/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace vornix {

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// How often the hold's limit is looked at.
constexpr int kWatchMs = 1000;

// The mixer's hook carries no user pointer; there is one player per program.
std::atomic<SdlSoundPlayer*> finishedTarget{nullptr};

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

SdlSoundPlayer::SdlSoundPlayer(SleepInhibitor* sleep, const Clock& clock) : sleep_(sleep), clock_(clock) {}

SdlSoundPlayer::~SdlSoundPlayer()
{
    watch_.Stop();
    SdlSoundPlayer* self = this;
    finishedTarget.compare_exchange_strong(self, nullptr);
    {
        std::lock_guard lock(mutex_);
        if (opened_) {
            // Waits for a hook already running on the mixer's thread.
            Mix_HaltMusic();
            current_.reset();
            Mix_CloseAudio();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    DropHold();
}

void SdlSoundPlayer::OnMusicFinished()
{
    SdlSoundPlayer* player = finishedTarget.load();
    if (!player || player->replacing_)
        return;
    try {
        player->DropHold();
    } catch (...) {
        // Nothing may leave a C callback.
    }
}

void SdlSoundPlayer::DropHold()
{
    std::shared_ptr<SleepHold> hold;
    {
        std::lock_guard lock(holdMutex_);
        ++endings_;
        hold.swap(hold_);
    }
    if (hold)
        hold->Release();
}

void SdlSoundPlayer::KeepAwake()
{
    if (!sleep_)
        return;
    unsigned seen = 0;
    {
        std::lock_guard lock(holdMutex_);
        if (hold_) {
            // The sound before this one still holds: the new one has its own minutes.
            holdSince_ = clock_.SteadyMilliseconds();
            return;
        }
        seen = endings_;
    }
    // Asking logind may take a moment: no lock held meanwhile.
    std::shared_ptr<SleepHold> hold = sleep_->Hold("正在播放提醒声音");
    if (!hold)
        return;
    const bool playing = Playing();
    {
        std::lock_guard lock(holdMutex_);
        if (!playing || endings_ != seen || hold_)
            return;  // the sound ended already; the hold goes with `hold`
        hold_ = std::move(hold);
        holdSince_ = clock_.SteadyMilliseconds();
        if (watching_)
            return;
        watching_ = true;
    }
    try {
        watch_.Start([this](const StopFlag& stop) { Watch(stop); });
    } catch (const std::exception& e) {
        // A hold nothing would end is worse than none.
        LogWarning(LogArea::Sound, std::string("no thread to end the sleep hold, let go at once: ") + e.what());
        std::shared_ptr<SleepHold> gone;
        {
            std::lock_guard lock(holdMutex_);
            watching_ = false;
            gone.swap(hold_);
        }
        if (gone)
            gone->Release();
    }
}

void SdlSoundPlayer::Watch(const StopFlag& stop)
{
    while (!stop.WaitFor(kWatchMs)) {
        CheckHoldLimit();
        std::lock_guard lock(holdMutex_);
        if (!hold_) {
            watching_ = false;
            return;
        }
    }
}

void SdlSoundPlayer::CheckHoldLimit()
{
    std::shared_ptr<SleepHold> hold;
    {
        std::lock_guard lock(holdMutex_);
        if (hold_ && clock_.SteadyMilliseconds() - holdSince_ >= kSoundHoldSeconds * 1000LL)
            hold.swap(hold_);
    }
    // The sound plays on; the machine may sleep now.
    if (hold)
        hold->Release();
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
    finishedTarget = this;
    Mix_HookMusicFinished(&SdlSoundPlayer::OnMusicFinished);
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
    // One music stream: a new sound replaces the one playing, under the same hold.
    replacing_ = true;
    Mix_HaltMusic();
    replacing_ = false;
    if (Mix_PlayMusic(music.get(), repeat ? -1 : 1) != 0) {
        LogWarning(LogArea::Sound, "cannot play " + path + ": " + Mix_GetError());
        current_.reset();
        DropHold();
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
    if (!Play(path, type, repeat))
        return false;
    KeepAwake();
    return true;
}

bool SdlSoundPlayer::PlayMp3(const std::string& path, bool endless)
{
    if (!Play(path, MUS_MP3, endless))
        return false;
    KeepAwake();
    return true;
}

void SdlSoundPlayer::StopAll()
{
    {
        std::lock_guard lock(mutex_);
        if (opened_) {
            Mix_HaltMusic();
            current_.reset();
        }
    }
    DropHold();
}

bool SdlSoundPlayer::Playing() const
{
    std::lock_guard lock(mutex_);
    return opened_ && Mix_PlayingMusic() != 0;
}

}  // namespace vornix
