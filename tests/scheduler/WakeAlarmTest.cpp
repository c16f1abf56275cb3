/*
 * Drives WakeAlarm through scripted steps against a timer that logs every Arm and Disarm. The
 * checks are that it arms the timer for the next due task time only while enabled, arms again only
 * when that time changes, disarms when nothing is due or when switched off, and reports a refused
 * timer once without retrying. Each step first sets what the next-due callback returns and then
 * acts. A second table checks which settings-file contents make WakeForTasksSetting return true.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fakes/TempDir.h"
#include "scheduler/WakeAlarm.h"

namespace vornix {
namespace {

// Logs each Arm as "arm:<time>" and each Disarm as "disarm", so a case can compare the exact order
// of calls.
class RecordingWakeTimer final : public WakeTimer {
public:
    std::vector<std::string> calls;
    void Arm(std::time_t at) override { calls.push_back("arm:" + std::to_string(at)); }
    void Disarm() override { calls.push_back("disarm"); }
};

enum class Op { On, Off, Refresh, Refused };
struct Step {
    Op op;
    std::optional<std::time_t> next;  // what the next-due rule says from this step on
};

struct WakeCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> calls;
    int reports;  // status texts shown
};
void PrintTo(const WakeCase& c, std::ostream* os)
{
    *os << c.name;
}

class WakeAlarmTest : public testing::TestWithParam<WakeCase> {};

TEST_P(WakeAlarmTest, FollowsTheNextDueTask)
{
    const WakeCase& c = GetParam();
    RecordingWakeTimer timer;
    std::optional<std::time_t> next;
    std::vector<std::string> reports;
    // Both callbacks capture by reference, so the next-due callback returns whatever the current
    // step stored in next, and every status text is kept for the checks at the end.
    WakeAlarm alarm(timer, [&] { return next; }, [&](const std::string& text) { reports.push_back(text); });
    for (const Step& step : c.steps) {
        next = step.next;
        switch (step.op) {
        case Op::On:
            alarm.SetEnabled(true);
            break;
        case Op::Off:
            alarm.SetEnabled(false);
            break;
        case Op::Refresh:
            alarm.Refresh();
            break;
        case Op::Refused:
            // The alarm must already have set the timer's inherited onRefused callback; calling it
            // simulates the system refusing to arm.
            ASSERT_TRUE(timer.onRefused);
            timer.onRefused();
            break;
        }
    }
    EXPECT_EQ(timer.calls, c.calls);
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(c.reports));
    for (const std::string& r : reports)
        EXPECT_EQ(r, "无法设置唤醒定时器（缺少 CAP_WAKE_ALARM 权限）");
}
// Traced refusal case: On arms 100, the refusal gives one report, the refresh to 200 and the
// second refusal add nothing, and the refresh to 300 arms nothing, so the calls stay {"arm:100"}
// with one report. In OffDisarms, the refresh to 200 after Off arms nothing.
INSTANTIATE_TEST_SUITE_P(
    Steps, WakeAlarmTest,
    testing::Values(
        WakeCase{"OffByDefaultArmsNothing", {{Op::Refresh, 100}, {Op::Refresh, 200}}, {}, 0},
        WakeCase{"OnArmsTheNextTask", {{Op::On, 100}}, {"arm:100"}, 0},
        WakeCase{"SameTimeIsNotArmedAgain", {{Op::On, 100}, {Op::Refresh, 100}, {Op::Refresh, 100}}, {"arm:100"}, 0},
        WakeCase{"ANewTimeMovesIt", {{Op::On, 100}, {Op::Refresh, 50}, {Op::Refresh, 300}},
                 {"arm:100", "arm:50", "arm:300"}, 0},
        WakeCase{"NoTaskLeftDisarms", {{Op::On, 100}, {Op::Refresh, std::nullopt}}, {"arm:100", "disarm"}, 0},
        WakeCase{"OnWithNothingDueArmsNothing", {{Op::On, std::nullopt}, {Op::Refresh, std::nullopt}}, {}, 0},
        WakeCase{"OffDisarms", {{Op::On, 100}, {Op::Off, 100}, {Op::Refresh, 200}}, {"arm:100", "disarm"}, 0},
        WakeCase{"RefusalIsToldOnceAndNotRetried",
                 {{Op::On, 100}, {Op::Refused, 100}, {Op::Refresh, 200}, {Op::Refused, 200}, {Op::Refresh, 300}},
                 {"arm:100"},
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct SettingCase {
    const char* name;
    const char* file;  // nullptr: no settings file
    bool on;
};
void PrintTo(const SettingCase& c, std::ostream* os)
{
    *os << c.name;
}

class WakeSettingTest : public testing::TestWithParam<SettingCase> {};

// Only 唤醒=真 under [提醒] yields true. A missing file, a missing key, 假, any other value such as 1,
// or the key under another section all yield false.
TEST_P(WakeSettingTest, OnlyTrueTurnsItOn)
{
    test::TempDir dir{"vornix-wake-setting"};
    const auto path = dir.Dir() / "Vornix时间.ini";
    // A null text leaves the file absent; binary mode keeps the \r\n line ends exactly as written.
    if (GetParam().file)
        std::ofstream(path, std::ios::binary) << GetParam().file;
    EXPECT_EQ(WakeForTasksSetting(path), GetParam().on);
}
INSTANTIATE_TEST_SUITE_P(
    Files, WakeSettingTest,
    testing::Values(SettingCase{"NoFile", nullptr, false},
                    SettingCase{"NoKey", "[提醒]\r\n补提醒分钟=10\r\n", false},
                    SettingCase{"True", "[提醒]\r\n唤醒=真\r\n", true},
                    SettingCase{"False", "[提醒]\r\n唤醒=假\r\n", false},
                    SettingCase{"AnythingElse", "[提醒]\r\n唤醒=1\r\n", false},
                    SettingCase{"OtherSection", "[查找]\r\n唤醒=真\r\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
