#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "AppHarness.h"
#include "app/TrayIcon.h"
#include "cli/TaskCommandRunner.h"
#include "platform/ProfileFile.h"

namespace vornix::test {
namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

std::string TipWith(const std::string& next)
{
    return TrayTipText() + "\r\n" + next;
}

// The tray tip names the next reminder; it changes when the tasks change or
// one fires, not with every tick.
TEST(NextReminderTip, FollowsTaskChangesAndFiring)
{
    AppHarness h;
    h.Seed({MakeTask(true, true, true, "每天 08:30:00", "起床")});
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.tray.tip, TipWith("下一个：2024年1月1日 08:30:00 起床"));

    ASSERT_GE(h.app->Book().Add(MakeTask(true, true, false, "2024年1月1日 08:10:00", "开会")), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.tray.tip, TipWith("下一个：2024年1月1日 08:10:00 开会"));

    // Ticks that fire nothing leave the tip alone.
    const int installs = h.tray.installs;
    for (int i = 0; i < 30; ++i) {
        h.clock.AdvanceSeconds(1);
        h.Window()->Tick();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(h.tray.installs, installs);

    h.clock.Set(2024, 1, 1, 8, 10, 0);
    h.Window()->Tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(h.tray.tip, TipWith("下一个：2024年1月1日 08:30:00 起床"));

    // Stopping the last started fixed-point task leaves two lines.
    h.app->Book().SetStarted(0, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.tray.tip, TrayTipText());
    h.app->WaitForActions();
}

// An import adds its rows a slice per turn of the event loop but schedules
// them after the last one: the next reminder is worked out once, then, not
// once per slice over the whole book.
TEST(NextReminderTip, WorkedOutOnceAfterAnImport)
{
    AppHarness h;
    h.Seed({MakeTask(true, true, true, "每天 08:30:00", "起床")});
    ASSERT_TRUE(h.Start());
    int workedOut = 0;
    h.app->Loop()->SetOtherNext([&]() -> std::optional<NextReminder> {
        ++workedOut;
        return std::nullopt;
    });
    std::vector<TimeTask> tasks(2 * TaskBook::kAddingSlice + 10,
                                MakeTask(true, true, true, "每天 09:00:00", "导入的"));
    tasks.back() = MakeTask(true, true, true, "每天 08:20:00", "最早");
    const std::shared_ptr<TaskBook::AddJob> job = h.app->Book().StartAdding(tasks);
    ASSERT_TRUE(job);
    job->Write();
    int slices = 0;
    TaskBook::Adding adding;
    do {
        adding = h.app->Book().ContinueAdding(*job);
        ++slices;
        QCoreApplication::processEvents();
    } while (adding == TaskBook::Adding::More);
    ASSERT_EQ(adding, TaskBook::Adding::Done);
    ASSERT_GE(slices, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.tray.tip == TipWith("下一个：2024年1月1日 08:20:00 最早"); }, 5000))
        << h.tray.tip;
    EXPECT_EQ(workedOut, 1);
    h.app->WaitForActions();
}

// The catch-up window comes from [提醒] 补提醒分钟 in the settings file; a task
// beyond it is named in the status bar.
struct WindowCase {
    const char* name;
    const char* setting;  // nullptr: no such key
    int gap;              // seconds without a tick, from 08:29:55
    bool fires;
};

class CatchUpWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CatchUpWindowTest, FiresWithinTheWindowElseSaysSo)
{
    const WindowCase& c = GetParam();
    AppHarness h;
    if (c.setting) {
        ASSERT_TRUE(WriteProfileString(SettingsFilePath(), "提醒", "补提醒分钟", c.setting));
    }
    h.Seed({MakeTask(true, true, false, "2024年1月1日 08:30:00", "", "交报告")});
    h.clock.Set(2024, 1, 1, 8, 29, 55);
    ASSERT_TRUE(h.Start());
    h.Window()->Tick();
    h.clock.SleepSeconds(c.gap);
    h.Window()->Tick();
    h.app->WaitForActions();
    EXPECT_EQ(h.app->Book().State(0).started, !c.fires);
    EXPECT_EQ(h.Window()->StatusText(2),
              c.fires ? Q("备注信息:添加新时间任务请到参数面板") : Q("错过提醒：交报告（应于 2024年1月1日 08:30:00）"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatchUpWindowTest,
    ::testing::Values(WindowCase{"DefaultTenMinutesFires", nullptr, 9 * 60, true},
                      WindowCase{"DefaultTenMinutesMisses", nullptr, 11 * 60, false},
                      WindowCase{"TwoHoursFires", "120", 3600, true},
                      WindowCase{"ZeroIsTheExactSecond", "0", 9, false},
                      WindowCase{"NoNumberIsTheDefault", "十分钟", 9 * 60, true},
                      WindowCase{"NegativeIsTheDefault", "-5", 11 * 60, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A count-down counts from the moment its task is added (or rewritten, or
// switched on), whatever door it came through, even when the first tick
// comes late (a stopped process, a sleep).
enum class Door { Add, CommandLine, Replace, SwitchOn };

struct CountFromCase {
    const char* name;
    Door door;
    int sleep;        // seconds without a tick right after
    int firesOnTick;  // the first tick is 1, then one a second
};

void PrintTo(const CountFromCase& c, std::ostream* os)
{
    *os << c.name;
}

class CountFromTheAdd : public ::testing::TestWithParam<CountFromCase> {};

TEST_P(CountFromTheAdd, FifteenSecondsFromTheAdd)
{
    const CountFromCase& c = GetParam();
    AppHarness h;
    h.Seed({MakeTask(c.door != Door::SwitchOn, true, true, "每天 23:00:00")});
    ASSERT_TRUE(h.Start());
    h.Window()->Tick();
    h.clock.AdvanceSeconds(1);
    h.Window()->Tick();
    TaskBook& book = h.app->Book();
    const TimeTask countDown = MakeTask(true, false, false, "倒计时 15 (15 秒)");
    int row = 0;
    switch (c.door) {
    case Door::Add:
        row = book.Add(countDown);
        break;
    case Door::CommandLine: {
        const CommandOutcome added = RunTaskCommandLine(book, {"--add", "--in", "15s"}, CommandContext{});
        ASSERT_EQ(added.exitCode, 0) << added.err;
        row = book.Count() - 1;
        break;
    }
    case Door::Replace:
        ASSERT_TRUE(book.Replace(0, countDown));
        break;
    case Door::SwitchOn:
        ASSERT_TRUE(book.Replace(0, MakeTask(false, false, false, "倒计时 15 (15 秒)")));
        ASSERT_TRUE(book.SetStarted(0, true));
        break;
    }
    ASSERT_GE(row, 0);
    ASSERT_EQ(book.State(row).kind, ScheduleKind::CountDown);
    h.clock.SleepSeconds(c.sleep);
    int tick = 0;
    while (book.State(row).started && tick < 60) {
        if (tick > 0)
            h.clock.AdvanceSeconds(1);
        h.Window()->Tick();
        ++tick;
    }
    EXPECT_EQ(tick, c.firesOnTick);
    h.app->WaitForActions();
}

INSTANTIATE_TEST_SUITE_P(
    Doors, CountFromTheAdd,
    ::testing::Values(CountFromCase{"AddedThenStopped30s", Door::Add, 30, 1},
                      CountFromCase{"CommandLineThenStopped30s", Door::CommandLine, 30, 1},
                      CountFromCase{"RewrittenThenStopped30s", Door::Replace, 30, 1},
                      CountFromCase{"SwitchedOnThenStopped30s", Door::SwitchOn, 30, 1},
                      CountFromCase{"AddedThenStopped5s", Door::Add, 5, 11},
                      CountFromCase{"AddedAndTickedAtOnce", Door::Add, 0, 15}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CatchUpMinutesText, ReadAsWholeMinutes)
{
    struct Case {
        const char* text;
        int minutes;
    };
    for (const Case& c : {Case{"10", 10}, Case{" 0 ", 0}, Case{"120", 120}, Case{"", 10}, Case{"1.5", 10},
                          Case{"-1", 10}, Case{"99999999999", 10}, Case{"1e3", 10}, Case{"89280", 89280},
                          Case{"89281", 89280}})
        EXPECT_EQ(ParseCatchUpMinutes(c.text), c.minutes) << c.text;
}

}  // namespace
}  // namespace vornix::test
