#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/LogCapture.h"
#include "platform/CurlHttp.h"
#include "platform/SdlSoundPlayer.h"
#include "platform/ShellOpen.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

class QuietFailureLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("vornix-log-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    test::LogCapture log_;
};

struct SoundCase {
    const char* name;
    const char* file;
    const char* content;  // nullptr: no such file
    bool mp3;
};

class SoundFailureLog : public QuietFailureLog, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(SoundFailureLog, SoundThatCannotBeOpenedIsLogged)
{
    const SoundCase& c = GetParam();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string path = (dir_ / c.file).string();
    if (c.content)
        std::ofstream(path) << c.content;
    SdlSoundPlayer player;
    EXPECT_FALSE(c.mp3 ? player.PlayMp3(path, false) : player.PlayMusic(path, false));
    const auto entries = log_.In(LogArea::Sound);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].message.find(path), std::string::npos) << entries[0].message;
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundFailureLog,
                         ::testing::Values(SoundCase{"MissingWave", "missing.wav", nullptr, false},
                                           SoundCase{"NotAWave", "text.wav", "just text", false},
                                           SoundCase{"MissingMp3", "missing.mp3", nullptr, true},
                                           SoundCase{"NotAnMp3", "text.mp3", "just text", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuietFailureLog, ItemThatCannotBeStartedIsLogged)
{
    // Marked executable but no program: the start fails.
    const fs::path bad = dir_ / "not-a-program";
    std::ofstream(bad) << "\x7f" "ELF garbage";
    fs::permissions(bad, fs::perms::owner_all);
    SystemShellOpener opener;
    opener.Open(bad.string());
    const auto entries = log_.In(LogArea::Open);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].message.find("not-a-program"), std::string::npos) << entries[0].message;
}

TEST_F(QuietFailureLog, FailedTransferIsLoggedWithoutThePassword)
{
    HttpExchange exchange;
    exchange.url = "http://someone:secret@127.0.0.1:9/release.html?token=hidden";
    const HttpResult result = HttpPerform(exchange);
    EXPECT_FALSE(result.sent);
    const auto entries = log_.In(LogArea::Update);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].message.find("127.0.0.1:9/release.html"), std::string::npos) << entries[0].message;
    EXPECT_EQ(entries[0].message.find("secret"), std::string::npos) << entries[0].message;
    EXPECT_EQ(entries[0].message.find("hidden"), std::string::npos) << entries[0].message;
}

struct AddressCase {
    const char* url;
    const char* shown;
};

class LoggableAddressCases : public ::testing::TestWithParam<AddressCase> {};

TEST_P(LoggableAddressCases, DropsCredentialsAndQuery)
{
    EXPECT_EQ(LoggableAddress(GetParam().url), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoggableAddressCases,
    ::testing::Values(AddressCase{"http://a.example/r.html", "http://a.example/r.html"},
                      AddressCase{"https://u:p@a.example:8080/x?y=1#z", "https://a.example:8080/x"},
                      AddressCase{"ftp://u@h/p@q", "ftp://h/p@q"},
                      AddressCase{"a.example/x#frag", "a.example/x"},
                      AddressCase{"u:p@host/x", "host/x"}));

TEST(LogAreas, NamesAreCategories)
{
    EXPECT_STREQ(LogAreaName(LogArea::Database), "vornix.database");
    EXPECT_STREQ(LogAreaName(LogArea::Sound), "vornix.sound");
    EXPECT_STREQ(LogAreaName(LogArea::Open), "vornix.open");
    EXPECT_STREQ(LogAreaName(LogArea::Update), "vornix.update");
    EXPECT_STREQ(LogAreaName(LogArea::Power), "vornix.power");
    EXPECT_STREQ(LogAreaName(LogArea::Instance), "vornix.instance");
    EXPECT_STREQ(LogAreaName(LogArea::Scheduler), "vornix.scheduler");
}

}  // namespace
}  // namespace vornix
