// The close countdown where the status bar cannot be seen: on the tray icon's
// tip, with a balloon as it starts, and the usual tip back once it is over.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/qt/AppHarness.h"

namespace vornix::test {
namespace {

const std::string kLine14 = "时间已到，Vornix将于 14 秒后执行【关机】动作";
const std::string kLine13 = "时间已到，Vornix将于 13 秒后执行【关机】动作";

struct TrayCase {
    const char* name;
    QStringList args;
    std::string tipDuring;  // after the second line
    std::size_t balloons;   // shown for the countdown
};
void PrintTo(const TrayCase& c, std::ostream* os)
{
    *os << c.name;
}

class CountdownTrayTest : public testing::TestWithParam<TrayCase> {};

TEST_P(CountdownTrayTest, CountdownReachesTheTray)
{
    const TrayCase& c = GetParam();
    AppHarness h;
    ASSERT_TRUE(h.Start(c.args));
    const std::size_t before = h.tray.balloons.size();
    StatusSink& sink = *h.Window();
    sink.CountdownLine(kLine14, true);
    sink.CountdownLine(kLine13, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.tray.tip, c.tipDuring);
    ASSERT_EQ(h.tray.balloons.size() - before, c.balloons);
    if (c.balloons) {
        EXPECT_EQ(h.tray.balloons.back().title, "时间到了");
        EXPECT_EQ(h.tray.balloons.back().text, kLine14);
    }
    sink.CountdownLine({}, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.tray.tip, TrayTipText());
}
INSTANTIATE_TEST_SUITE_P(
    Window, CountdownTrayTest,
    testing::Values(TrayCase{"Hidden", {QStringLiteral("Vornix时间"), QStringLiteral("最小化")}, kLine13, 1},
                    TrayCase{"Shown", {QStringLiteral("Vornix时间")}, TrayTipText(), 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix::test
