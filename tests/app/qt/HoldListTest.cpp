/*
 * Checks how a hold on a task, either a skip of its next firing or a pause until a day, reaches
 * the task list, the file menu and the pause dialog. Each test seeds tasks into an AppHarness,
 * starts it, then either calls TaskBook::SetHold directly or triggers menu QActions on the
 * selected rows. It then reads back both book.State(row) and the display text of model column 2. A
 * hold field equal to INT64_MIN means no hold, and hold times are local seconds: the DateValueOf
 * day, cast to an integer, times 86400, plus the seconds into that day.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QMenu>

#include <QCalendarWidget>
#include <QTimer>

#include <optional>

#include "app/MainWindow.h"
#include "app/PauseDateDialog.h"
#include "app/WindowActions.h"
#include "app/TaskListModel.h"
#include "app/TaskListView.h"
#include "app/qt/AppHarness.h"
#include "tasks/DateValue.h"

namespace vornix::test {
namespace {

// The 时间 column tells a held task from a free one, and follows the hold.
TEST(HoldList, TimeColumnShowsTheHold)
{
    AppHarness h;
    h.Seed({MakeTask(true, true, true, "每天 08:30:00")});
    ASSERT_TRUE(h.Start());
    // In Fatal mode the tester checks the model's consistency on every change signal that SetHold
    // causes, and stops the test at the first violation.
    QAbstractItemModelTester tester(h.Window()->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    TaskBook& book = h.app->Book();
    // Start of 16 Dec 2026 in local seconds, which the rows below offset from.
    const std::int64_t day = static_cast<std::int64_t>(DateValueOf(2026, 12, 16)) * 86400;
    // Each row sets both hold fields on task 0 and gives the expected time-column text. Row one
    // skips through day + 30600 s, 08:30 that day, and shows 跳过至 12月16日. Row two pauses until day
    // + 20 × 86400, twenty days on, which shows as 1月5日.
    const struct {
        std::int64_t skipped;
        std::int64_t paused;
        const char* shown;
    } rows[] = {
        {day + 8 * 3600 + 1800, INT64_MIN, "每天 08:30:00（跳过至 12月16日）"},
        {INT64_MIN, day + 20 * 86400, "每天 08:30:00（暂停至 1月5日）"},
        {INT64_MIN, INT64_MIN, "每天 08:30:00"},
    };
    // The rows run in order on the same task, so the last row also checks that clearing both
    // fields removes the suffix.
    for (const auto& row : rows) {
        ASSERT_TRUE(book.SetHold(0, row.skipped, row.paused)) << book.LastErrorText();
        EXPECT_EQ(h.Window()->Model()->data(h.Window()->Model()->index(0, 2)).toString().toStdString(), row.shown);
    }
}

// Searches only the file menu, comparing the full text including the accelerator ampersand;
// callers assert the result is non-null before triggering it.
QAction* MenuAction(MainWindow* w, const char* text)
{
    for (QAction* a : w->FileMenu()->actions())
        if (a->text() == QString::fromUtf8(text))
            return a;
    return nullptr;
}

// The menu's hold entries act on the selected rows through the command path;
// a row they cannot hold is named in the status bar and nothing changes.
TEST(HoldList, MenuEntriesHoldTheSelectedTasks)
{
    AppHarness h;
    // Row 1 is a count-down, not a task fired at a time of day, so it is the row the skip entry
    // must refuse.
    h.Seed({MakeTask(true, true, true, "每天 08:30:00"), MakeTask(true, false, false, "倒计时 60 (1 分)")});
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    TaskBook& book = h.app->Book();
    // Steps run in order on the same book: skip row 0, undo the skip, then try to skip row 1. The
    // skipped flag always describes task 0, which must stay unskipped after the refused third
    // step.
    const struct {
        const char* entry;
        int row;
        bool skipped;  // task 1 skipped afterwards
        const char* status;
    } steps[] = {
        {"&N.跳过下一次", 0, true, nullptr},
        {"&U.取消跳过", 0, false, nullptr},
        {"&N.跳过下一次", 1, false, "第 2 行不是按时刻触发的任务"},
    };
    // Each step clears the selection and selects one whole row, so the entry acts on that row
    // alone.
    for (const auto& step : steps) {
        QAction* action = MenuAction(w, step.entry);
        ASSERT_NE(action, nullptr) << step.entry;
        w->List()->clearSelection();
        w->List()->selectionModel()->select(w->Model()->index(step.row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        action->trigger();
        // Task 0 counts as skipped whenever skippedThroughLocalSecond is not INT64_MIN.
        EXPECT_EQ(book.State(0).skippedThroughLocalSecond != INT64_MIN, step.skipped) << step.entry;
        const std::string shown = w->Model()->data(w->Model()->index(0, 2)).toString().toStdString();
        EXPECT_EQ(shown.find("跳过至") != std::string::npos, step.skipped) << shown;
        if (step.status) {
            // The status text numbers rows from 1, so model row 1 is reported as 第 2 行.
            EXPECT_EQ(w->StatusText(2).toStdString(), step.status);
        }
    }
    // A pause far in the future is set directly, so the 继续 entry has something to clear.
    ASSERT_TRUE(book.SetHold(0, INT64_MIN, static_cast<std::int64_t>(DateValueOf(2099, 1, 1)) * 86400));
    w->List()->clearSelection();
    w->List()->selectionModel()->select(w->Model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_NE(MenuAction(w, "&R.继续"), nullptr);
    MenuAction(w, "&R.继续")->trigger();
    EXPECT_EQ(book.State(0).pausedUntilLocalSecond, INT64_MIN);
}

// 暂停到… asks for the day and pauses the selected tasks until it; no answer
// changes nothing.
TEST(HoldList, PauseUntilAskedDay)
{
    AppHarness h;
    h.Seed({MakeTask(true, true, true, "每天 08:30:00"), MakeTask(true, true, true, "星期一 09:00:00")});
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    TaskBook& book = h.app->Book();
    // A nullopt answer stands for a dismissed dialog. The second step's expected pause is the
    // picked day times 86400, the start of that day in local seconds.
    const struct {
        std::optional<double> answer;
        std::int64_t paused;  // both tasks afterwards
        const char* shown;
    } steps[] = {
        {std::nullopt, INT64_MIN, "每天 08:30:00"},
        {DateValueOf(2099, 3, 4), static_cast<std::int64_t>(DateValueOf(2099, 3, 4)) * 86400,
         "每天 08:30:00（暂停至 3月4日）"},
    };
    for (const auto& step : steps) {
        int asked = 0;
        // The asker replaces the real dialog and counts its calls. It captures step by reference,
        // which stays valid because the action runs synchronously inside this iteration.
        w->Actions()->SetPauseDateAsker([&] {
            ++asked;
            return step.answer;
        });
        w->List()->clearSelection();
        // Both rows are selected, so one answer has to pause both tasks.
        for (int r : {0, 1})
            w->List()->selectionModel()->select(w->Model()->index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QAction* pause = MenuAction(w, "&P.暂停到…");
        ASSERT_NE(pause, nullptr);
        pause->trigger();
        // The day is asked exactly once per trigger, however many rows are selected.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(book.State(0).pausedUntilLocalSecond, step.paused);
        EXPECT_EQ(book.State(1).pausedUntilLocalSecond, step.paused);
        EXPECT_EQ(w->Model()->data(w->Model()->index(0, 2)).toString().toStdString(), step.shown);
    }
}

// The calendar dialog gives the day picked, or nothing when cancelled.
TEST(HoldList, PauseDateDialogGivesThePickedDay)
{
    for (const bool accept : {true, false}) {
        // The dialog opens on one date and the selection is then moved, so the test proves Ask
        // returns the selected day and not the initial one.
        PauseDateDialog dialog(QDate(2027, 1, 5));
        dialog.Calendar()->setSelectedDate(QDate(2027, 2, 1));
        // A zero-delay timer can only fire once Ask runs an event loop, so this closes the dialog
        // from inside Ask; otherwise Ask would wait for a user.
        QTimer::singleShot(0, &dialog, [&] { accept ? dialog.accept() : dialog.reject(); });
        const std::optional<double> day = dialog.Ask();
        if (accept)
            EXPECT_EQ(day, std::optional<double>(DateValueOf(2027, 2, 1)));
        else
            EXPECT_FALSE(day.has_value());
    }
}

}  // namespace
}  // namespace vornix::test
