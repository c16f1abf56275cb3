/*
 * Tests that a reminder put off from its box comes back after the length chosen, on the harness's
 * fake clock. The scripted boxes answer the first reminder with a queued snooze length and record
 * each reminder shown, and the fake sound records each play. The test then drives the checks by
 * hand with CheckSnoozes, and Restart starts the program again from the same files. The import
 * cases hold the database with an unfinished add job while the snooze is taken, then either finish
 * the import or end the program, and expect the snooze to survive a restart.
 */
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/qt/AppHarness.h"
#include "platform/ProfileFile.h"

namespace vornix::test {
namespace {

// One snooze run; offeredAgain is the list of lengths the second reminder box must offer, in
// order.
struct SnoozeCase {
    const char* label;
    int minutes;         // the length chosen in the box
    bool restart;        // the program ends and starts again while it waits
    std::vector<int> offeredAgain;
};

// Lets gtest print a failing parameter by its label rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const SnoozeCase& c)
{
    return os << c.label;
}

// Counts recorded sound calls of kind "mp3" on exactly this path; a tone played once when the task
// fires gives 1.
std::size_t Mp3Plays(const FakeSound& sound, const std::string& path)
{
    std::size_t n = 0;
    for (const auto& call : sound.Calls())
        n += call.what == "mp3" && call.path == path ? 1 : 0;
    return n;
}

class Snooze : public ::testing::TestWithParam<SnoozeCase> {};

// A reminder put off comes back with its sound after exactly that length, and
// not a second earlier, also across a restart of the program.
TEST_P(Snooze, ShowsTheReminderAgainAfterTheLengthChosen)
{
    const SnoozeCase& c = GetParam();
    // The tone file comes from the test data folder named by this variable; without it the test
    // stops here rather than running silently without sound.
    const char* data = std::getenv("VORNIX_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const std::string tone = (std::filesystem::path(data) / "tone.mp3").string();

    AppHarness h;
    // A three-second count-down: the three one-second ticks below fire it at 08:00:03, which is
    // why every due time below ends in 3 seconds.
    TimeTask task = MakeTask(true, false, false, "倒计时 3 (3 秒)", "喝水", "一杯");
    task.audio = tone;
    h.Seed({task});
    ASSERT_TRUE(h.Start());
    // Queued before the ticks, so the reminder box they raise answers with this length.
    h.boxes.QueueSnooze(c.minutes);
    for (int i = 0; i < 3; ++i) {
        h.clock.AdvanceSeconds(1);
        h.Window()->Tick();
    }
    h.app->WaitForActions();
    ASSERT_EQ(h.boxes.Reminders().size(), 1u);
    // With no stored length, the box offers 5, 10 and 30 minutes in that order.
    EXPECT_EQ(h.boxes.Reminders()[0].snoozeMinutes, (std::vector<int>{5, 10, 30}));
    EXPECT_EQ(Mp3Plays(h.sound, tone), 1u);
    h.app->CheckSnoozes();
    ASSERT_TRUE(h.app->Snoozes().EarliestDue());
    // Due equals the firing time plus the length; for 5 minutes, 08:00:03 plus 300 s is 08:05:03.
    // Putting c.minutes in the minute field holds only for lengths under 60.
    EXPECT_DOUBLE_EQ(*h.app->Snoozes().EarliestDue(), DateValueOf(2024, 1, 1, 8, c.minutes, 3));

    if (c.restart) {
        ASSERT_TRUE(h.Restart());
    }

    // One second short of due: for 5 minutes, 299 s after 08:00:03 is 08:05:02, and no second box
    // may appear yet.
    h.clock.AdvanceSeconds(c.minutes * 60 - 1);
    h.app->CheckSnoozes();
    h.app->WaitForActions();
    EXPECT_EQ(h.boxes.Reminders().size(), 1u) << "a second early";

    // This second reaches the due time exactly, so the second box must show now.
    h.clock.AdvanceSeconds(1);
    h.app->CheckSnoozes();
    h.app->WaitForActions();
    const auto reminders = h.boxes.Reminders();
    ASSERT_EQ(reminders.size(), 2u);
    EXPECT_EQ(reminders[1].box.text, "喝水");
    EXPECT_EQ(reminders[1].box.caption, "时间到了");
    EXPECT_EQ(reminders[1].notes, "一杯");
    // The length just used is offered first and the others follow in their default order: choosing
    // 30 gives {30, 5, 10}, choosing 10 gives {10, 5, 30}.
    EXPECT_EQ(reminders[1].snoozeMinutes, c.offeredAgain);
    EXPECT_EQ(Mp3Plays(h.sound, tone), 2u) << "the sound plays again";
    EXPECT_FALSE(h.app->Snoozes().EarliestDue()) << "closed as done";

    // Shown and done: gone from the database too.
    ASSERT_TRUE(h.Restart());
    // An hour on and after a restart, no third box: the shown snooze was not kept anywhere.
    h.clock.AdvanceSeconds(3600);
    h.app->CheckSnoozes();
    h.app->WaitForActions();
    EXPECT_EQ(h.boxes.Reminders().size(), 2u);
    // The 稍后分钟 key stays empty when 5 was chosen and holds the number for any other length.
    EXPECT_EQ(ProfileFile::Load(SettingsFilePath()).Get("提醒", "稍后分钟", ""),
              c.minutes == 5 ? "" : std::to_string(c.minutes));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, Snooze,
    ::testing::Values(SnoozeCase{"FiveMinutes", 5, false, {5, 10, 30}},
                      SnoozeCase{"FiveMinutesOverARestart", 5, true, {5, 10, 30}},
                      SnoozeCase{"ThirtyMinutesOverARestart", 30, true, {30, 5, 10}},
                      SnoozeCase{"TenMinutes", 10, false, {10, 5, 30}}),
    [](const auto& info) { return std::string(info.param.label); });

// A reminder put off while an import holds the database is written once the
// import is over (or ends with the program), so it comes back after a restart.
struct ImportCase {
    // quitDuringImport picks which way the held import ends before the restart.
    const char* label;
    bool quitDuringImport;  // the program ends before the import does
};

std::ostream& operator<<(std::ostream& os, const ImportCase& c)
{
    return os << c.label;
}

class SnoozeDuringImport : public ::testing::TestWithParam<ImportCase> {};

TEST_P(SnoozeDuringImport, IsKeptForTheNextStart)
{
    AppHarness h;
    h.Seed({MakeTask(true, false, false, "倒计时 3 (3 秒)", "喝水", "一杯")});
    ASSERT_TRUE(h.Start());
    // The add job is started but neither written nor continued until later, so the import is still
    // open while the reminder fires and is snoozed.
    const auto job = h.app->Book().StartAdding({MakeTask(false, false, false, "每天 09:00:00", "导入的")});
    ASSERT_TRUE(job);
    h.boxes.QueueSnooze(10);
    for (int i = 0; i < 3; ++i) {
        h.clock.AdvanceSeconds(1);
        h.Window()->Tick();
    }
    h.app->WaitForActions();
    ASSERT_EQ(h.boxes.Reminders().size(), 1u);
    // Snooze checks with time moving on while the import is still open; the snooze must still be
    // kept for later writing.
    for (int i = 0; i < 3; ++i) {
        h.clock.AdvanceSeconds(1);
        h.app->CheckSnoozes();
    }

    if (GetParam().quitDuringImport) {
        // Closing the window ends the program; the wait allows up to 5 s for its finish code.
        h.Window()->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h.finishedCodes.empty(); }, 5000));
    } else {
        // A one-task import is written and finished in a single slice, and the snooze check after
        // it runs with the database free again.
        job->Write();
        ASSERT_EQ(h.app->Book().ContinueAdding(*job), TaskBook::Adding::Done);
        h.app->CheckSnoozes();
    }
    ASSERT_TRUE(h.Restart());
    ASSERT_TRUE(h.app->Snoozes().EarliestDue());
    // 08:00:03 plus 10 minutes; the three extra seconds of checks before the restart do not move
    // the due time.
    EXPECT_DOUBLE_EQ(*h.app->Snoozes().EarliestDue(), DateValueOf(2024, 1, 1, 8, 10, 3));
    h.clock.AdvanceSeconds(10 * 60);
    h.app->CheckSnoozes();
    h.app->WaitForActions();
    ASSERT_EQ(h.boxes.Reminders().size(), 2u);
    EXPECT_EQ(h.boxes.Reminders()[1].box.text, "喝水");
    EXPECT_EQ(h.boxes.Reminders()[1].notes, "一杯");
}

INSTANTIATE_TEST_SUITE_P(Import, SnoozeDuringImport,
                         ::testing::Values(ImportCase{"ImportEnds", false}, ImportCase{"QuitDuringImport", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SnoozeSetting, LastLengthUsedIsOfferedFirst)
{
    AppHarness h;
    // A stored length of 15, which is not one of the defaults, goes ahead of 5, 10 and 30 in the
    // offered list.
    ASSERT_TRUE(WriteProfileString(SettingsFilePath(), "提醒", "稍后分钟", "15"));
    h.Seed({MakeTask(true, false, false, "倒计时 1 (1 秒)", "喝水")});
    ASSERT_TRUE(h.Start());
    h.clock.AdvanceSeconds(1);
    h.Window()->Tick();
    h.app->WaitForActions();
    ASSERT_EQ(h.boxes.Reminders().size(), 1u);
    EXPECT_EQ(h.boxes.Reminders()[0].snoozeMinutes, (std::vector<int>{15, 5, 10, 30}));
}

}  // namespace
}  // namespace vornix::test
