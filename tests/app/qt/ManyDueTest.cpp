// Many reminders due in the same tick: each task fires, the first few have
// their own box and the rest share one that says how many more there are.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/qt/AppHarness.h"

namespace vornix::test {
namespace {

struct ManyDueCase {
    const char* label;
    int tasks;  // count-downs of 3 s, all with a reminder and a file to open
    std::vector<std::string> reminders;  // in the order asked
};

std::ostream& operator<<(std::ostream& os, const ManyDueCase& c)
{
    return os << c.label;
}

class ManyDue : public ::testing::TestWithParam<ManyDueCase> {};

TEST_P(ManyDue, TheFirstFewAloneTheRestInOneBox)
{
    const ManyDueCase& c = GetParam();
    AppHarness h;
    std::vector<TimeTask> tasks;
    for (int i = 0; i < c.tasks; ++i) {
        TimeTask t = MakeTask(true, false, false, "倒计时 3 (3 秒)", "提醒" + std::to_string(i));
        t.open = "file" + std::to_string(i);
        tasks.push_back(t);
    }
    h.Seed(tasks);
    ASSERT_TRUE(h.Start());
    for (int i = 0; i < 3; ++i) {
        h.clock.AdvanceSeconds(1);
        h.Window()->Tick();
    }
    h.app->WaitForActions();

    EXPECT_EQ(h.shell.Opened().size(), static_cast<std::size_t>(c.tasks));
    std::vector<std::string> shown;
    for (const ReminderRequest& r : h.boxes.Reminders())
        shown.push_back(r.box.text);
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> expected = c.reminders;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    for (const ReminderRequest& r : h.boxes.Reminders()) {
        // The summary offers no snooze: it stands for several reminders.
        EXPECT_EQ(r.snoozeMinutes.empty(), r.box.text.rfind("另有 ", 0) == 0) << r.box.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ManyDue,
    ::testing::Values(ManyDueCase{"AHandful", 5, {"提醒0", "提醒1", "提醒2", "提醒3", "提醒4"}},
                      ManyDueCase{"Twelve",
                                  12,
                                  {"提醒0", "提醒1", "提醒2", "提醒3", "提醒4",
                                   "另有 7 个提醒\r\n\r\n提醒5\r\n提醒6\r\n提醒7\r\n提醒8\r\n提醒9\r\n提醒10\r\n提醒11"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vornix::test
