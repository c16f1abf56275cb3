// The wake timer through the real helper: it fires here (tests run as root,
// which has CAP_WAKE_ALARM), and setpriv takes the capability away for the
// refusal.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/qt/WakeHelperProcess.h"

namespace vornix {
namespace {

const QStringList kWithout{QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--bounding-set=-wake_alarm"),
                           QStringLiteral("--inh-caps=-wake_alarm"), QStringLiteral(VORNIX_WAKE_HELPER)};

struct ArmCase {
    const char* name;
    bool withCapability;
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
    if (!c.withCapability && ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "no setpriv";
    WakeHelperProcess timer(c.withCapability ? QStringList{QStringLiteral(VORNIX_WAKE_HELPER)} : kWithout);
    int refused = 0;
    timer.onRefused = [&] { ++refused; };
    QSignalSpy fired(&timer, &WakeHelperProcess::fired);
    for (int seconds : c.arms)
        timer.Arm(std::time(nullptr) + seconds);
    if (c.disarm) {
        timer.Disarm();
        EXPECT_FALSE(timer.Running());
    }
    // Long enough for the last armed time (at most 2 s ahead) to come.
    QTest::qWait(3500);
    EXPECT_EQ(fired.count(), c.fired);
    EXPECT_EQ(refused, c.refused);
    EXPECT_FALSE(timer.Running() && (c.fired || c.refused));
}
INSTANTIATE_TEST_SUITE_P(
    Arms, WakeHelperProcessTest,
    testing::Values(ArmCase{"Fires", true, {2}, false, 1, 0},
                    ArmCase{"ArmingAgainReplaces", true, {60, 2}, false, 1, 0},
                    ArmCase{"DisarmedNeverFires", true, {2}, true, 0, 0},
                    ArmCase{"WithoutTheCapabilityItIsRefused", false, {60}, false, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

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
