/*
 * Checks ReadSyncSettings on small settings files in a temporary directory: address and user come
 * from the 同步 section, and the interval line is kept only when it is a plain non-negative whole
 * number. Anything else falls back to kSyncDefaultMinutes, and too large a value is clamped to
 * kSyncMaxMinutes. A file without the section, or no file at all, yields an empty address, meaning
 * no sync.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "fakes/TempDir.h"
#include "sync/SyncSettings.h"

namespace vornix {
namespace {

struct Minutes {
    const char* name;
    const char* line;  // the 间隔分钟 line, or "" for none
    int minutes;
};

class SyncSettingsMinutes : public ::testing::TestWithParam<Minutes> {};

TEST_P(SyncSettingsMinutes, ReadsTheIntervalOrKeepsTheDefault)
{
    test::TempDir dir;
    const auto file = dir.Dir() / "settings.ini";
    // The interval line is appended last, so an empty parameter leaves the key absent.
    std::ofstream(file) << "[同步]\n地址=https://dav.example.com/cal/\n用户=小明\n" << GetParam().line;
    const SyncSettings s = ReadSyncSettings(file);
    EXPECT_EQ(s.address, "https://dav.example.com/cal/");
    EXPECT_EQ(s.user, "小明");
    EXPECT_EQ(s.intervalMinutes, GetParam().minutes);
}

INSTANTIATE_TEST_SUITE_P(Table, SyncSettingsMinutes, ::testing::Values(
    Minutes{"Missing", "", kSyncDefaultMinutes},
    Minutes{"ByHandOnly", "间隔分钟=0\n", 0},
    Minutes{"Given", "间隔分钟=15\n", 15},
    Minutes{"NotANumber", "间隔分钟=abc\n", kSyncDefaultMinutes},
    Minutes{"Negative", "间隔分钟=-3\n", kSyncDefaultMinutes},
    Minutes{"TrailingText", "间隔分钟=5分\n", kSyncDefaultMinutes},
    Minutes{"Huge", "间隔分钟=99999999\n", kSyncMaxMinutes}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SyncSettingsFile, NoSectionMeansNoSync)
{
    test::TempDir dir;
    const auto file = dir.Dir() / "settings.ini";
    std::ofstream(file) << "[数据库]\n密码=x\n";
    EXPECT_TRUE(ReadSyncSettings(file).address.empty());
    // A missing file is not an error here; it reads as empty settings.
    EXPECT_TRUE(ReadSyncSettings(dir.Dir() / "missing.ini").address.empty());
}

}  // namespace
}  // namespace vornix
