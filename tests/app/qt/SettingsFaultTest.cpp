// Start-up when the settings file or the task file cannot be used as it is:
// an unreadable settings file ends start-up and leaves every file alone; a
// task file moved aside is told in the window.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/qt/AppHarness.h"
#include "fakes/TempDir.h"
#include "platform/ProfileFile.h"

namespace vornix::test {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(StartupFailure, UnreadableSettingsFileEndsStartUpWithItsNameAndReason)
{
    AppHarness h;
    h.Seed({MakeTask(true, true, true, "每天 08:30:00", "喝水")});
    // A folder in its place: it exists and cannot be read, whoever runs the test.
    fs::create_directory(SettingsFilePath());
    const std::string database = ReadFileBytes(TaskDatabasePath());
    const auto entries = FolderEntries(h.home.Dir());

    EXPECT_FALSE(h.Start());
    const auto asked = h.boxes.Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].icon, BoxIcon::Exclamation);
    EXPECT_TRUE(Contains(asked[0].text, SettingsFilePath().string())) << asked[0].text;
    EXPECT_TRUE(Contains(asked[0].text, ProfileFile::Load(SettingsFilePath()).ReadError())) << asked[0].text;
    EXPECT_EQ(h.app->Window(), nullptr);
    EXPECT_FALSE(h.tray.Installed());
    EXPECT_EQ(ReadFileBytes(TaskDatabasePath()), database) << "the task file is left as it was";
    EXPECT_EQ(FolderEntries(h.home.Dir()), entries) << "nothing moved aside or created";
    EXPECT_TRUE(fs::is_directory(SettingsFilePath()));
}

TEST(StartupNotice, TaskFileMovedAsideIsToldInTheWindow)
{
    AppHarness h;
    h.Seed({MakeTask(true, true, true, "每天 08:30:00", "喝水")});
    // Another password than the file was made with: it cannot be read.
    ASSERT_TRUE(WriteProfileString(SettingsFilePath(), "数据库", "密码", "另一个密码"));

    ASSERT_TRUE(h.Start());
    for (int i = 0; i < 20 && h.boxes.Asked().empty(); ++i)
        QCoreApplication::processEvents();
    const auto asked = h.boxes.Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(Contains(asked[0].text, "原来的任务数据库读不出，已移到 " + TaskDatabasePath().string()))
        << asked[0].text;
    EXPECT_EQ(h.app->Book().Count(), 0);
}

}  // namespace
}  // namespace vornix::test
