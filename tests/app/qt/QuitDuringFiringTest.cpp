#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "AppHarness.h"
#include "fakes/LogCapture.h"
#include "fakes/StuckShell.h"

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

// Quitting while a firing never returns: the program still ends with 0, says
// what it left running, and the application goes without waiting for it.
TEST(QuitDuringFiring, AFiringThatNeverReturnsIsLeftRunning)
{
    // The stuck thread outlives the test, and so does what it is stuck in.
    static auto* stuck = new StuckShell();
    LogCapture log;
    AppHarness h;
    h.shellInUse = stuck;
    TimeTask task = MakeTask(true, true, false, "2024年1月1日 08:00:01");
    task.visit = "https://example.invalid/";
    h.Seed({task});
    ASSERT_TRUE(h.Start());
    h.clock.Set(2024, 1, 1, 8, 0, 1);
    h.Window()->Tick();
    ASSERT_TRUE(QTest::qWaitFor([] { return stuck->entered.load() == 1; }, 5000));

    h.Window()->close();
    // Generous against a loaded machine; the cap itself is a second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !h.finishedCodes.empty(); }, 10000));
    EXPECT_EQ(h.finishedCodes, std::vector<int>{0});
    bool reported = false;
    for (const auto& e : log.In(LogArea::Scheduler))
        reported = reported || e.message.find("left running") != std::string::npos;
    EXPECT_TRUE(reported);
    h.app.reset();  // returns, the firing still stuck
    EXPECT_EQ(stuck->entered.load(), 1);
}

}  // namespace
}  // namespace vornix::test
