#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "AppHarness.h"

namespace vornix::test {
namespace {

// Quitting while a reminder box is still up: the box is taken down before
// the program says it is finished.
TEST(QuitDuringFiring, ReminderBoxIsTakenDownBeforeTheProgramEnds)
{
    AppHarness h;
    h.Seed({MakeTask(true, true, false, "2024年1月1日 08:00:01", "提醒")});
    ASSERT_TRUE(h.Start());
    h.boxes.Hold(true);
    bool boxDownAtEnd = false;
    QObject::connect(h.app.get(), &Application::finished, [&] {
        const auto asked = h.boxes.Asked();
        boxDownAtEnd = !asked.empty() && asked.back().closer && asked.back().closer->Closed();
    });
    h.clock.Set(2024, 1, 1, 8, 0, 1);
    h.Window()->Tick();
    ASSERT_TRUE(h.boxes.WaitForCount(1));
    h.Window()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !h.finishedCodes.empty(); }, 5000));
    h.boxes.Hold(false);
    EXPECT_EQ(h.finishedCodes, std::vector<int>{0});
    EXPECT_TRUE(boxDownAtEnd);
}

}  // namespace
}  // namespace vornix::test
