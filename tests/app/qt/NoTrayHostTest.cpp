/*
 * Checks start-up and hiding when no system tray host is present, using the harness's fake tray.
 * hostAvailable says whether a host exists, and trayWait bounds how long a start with 最小化 waits
 * hidden for one. If the wait runs out the window appears minimised; if a host arrives in time,
 * one 已经就绪 balloon is shown and the window stays hidden. A plain start neither waits nor
 * minimises, and the hide commands fall back to minimising when there is no host.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "app/qt/AppHarness.h"

namespace vornix {
namespace {

using namespace std::chrono_literals;
using test::AppHarness;

// Started with 最小化 where no tray host runs (yet): the window waits hidden
// for one, then comes up minimised so the program stays reachable.
TEST(NoTrayHost, MinimisedStartShowsTheWindowMinimisedAfterTheWait)
{
    AppHarness h;
    h.tray.hostAvailable = false;
    // A short wait keeps the test quick; qWaitFor gives up to 5 s for the window to appear.
    h.trayWait = 300ms;
    ASSERT_TRUE(h.Start({QStringLiteral("Vornix时间"), QStringLiteral("最小化")}));
    MainWindow* w = h.Window();
    EXPECT_FALSE(w->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->isVisible(); }, 5000));
    EXPECT_TRUE(w->isMinimized());
    // No tray ever came up, so no balloon may have been shown.
    EXPECT_TRUE(h.tray.balloons.empty());
}

TEST(NoTrayHost, TrayHostArrivingDuringTheWaitKeepsTheWindowHidden)
{
    AppHarness h;
    h.tray.hostAvailable = false;
    h.trayWait = 5s;
    ASSERT_TRUE(h.Start({QStringLiteral("Vornix时间"), QStringLiteral("最小化")}));
    EXPECT_TRUE(h.tray.balloons.empty());
    // The host appears 200 ms into a 5 s wait. The balloon must follow, and 300 ms later the
    // window must still be hidden.
    QTimer::singleShot(200, [&h] { h.tray.hostAvailable = true; });
    ASSERT_TRUE(QTest::qWaitFor([&h] { return !h.tray.balloons.empty(); }, 5000));
    EXPECT_EQ(h.tray.balloons.size(), 1u);
    EXPECT_EQ(h.tray.balloons[0].title, "已经就绪");
    QTest::qWait(300);
    EXPECT_FALSE(h.Window()->isVisible());
}

TEST(NoTrayHost, PlainStartDoesNotWait)
{
    AppHarness h;
    h.tray.hostAvailable = false;
    ASSERT_TRUE(h.Start());
    EXPECT_TRUE(h.Window()->isVisible());
    EXPECT_FALSE(h.Window()->isMinimized());
}

struct HideCase {
    const char* name;
    const char* action;
    bool host;
};

class HideToTrayCases : public ::testing::TestWithParam<HideCase> {};

// "托盘" and "&Z.托盘显示" hide the window into the tray, or minimise it while
// there is no tray to bring it back from.
TEST_P(HideToTrayCases, WindowStaysReachable)
{
    const HideCase& c = GetParam();
    AppHarness h;
    h.tray.hostAvailable = c.host;
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    QAction* action = test::CommandNamed(w, c.action);
    ASSERT_NE(action, nullptr);
    action->trigger();
    // With a host the window hides into the tray; without one it stays visible but minimised.
    if (c.host) {
        EXPECT_FALSE(w->isVisible());
    } else {
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isMinimized());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HideToTrayCases,
                         ::testing::Values(HideCase{"ToolbarWithHost", "toolTray", true},
                                           HideCase{"ToolbarWithoutHost", "toolTray", false},
                                           HideCase{"MenuWithHost", "actionHideToTray", true},
                                           HideCase{"MenuWithoutHost", "actionHideToTray", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
