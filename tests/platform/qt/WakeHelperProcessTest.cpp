// The wake timer's side of the helper: a stand-in helper (a shell script
// given the time as its last argument) ends as the real one would; who may
// arm the real one is WakeHelperSessionTest's.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "fakes/TempDir.h"
#include "platform/WakeHelper.h"
#include "platform/qt/WakeHelperProcess.h"

namespace vornix {
namespace {

// A helper that waits a second, then ends with `code`.
QStringList StandIn(int code)
{
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("sleep 1; exit %1").arg(code),
            QStringLiteral("vornix-wake")};
}

struct ArmCase {
    const char* name;
    int helperEnds;         // the stand-in's exit code
    std::vector<int> arms;  // seconds from now, in order; each replaces the one before
    bool disarm;            // then disarmed
    int fired;
    int refused;
};
void PrintTo(const ArmCase& c, std::ostream* os)
{
    *os << c.name;
}

class WakeHelperProcessTest : public testing::TestWithParam<ArmCase> {};

TEST_P(WakeHelperProcessTest, FiresOrSaysItWasRefused)
{
    const ArmCase& c = GetParam();
    WakeHelperProcess timer(StandIn(c.helperEnds));
    int refused = 0;
    timer.onRefused = [&] { ++refused; };
    QSignalSpy fired(&timer, &WakeHelperProcess::fired);
    for (int seconds : c.arms)
        timer.Arm(std::time(nullptr) + seconds);
    if (c.disarm) {
        timer.Disarm();
        EXPECT_FALSE(timer.Running());
    }
    // Long enough for the stand-in to end.
    QTest::qWait(2500);
    EXPECT_EQ(fired.count(), c.fired);
    EXPECT_EQ(refused, c.refused);
    EXPECT_FALSE(timer.Running() && (c.fired || c.refused));
}
INSTANTIATE_TEST_SUITE_P(
    Arms, WakeHelperProcessTest,
    testing::Values(ArmCase{"Fires", kWakeFired, {120}, false, 1, 0},
                    ArmCase{"ArmingAgainReplaces", kWakeFired, {3600, 120}, false, 1, 0},
                    ArmCase{"DisarmedNeverFires", kWakeFired, {120}, true, 0, 0},
                    ArmCase{"WithoutTheCapabilityItIsRefused", kWakeNoCapability, {120}, false, 0, 1},
                    // Said and logged; waking stays on for a later time.
                    ArmCase{"NotTheActiveSession", kWakeNotAllowed, {120}, false, 0, 0},
                    ArmCase{"AnotherAlarmPending", kWakeBusy, {120}, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The helper takes no time closer than a minute: a task due sooner is woken
// for a minute ahead, and the catch-up after waking runs it.
TEST(WakeHelperProcessTimes, NothingCloserThanTheHelperTakes)
{
    test::TempDir dir("vornix-wake-args");
    const QString record = QString::fromStdString((dir.Dir() / "at").string());
    for (int ahead : {-30, 0, 5, 59, 61, 3600}) {
        WakeHelperProcess timer({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                 QStringLiteral("echo \"$1\" >\"%1\"").arg(record), QStringLiteral("vornix-wake")});
        const std::time_t now = std::time(nullptr);
        timer.Arm(now + ahead);
        QTest::qWait(300);
        const std::time_t at = std::stoll(test::ReadFileBytes(dir.Dir() / "at"));
        EXPECT_GE(at, now + std::max<std::time_t>(ahead, kWakeMinAheadSeconds)) << ahead;
        EXPECT_LE(at, std::time(nullptr) + std::max<std::time_t>(ahead, kWakeMinAheadSeconds)) << ahead;
    }
}

TEST(WakeHelperProcessMissing, LogsAndGoesOn)
{
    WakeHelperProcess timer({QStringLiteral("/nonexistent/vornix-wake")});
    int refused = 0;
    timer.onRefused = [&] { ++refused; };
    timer.Arm(std::time(nullptr) + 60);
    QTest::qWait(300);
    EXPECT_FALSE(timer.Running());
    EXPECT_EQ(refused, 0);
    timer.Arm(std::time(nullptr) + 60);  // again, without a second log line
    QTest::qWait(300);
    EXPECT_FALSE(timer.Running());
}

}  // namespace
}  // namespace vornix
