#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fakes/TempDir.h"
#include "platform/Autostart.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

class AutostartFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            saved_ = old, hadSaved_ = true;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadSaved_)
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::string Content() const { return test::ReadFileBytes(AutostartEntryPath()); }
    void WriteRaw(const std::string& text)
    {
        fs::create_directories(AutostartEntryPath().parent_path());
        std::ofstream(AutostartEntryPath()) << text;
    }

    test::TempDir temp_{"vornix-autostart"};
    const fs::path dir_ = temp_.Dir();
    std::string saved_;
    bool hadSaved_ = false;
};

TEST_F(AutostartFile, OnOffAndReadBackAsAtTheNextStart)
{
    EXPECT_EQ(AutostartEntryPath(), dir_ / "autostart" / "Vornix时间.desktop");
    EXPECT_FALSE(AutostartEnabled());  // no entry yet

    ASSERT_TRUE(WriteAutostart(true, "/opt/vornix/Vornix时间"));
    EXPECT_TRUE(AutostartEnabled());
    EXPECT_NE(Content().find("\nExec=\"/opt/vornix/Vornix时间\" \"最小化\"\n"), std::string::npos);

    ASSERT_TRUE(WriteAutostart(false, "/opt/vornix/Vornix时间"));
    EXPECT_TRUE(fs::exists(AutostartEntryPath()));  // the entry stays, switched off
    EXPECT_NE(Content().find("\nHidden=true\n"), std::string::npos);
    EXPECT_NE(Content().find("\nExec=\n"), std::string::npos);
    EXPECT_FALSE(AutostartEnabled());

    ASSERT_TRUE(WriteAutostart(true, "/opt/vornix/Vornix时间"));
    EXPECT_TRUE(AutostartEnabled());
    EXPECT_EQ(Content().find("Hidden"), std::string::npos);
}

TEST_F(AutostartFile, WriteNeverFollowsALinkBesideTheEntry)
{
    const fs::path victim = dir_ / "elsewhere.txt";
    fs::create_directories(AutostartEntryPath().parent_path());
    std::ofstream(victim) << "untouched";
    fs::create_symlink(victim, fs::path(AutostartEntryPath().string() + ".tmp"));
    ASSERT_TRUE(WriteAutostart(true, "/opt/vornix/Vornix时间"));
    EXPECT_TRUE(AutostartEnabled());
    EXPECT_EQ(test::ReadFileBytes(victim), "untouched");
}

TEST_F(AutostartFile, RelativeConfigHomeFallsBackToHome)
{
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(AutostartEntryPath(), fs::path(home) / ".config" / "autostart" / "Vornix时间.desktop");
}

struct EntryCase {
    const char* name;
    const char* text;
    bool enabled;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class AutostartEntryRead : public AutostartFile, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(AutostartEntryRead, CheckMarkFollowsTheEntry)
{
    WriteRaw(GetParam().text);
    EXPECT_EQ(AutostartEnabled(), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AutostartEntryRead,
    ::testing::Values(
        EntryCase{"Plain", "[Desktop Entry]\nType=Application\nExec=/x/y\n", true},
        EntryCase{"HiddenTrue", "[Desktop Entry]\nExec=/x/y\nHidden=true\n", false},
        EntryCase{"HiddenFalse", "[Desktop Entry]\nExec=/x/y\nHidden=false\n", true},
        EntryCase{"EmptyExec", "[Desktop Entry]\nExec=\n", false},
        EntryCase{"BlankExec", "[Desktop Entry]\nExec =   \n", false},
        EntryCase{"NoExec", "[Desktop Entry]\nType=Application\n", false},
        EntryCase{"ExecInOtherGroup", "[Desktop Action x]\nExec=/x/y\n[Desktop Entry]\nName=a\n", false},
        EntryCase{"HiddenInOtherGroup", "[Desktop Entry]\nExec=/x\n[Desktop Action x]\nHidden=true\n", true},
        EntryCase{"CommentsAndSpaces", "# note\n[Desktop Entry]\n Exec = /x/y \n", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExecCase {
    const char* name;
    const char* executable;
    const char* value;
};

void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.name; }

class AutostartExec : public ::testing::TestWithParam<ExecCase> {};

// Whatever the path holds, it stays one literal argument: no expansion, no split.
TEST_P(AutostartExec, PathIsQuotedAndEscaped)
{
    EXPECT_EQ(AutostartExecValue(GetParam().executable), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AutostartExec,
    ::testing::Values(
        ExecCase{"Plain", "/opt/a b/Vornix时间", R"("/opt/a b/Vornix时间" "最小化")"},
        ExecCase{"DollarAndBacktick", "/opt/$HOME/`x`", R"("/opt/\\$HOME/\\`x\\`" "最小化")"},
        ExecCase{"QuoteInPath", "/opt/a\"b", R"("/opt/a\\"b" "最小化")"},
        ExecCase{"Backslash", "/opt/a\\b", R"("/opt/a\\\\b" "最小化")"},
        ExecCase{"Percent", "/opt/100%f", R"("/opt/100%%f" "最小化")"},
        ExecCase{"NewLine", "/opt/a\nb", R"("/opt/a\nb" "最小化")"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
