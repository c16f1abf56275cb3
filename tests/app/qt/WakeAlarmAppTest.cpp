// Waking the machine for tasks at the program's level: the setting turns it
// on, and a refused timer is told in the status bar.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <fstream>
#include <string>
#include <vector>

#include "app/qt/AppHarness.h"
#include "platform/AppPaths.h"
#include "scheduler/WakeAlarm.h"

namespace vornix {
namespace {

class RecordingWakeTimer final : public WakeTimer {
public:
    std::vector<std::time_t> armed;
    int disarmed = 0;
    void Arm(std::time_t at) override { armed.push_back(at); }
    void Disarm() override { ++disarmed; }
};

struct SettingCase {
    const char* name;
    const char* settings;  // nullptr: no settings file
    bool on;
};
void PrintTo(const SettingCase& c, std::ostream* os)
{
    *os << c.name;
}

class WakeSettingAppTest : public testing::TestWithParam<SettingCase> {};

// The recording timer is handed to the harness and the settings file is written before Start, so
// the program finds both when it starts up. The three rows cover a missing file (off), 唤醒=真 (on)
// and 唤醒=假 (off).
TEST_P(WakeSettingAppTest, TheSettingTurnsItOn)
{
    test::AppHarness h;
    RecordingWakeTimer timer;
    h.wakeTimer = &timer;
    if (GetParam().settings)
        std::ofstream(SettingsFilePath(), std::ios::binary) << GetParam().settings;
    ASSERT_TRUE(h.Start());
    ASSERT_NE(h.app->Wake(), nullptr);
    EXPECT_EQ(h.app->Wake()->Enabled(), GetParam().on);
}
INSTANTIATE_TEST_SUITE_P(Settings, WakeSettingAppTest,
                         testing::Values(SettingCase{"OffWithoutSettings", nullptr, false},
                                         SettingCase{"On", "[提醒]\r\n唤醒=真\r\n", true},
                                         SettingCase{"Off", "[提醒]\r\n唤醒=假\r\n", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A refusal reported through onRefused must put kWakeRefusedText into status bar part 2. Once
// another text has replaced it, a second refusal must leave that text alone. onRefused comes from
// WakeTimer, and Start is expected to have set it.
TEST(WakeAlarmApp, ARefusalIsShownInTheStatusBarOnce)
{
    test::AppHarness h;
    RecordingWakeTimer timer;
    h.wakeTimer = &timer;
    std::ofstream(SettingsFilePath(), std::ios::binary) << "[提醒]\r\n唤醒=真\r\n";
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(timer.onRefused);
    timer.onRefused();
    // Lets any queued status update run before the status bar is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.Window()->StatusText(2), QString::fromUtf8(kWakeRefusedText));
    h.Window()->SetStatusPart(2, "别的提示");
    timer.onRefused();
    QCoreApplication::processEvents();
    EXPECT_EQ(h.Window()->StatusText(2), QStringLiteral("别的提示"));
}

// With no wake timer handed to the harness, the program builds no alarm object, so Wake returns
// null.
TEST(WakeAlarmApp, NoTimerNoAlarm)
{
    test::AppHarness h;
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.app->Wake(), nullptr);
}

}  // namespace
}  // namespace vornix
