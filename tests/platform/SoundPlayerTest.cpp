// The SDL sound player, heard through SDL's disk driver: the mixed output goes
// to a raw file (44.1 kHz, 16-bit stereo) that the test reads back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/EventLog.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeSleepInhibitor.h"
#include "fakes/TempDir.h"
#include "platform/SdlSoundPlayer.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kBytesPerSecond = 44100 * 2 * 2;

void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Put32(std::vector<unsigned char>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void Put16(std::vector<unsigned char>& b, std::uint16_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

// Half a second of a 440 Hz tone, 22.05 kHz mono.
void MakeWav(const fs::path& path)
{
    const std::uint32_t rate = 22050;
    const std::uint32_t samples = rate / 2;
    std::vector<unsigned char> b = {'R', 'I', 'F', 'F'};
    Put32(b, 36 + samples * 2);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, 1);
    Put32(b, rate);
    Put32(b, rate * 2);
    Put16(b, 2);
    Put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i)
        Put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 440 * i / rate))));
    WriteBytes(path, b);
}

// One piano note held for two seconds.
void MakeMidi(const fs::path& path)
{
    const std::vector<unsigned char> track = {0x00, 0x90, 0x3C, 0x64, 0x83, 0x00, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    std::vector<unsigned char> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60, 'M', 'T', 'r', 'k', 0, 0, 0,
                                    static_cast<unsigned char>(track.size())};
    b.insert(b.end(), track.begin(), track.end());
    WriteBytes(path, b);
}

void MakeMp3(const fs::path& path)
{
    const char* data = std::getenv("VORNIX_TEST_DATA");
    ASSERT_NE(data, nullptr) << "VORNIX_TEST_DATA not set";
    fs::copy_file(fs::path(data) / "tone.mp3", path, fs::copy_options::overwrite_existing);
}

void MakeText(const fs::path& path)
{
    std::ofstream(path) << "not a sound at all\n";
}

class SoundPlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        output_ = dir_ / "output.raw";
        // Never the real sound card.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
        player_ = std::make_unique<SdlSoundPlayer>();
    }
    void TearDown() override
    {
        player_.reset();
    }

    // Waits until the output holds at least `bytes` bytes; false on time-out.
    bool WaitForOutput(std::uintmax_t bytes) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            std::error_code ec;
            if (fs::exists(output_, ec) && fs::file_size(output_, ec) >= bytes)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::uintmax_t OutputSize() const
    {
        std::error_code ec;
        return fs::exists(output_, ec) ? fs::file_size(output_, ec) : 0;
    }
    // Where the first clearly audible sample lies within the first `limit`
    // bytes: the device plays silence until the player has loaded the file,
    // which takes a while for a MIDI file on a busy machine.
    std::optional<std::uintmax_t> Onset(std::uintmax_t limit) const
    {
        constexpr std::uintmax_t kStep = kBytesPerSecond / 50;
        for (std::uintmax_t from = 0; from < limit; from += kStep)
            if (Peak(from, from + kStep) > 200)
                return from;
        return std::nullopt;
    }
    // The loudest sample in [from, to) of the output.
    int Peak(std::uintmax_t from, std::uintmax_t to) const
    {
        std::ifstream in(output_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from & ~std::uintmax_t(3)));
        std::vector<char> bytes(static_cast<std::size_t>(to - from));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        int peak = 0;
        for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(in.gcount()); i += 2) {
            const auto s = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        }
        return peak;
    }

    test::TempDir temp_{"vornix-sound"};
    const fs::path dir_ = temp_.Dir();
    fs::path output_;
    std::unique_ptr<SdlSoundPlayer> player_;
};

struct PlayCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* file;
    bool asMusic;         // PlayMusic accepts it
    bool asMp3;           // PlayMp3 accepts it
};
void PrintTo(const PlayCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlayTest : public SoundPlayerTest, public testing::WithParamInterface<PlayCase> {};

TEST_P(PlayTest, MusicFirstThenMp3)
{
    const PlayCase& c = GetParam();
    const fs::path file = dir_ / c.file;
    c.make(file);
    bool playing = player_->PlayMusic(file.string(), true);
    EXPECT_EQ(playing, c.asMusic);
    if (!playing) {
        playing = player_->PlayMp3(file.string(), true);
        EXPECT_EQ(playing, c.asMp3);
    }
    if (!playing) {
        EXPECT_FALSE(player_->Playing());
        return;
    }
    // The sound starts within two seconds and is still there past the file's
    // own length (half a second) because it repeats. Silence is exactly 0; a
    // synthesised MIDI note may be in its decay at the loop point, so
    // "audible" is any clear signal, not a loud one.
    ASSERT_TRUE(WaitForOutput(kBytesPerSecond * 2));
    const std::optional<std::uintmax_t> onset = Onset(kBytesPerSecond * 2);
    ASSERT_TRUE(onset) << "no sound in the first two seconds";
    ASSERT_TRUE(WaitForOutput(*onset + kBytesPerSecond * 3 / 2));
    EXPECT_GT(Peak(*onset + kBytesPerSecond, *onset + kBytesPerSecond * 3 / 2), 200);
    EXPECT_TRUE(player_->Playing());

    player_->StopAll();
    EXPECT_FALSE(player_->Playing());
    // Past what was already mixed and buffered, the output is silence.
    const std::uintmax_t stoppedAt = OutputSize() + 64 * 1024;
    ASSERT_TRUE(WaitForOutput(stoppedAt + kBytesPerSecond / 4));
    EXPECT_EQ(Peak(stoppedAt, stoppedAt + kBytesPerSecond / 4), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, PlayTest,
                         testing::Values(PlayCase{"Wav", MakeWav, "tone.wav", true, true},
                                         PlayCase{"Midi", MakeMidi, "note.mid", true, true},
                                         PlayCase{"Mp3", MakeMp3, "tone.mp3", false, true},
                                         PlayCase{"Text", MakeText, "notes.wav", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundPlayerTest, MissingFileIsRefused)
{
    const std::string missing = (dir_ / "missing.wav").string();
    EXPECT_FALSE(player_->PlayMusic(missing, true));
    EXPECT_FALSE(player_->PlayMp3(missing, true));
    player_->StopAll();
}

TEST_F(SoundPlayerTest, NewSoundReplacesTheOldOneAndOneStopEndsIt)
{
    MakeWav(dir_ / "a.wav");
    MakeMp3(dir_ / "b.mp3");
    ASSERT_TRUE(player_->PlayMusic((dir_ / "a.wav").string(), true));
    ASSERT_TRUE(player_->PlayMp3((dir_ / "b.mp3").string(), true));
    EXPECT_TRUE(player_->Playing());
    player_->StopAll();
    EXPECT_FALSE(player_->Playing());
}

// A reminder sound keeps the machine from idle sleep while it plays, with
// one hold however many sounds follow each other, and lets go when it ends.
struct HoldCase {
    const char* name;
    std::function<bool(SdlSoundPlayer&, const fs::path& dir)> play;  // true: something plays
    std::function<void(std::unique_ptr<SdlSoundPlayer>&)> end;
};
void PrintTo(const HoldCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundHoldTest : public SoundPlayerTest, public testing::WithParamInterface<HoldCase> {};

TEST_P(SoundHoldTest, HeldWhilePlaying)
{
    const HoldCase& c = GetParam();
    test::EventLog log;
    test::FakeSleepInhibitor sleep(&log);
    player_.reset();
    player_ = std::make_unique<SdlSoundPlayer>(&sleep);
    MakeWav(dir_ / "a.wav");
    MakeMp3(dir_ / "b.mp3");
    const bool plays = c.play(*player_, dir_);
    EXPECT_EQ(sleep.Held(), plays ? 1 : 0);
    c.end(player_);
    // A sound that ends by itself is told from the mixer's own thread.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sleep.Held() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sleep.Held(), 0);
    const std::vector<std::string> expected =
        plays ? std::vector<std::string>{"hold:正在播放提醒声音", "release"} : std::vector<std::string>{};
    EXPECT_EQ(log.Events(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, SoundHoldTest,
    testing::Values(
        HoldCase{"StopEndsIt",
                 [](SdlSoundPlayer& p, const fs::path& d) { return p.PlayMusic((d / "a.wav").string(), true); },
                 [](std::unique_ptr<SdlSoundPlayer>& p) { p->StopAll(); }},
        HoldCase{"ANewSoundKeepsTheOneHold",
                 [](SdlSoundPlayer& p, const fs::path& d) {
                     return p.PlayMusic((d / "a.wav").string(), true) && p.PlayMp3((d / "b.mp3").string(), true);
                 },
                 [](std::unique_ptr<SdlSoundPlayer>& p) { p->StopAll(); }},
        HoldCase{"TheSoundEndingEndsIt",
                 [](SdlSoundPlayer& p, const fs::path& d) { return p.PlayMusic((d / "a.wav").string(), false); },
                 [](std::unique_ptr<SdlSoundPlayer>&) {}},
        HoldCase{"ThePlayerGoingEndsIt",
                 [](SdlSoundPlayer& p, const fs::path& d) { return p.PlayMp3((d / "b.mp3").string(), true); },
                 [](std::unique_ptr<SdlSoundPlayer>& p) { p.reset(); }},
        HoldCase{"NothingPlayedNothingHeld",
                 [](SdlSoundPlayer& p, const fs::path& d) { return p.PlayMusic((d / "missing.wav").string(), true); },
                 [](std::unique_ptr<SdlSoundPlayer>& p) { p->StopAll(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A looping sound holds idle sleep off only for its first minutes: the
// machine may sleep after that, while the sound (and its reminder) goes on.
// Each new sound has its own first minutes.
struct HoldLimitCase {
    const char* name;
    int secondsBeforeSecondSound;  // <0: one sound only
    int secondsAfter;              // after the (last) sound started
    bool held;
};
void PrintTo(const HoldLimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundHoldLimitTest : public SoundPlayerTest, public testing::WithParamInterface<HoldLimitCase> {};

TEST_P(SoundHoldLimitTest, HeldForTheFirstMinutesOnly)
{
    const HoldLimitCase& c = GetParam();
    test::EventLog log;
    test::FakeSleepInhibitor sleep(&log);
    test::FakeClock clock;
    player_.reset();
    player_ = std::make_unique<SdlSoundPlayer>(&sleep, clock);
    MakeWav(dir_ / "a.wav");
    MakeMp3(dir_ / "b.mp3");
    ASSERT_TRUE(player_->PlayMusic((dir_ / "a.wav").string(), true));
    if (c.secondsBeforeSecondSound >= 0) {
        clock.AdvanceSeconds(c.secondsBeforeSecondSound);
        player_->CheckHoldLimit();
        ASSERT_TRUE(player_->PlayMp3((dir_ / "b.mp3").string(), true));
    }
    clock.AdvanceSeconds(c.secondsAfter);
    player_->CheckHoldLimit();
    EXPECT_EQ(sleep.Held(), c.held ? 1 : 0);
    EXPECT_TRUE(player_->Playing());
    player_->StopAll();
    EXPECT_EQ(sleep.Held(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SoundHoldLimitTest,
    testing::Values(HoldLimitCase{"WithinTheFirstMinutes", -1, kSoundHoldSeconds - 1, true},
                    HoldLimitCase{"LetGoAfterThem", -1, kSoundHoldSeconds, false},
                    HoldLimitCase{"LetGoAllNight", -1, 8 * 3600, false},
                    HoldLimitCase{"ANewSoundHoldsAgain", kSoundHoldSeconds + 5, 10, true},
                    HoldLimitCase{"ANewSoundHasItsOwnMinutes", kSoundHoldSeconds - 10, kSoundHoldSeconds - 1, true},
                    HoldLimitCase{"ANewSoundsMinutesEndToo", kSoundHoldSeconds - 10, kSoundHoldSeconds, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The player looks at the limit by itself, without being asked.
TEST_F(SoundPlayerTest, TheHoldEndsByItselfWhileTheSoundPlaysOn)
{
    test::EventLog log;
    test::FakeSleepInhibitor sleep(&log);
    test::FakeClock clock;
    player_.reset();
    player_ = std::make_unique<SdlSoundPlayer>(&sleep, clock);
    MakeWav(dir_ / "a.wav");
    ASSERT_TRUE(player_->PlayMusic((dir_ / "a.wav").string(), true));
    ASSERT_EQ(sleep.Held(), 1);
    clock.AdvanceSeconds(kSoundHoldSeconds + 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sleep.Held() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sleep.Held(), 0);
    EXPECT_TRUE(player_->Playing());
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"hold:正在播放提醒声音", "release"}));
}

}  // namespace
}  // namespace vornix
