#include <gtest/gtest.h>

#include "app/qt/AppHarness.h"

namespace vornix::test {
namespace {

// A second copy started on the same database says so and stops before any
// window; the first goes on with its tasks and can still store changes.
TEST(SecondCopy, IsToldTheDatabaseIsInUseAndStops)
{
    AppHarness first;
    first.Seed({MakeTask(true, false, false, "倒计时 60", "第一个")});
    ASSERT_TRUE(first.Start());

    ScriptedMessageBoxes boxes{BoxAnswer::No};
    FakeTray tray;
    Application second(AppServices{boxes, first.clock, first.sound, first.shell, first.power, tray,
                                   [] { return false; }, [](bool) { return true; }});
    EXPECT_FALSE(second.Start({QStringLiteral("Vornix时间")}));
    const auto asked = boxes.Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "信息：");
    EXPECT_EQ(asked[0].icon, BoxIcon::Exclamation);
    EXPECT_EQ(asked[0].text, "任务数据库 " + TaskDatabasePath().string() + " 正被另一个Vornix时间使用。");
    EXPECT_EQ(second.Window(), nullptr);
    EXPECT_FALSE(tray.Installed());

    TaskBook& book = first.app->Book();
    ASSERT_EQ(book.Count(), 1);
    EXPECT_EQ(book.Task(0).popup, "第一个");
    EXPECT_EQ(book.Add(MakeTask(false, false, false, "倒计时 30", "第二个")), 1) << book.LastErrorText();
}

}  // namespace
}  // namespace vornix::test
