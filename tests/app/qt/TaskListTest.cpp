// The task list at work: check boxes, column fitting, selection texts, the
// tick, and a task that fires and switches itself off.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/TaskListModel.h"
#include "app/TaskListView.h"
#include "app/qt/AppHarness.h"

namespace vornix::test {
namespace {

// Converts UTF-8 test text to a QString so widths measured from `std::string` values use the same
// characters the model shows.
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// Reads each row's check state from column 0 through the model, as the view would draw it. Only
// `Qt::Checked` counts as true, so a partially checked row reads as unchecked.
std::vector<bool> ModelChecks(MainWindow* w)
{
    std::vector<bool> out;
    TaskListModel* m = w->Model();
    for (int r = 0; r < m->rowCount(); ++r)
        out.push_back(m->data(m->index(r, 0), Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked);
    return out;
}

// Returns the started flag of each row as the book's run state holds it. On the way it expects the
// task's own `started` to agree with the state's, so a change that updates only one of the two
// fails here with the row number.
std::vector<bool> BookChecks(AppHarness& h)
{
    std::vector<bool> out;
    for (int r = 0; r < h.app->Book().Count(); ++r) {
        EXPECT_EQ(h.app->Book().Task(r).started, h.app->Book().State(r).started) << r;
        out.push_back(h.app->Book().State(r).started);
    }
    return out;
}

// Needs real geometry: callers resize the window and process events first, otherwise `visualRect`
// can be empty and the click lands nowhere.
void ClickCheckBox(TaskListView* view, int row)
{
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    // The check indicator sits at the left of the first cell.
    const QPoint at(cell.left() + 10, cell.center().y());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

// One check-box case: the seeded check states in row order, the row acted on, and the states
// expected in both the model and the book afterwards.
struct CheckCase {
    const char* name;
    std::vector<bool> initial;
    int row;
    std::vector<bool> after;
};

class CheckBoxTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckBoxTest, ClickWritesTheDatabaseAtOnceAndSurvivesARestart)
{
    const CheckCase& c = GetParam();
    AppHarness h;
    std::vector<TimeTask> tasks;
    for (bool on : c.initial)
        tasks.push_back(MakeTask(on, true, true, "每天 08:30:00"));
    h.Seed(tasks);
    ASSERT_TRUE(h.Start());
    // Resizing and then processing events lays out the view, so `visualRect` in `ClickCheckBox`
    // gives the cell's on-screen place.
    h.Window()->resize(672, 422);
    QApplication::processEvents();
    // A non-zero elapsed count is set before the click so the check on the next lines can show
    // that toggling changes only the started flag and leaves progress alone.
    h.app->Book().State(c.row).elapsedSeconds = 7;

    ClickCheckBox(h.Window()->List(), c.row);
    EXPECT_EQ(ModelChecks(h.Window()), c.after);
    EXPECT_EQ(BookChecks(h), c.after);
    EXPECT_EQ(h.app->Book().State(c.row).elapsedSeconds, 7);  // nothing else changes

    // Restart reloads from the database, so equal states after it prove the click was written at
    // once rather than at quit.
    ASSERT_TRUE(h.Restart());
    EXPECT_EQ(ModelChecks(h.Window()), c.after);
    EXPECT_EQ(BookChecks(h), c.after);
}

// Without a mouse: Space on a row's first cell flips its box the same way.
TEST_P(CheckBoxTest, SpaceOnTheRowDoesWhatTheClickDoes)
{
    const CheckCase& c = GetParam();
    AppHarness h;
    std::vector<TimeTask> tasks;
    for (bool on : c.initial)
        tasks.push_back(MakeTask(on, true, true, "每天 08:30:00"));
    h.Seed(tasks);
    ASSERT_TRUE(h.Start());
    TaskListView* view = h.Window()->List();
    // Focus and the current index must both be set: the key goes to the focused view, and Space
    // acts on the current index's first cell.
    view->setFocus();
    view->setCurrentIndex(view->model()->index(c.row, 0));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(ModelChecks(h.Window()), c.after);
    EXPECT_EQ(BookChecks(h), c.after);
}

// Starting a stopped middle row, stopping the last started row, and a list of one row. The name
// lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(Rows, CheckBoxTest,
                         ::testing::Values(CheckCase{"StartStopped", {true, false, true}, 1, {true, true, true}},
                                           CheckCase{"StopStarted", {true, false, true}, 2, {true, false, false}},
                                           CheckCase{"OnlyRow", {false}, 0, {true}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FitColumns, ShortColumnsTakeTheirTitleLongOnesTheirText)
{
    AppHarness h;
    // The note grows by 40 appends of a two-character string, 80 characters in all, far wider than
    // column 8's title.
    TimeTask longNote = MakeTask(true, true, true, "每天 08:30:00", "", std::string());
    for (int i = 0; i < 40; ++i)
        longNote.notes += "备注";
    h.Seed({MakeTask(true, false, false, "倒计时 60 (1 分)"), longNote});
    ASSERT_TRUE(h.Start());
    TaskListView* view = h.Window()->List();
    QHeaderView* header = view->header();
    const QFontMetrics fm(view->font());

    // Columns 3 to 7 are empty: fitted to the title.
    for (int c = 3; c <= 7; ++c) {
        // Equal to the section's size hint means the header sized the empty column from its title
        // alone.
        EXPECT_EQ(header->sectionSize(c), header->sectionSizeHint(c)) << c;
        EXPECT_GE(header->sectionSize(c), fm.horizontalAdvance(h.Window()->Model()->headerData(c, Qt::Horizontal).toString()));
    }
    // Column 1 holds one character: widened to its title.
    EXPECT_GE(header->sectionSize(1), header->sectionSizeHint(1));
    // The long note decides column 8, without a title's padding on top.
    const int noteWidth = fm.horizontalAdvance(Q(longNote.notes));
    EXPECT_GE(header->sectionSize(8), noteWidth);
    // The upper bound allows 24 px of cell padding, so a width of text plus a title's padding on
    // top would fail.
    EXPECT_LE(header->sectionSize(8), noteWidth + 24);
    // Column 0 holds the check box and the picture besides its text.
    EXPECT_GE(header->sectionSize(0), fm.horizontalAdvance(QStringLiteral("固定点")) + 16 + 13);

    // Removing the long row narrows column 8 back to its title.
    ASSERT_TRUE(h.app->Book().Remove({1}));
    // `FitColumns` is called by hand after each book change, so the test does not depend on the
    // change refitting the columns by itself.
    h.Window()->FitColumns();
    EXPECT_EQ(header->sectionSize(8), header->sectionSizeHint(8));

    // A wider row added later widens column 2.
    const std::string wide = "2010年7月6日 12:00:00 2010年7月6日 12:00:00 2010年7月6日";
    // `Add` returns the new row's index. It is 1 because one row is left after the removal.
    ASSERT_EQ(h.app->Book().Add(MakeTask(false, true, false, wide)), 1);
    h.Window()->FitColumns();
    EXPECT_GE(header->sectionSize(2), fm.horizontalAdvance(Q(wide)));
}

// The rows to select, in the order they are selected, and the expected texts of status parts 0 and
// 2.
struct SelectCase {
    const char* name;
    std::vector<int> rows;
    const char* part0;
    const char* part2;
};

class SelectionTest : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectionTest, StatusBarShowsTheFirstSelectedTask)
{
    const SelectCase& c = GetParam();
    AppHarness h;
    h.Seed({MakeTask(true, true, true, "每天 08:30:00", "", "甲的备注"),
            MakeTask(true, false, false, "倒计时 60 (1 分)", "", "乙的备注"),
            MakeTask(false, true, false, "2010年7月6日 12:00:00", "", "")});
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    // Part 1 is given a stale text first, so the empty-selection case can show it gets cleared.
    w->SetStatusPart(1, "旧的进行时间");
    // Start from some selection so that an empty one is a change.
    w->List()->selectionModel()->select(w->Model()->index(2, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->List()->clearSelection();
    for (int r : c.rows)
        w->List()->selectionModel()->select(w->Model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // With rows {2, 0} selected, part 0 shows row 0's schedule: the lowest selected row wins,
    // whatever order the rows were selected in.
    EXPECT_EQ(w->StatusText(0).toStdString(), c.part0);
    EXPECT_EQ(w->StatusText(2).toStdString(), c.part2);
    // Only the empty selection is expected to blank part 1. With a selection, part 1 is left to
    // the tick.
    if (c.rows.empty()) {
        EXPECT_EQ(w->StatusText(1), QString());
    }
}

// The cases cover no selection, one task with notes, two tasks where the lower row wins, and a
// dated task without notes, which leaves part 2 empty.
INSTANTIATE_TEST_SUITE_P(Selections, SelectionTest,
                         ::testing::Values(SelectCase{"None", {}, "未选中时间任务", ""},
                                           SelectCase{"Second", {1}, "倒计时 60 (1 分)", "乙的备注"},
                                           SelectCase{"LowestOfTwo", {2, 0}, "每天 08:30:00", "甲的备注"},
                                           SelectCase{"DatedWithoutNotes", {2}, "2010年7月6日 12:00:00", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Selection, ClickOnEmptySpaceClearsIt)
{
    AppHarness h;
    h.Seed({MakeTask(true, true, true, "每天 08:30:00", "", "甲的备注")});
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    w->resize(672, 422);
    QApplication::processEvents();
    TaskListView* view = w->List();
    // The point is aimed at column 1 so the click selects row 0 without hitting the check box in
    // column 0.
    const QRect row0 = view->visualRect(w->Model()->index(0, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row0.center());
    EXPECT_EQ(w->StatusText(0), QStringLiteral("每天 08:30:00"));
    EXPECT_EQ(w->StatusText(2), QStringLiteral("甲的备注"));
    // 40 px below the only row is empty viewport. A click there must drop the selection and reset
    // both status parts.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(row0.center().x(), row0.bottom() + 40));
    EXPECT_EQ(view->CurrentSelectedRow(), -1);
    EXPECT_EQ(w->StatusText(0), QStringLiteral("未选中时间任务"));
    EXPECT_EQ(w->StatusText(2), QString());
}

// A seeded task, how many one-second ticks to run, and the part-1 text expected after them.
struct TickCase {
    const char* name;
    TimeTask task;
    int ticks;
    const char* part1;
};

class TickTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(TickTest, RefreshesProgressOfTheSelectedTaskAndTheCaption)
{
    const TickCase& c = GetParam();
    AppHarness h;
    h.Seed({c.task});
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    w->List()->selectionModel()->select(w->Model()->index(0, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Each step moves the fake clock on by one second before calling `Tick`. The caption's seconds
    // therefore equal the tick count, because the expected caption is on a whole minute at zero
    // ticks.
    for (int i = 0; i < c.ticks; ++i) {
        h.clock.AdvanceSeconds(1);
        w->Tick();
    }
    EXPECT_EQ(w->StatusText(1).toStdString(), c.part1);
    EXPECT_EQ(w->windowTitle().toStdString(),
              "Vornix时间 - 2024年1月1日8时0分" + std::to_string(c.ticks) + "秒 星期一");
}

// Traced from the expected texts: a 60-second countdown after 1 tick shows 59 left, a count-up
// after 2 ticks shows 2, a daily task shows the current time, and a stopped task shows the
// not-started text.
INSTANTIATE_TEST_SUITE_P(
    Tasks, TickTest,
    ::testing::Values(TickCase{"CountDown", MakeTask(true, false, true, "倒计时 60 (1 分)"), 1, "59 秒"},
                      TickCase{"CountUp", MakeTask(true, false, true, "正计时 90 (1.5 分)"), 2, "2 秒"},
                      TickCase{"EveryDay", MakeTask(true, true, true, "每天 08:30:00"), 3, " 08:00:03"},
                      TickCase{"Stopped", MakeTask(false, false, true, "倒计时 60 (1 分)"), 1, "该任务未启动"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no row selected, `Tick` still updates the caption, but part 1 keeps the prompt asking for a
// selection.
TEST(Tick, WithoutSelectionPartOneKeepsItsText)
{
    AppHarness h;
    h.Seed({MakeTask(true, false, true, "倒计时 60 (1 分)")});
    ASSERT_TRUE(h.Start());
    h.clock.AdvanceSeconds(1);
    h.Window()->Tick();
    EXPECT_EQ(h.Window()->StatusText(1), QStringLiteral("进行时间:欲显示需选定时间任务"));
    EXPECT_EQ(h.Window()->windowTitle(), QStringLiteral("Vornix时间 - 2024年1月1日8时0分1秒 星期一"));
}

// Whether the countdown repeats, how many ticks to run, how many reminder boxes are expected, and
// whether the countdown's row is still started at the end.
struct FireCase {
    const char* name;
    bool loop;
    int ticks;
    std::size_t boxes;
    bool startedAfter;
};

class FiringTest : public ::testing::TestWithParam<FireCase> {};

TEST_P(FiringTest, CountDownFiresItsReminderAndStopsUnlessRepeating)
{
    const FireCase& c = GetParam();
    AppHarness h;
    // The daily 09:00 task does not come due during these few seconds and stays checked at row 0
    // as a control. The second task is a 3-second countdown whose text is the reminder.
    h.Seed({MakeTask(true, true, true, "每天 09:00:00"), MakeTask(true, false, c.loop, "倒计时 3 (3 秒)", "喝水")});
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    for (int i = 0; i < c.ticks; ++i) {
        h.clock.AdvanceSeconds(1);
        w->Tick();
    }
    // Waits for the actions the ticks fired, so `Asked()` sees every box they raised.
    h.app->WaitForActions();
    const auto asked = h.boxes.Asked();
    ASSERT_EQ(asked.size(), c.boxes);
    for (const BoxRequest& box : asked) {
        EXPECT_EQ(box.caption, "时间到了");
        EXPECT_EQ(box.text, "喝水");
    }
    const std::vector<bool> expected = {true, c.startedAfter};
    EXPECT_EQ(ModelChecks(w), expected);
    EXPECT_EQ(BookChecks(h), expected);

    ASSERT_TRUE(h.Restart());
    EXPECT_EQ(ModelChecks(h.Window()), expected);
}

// 2 ticks fire nothing. 3 ticks fire once and the task switches itself off. 7 ticks still give one
// box because the stopped task no longer counts. A repeating countdown over 6 ticks fires at 3 and
// 6, giving two boxes, and stays started.
INSTANTIATE_TEST_SUITE_P(Repeat, FiringTest,
                         ::testing::Values(FireCase{"NotYet", false, 2, 0, true},
                                           FireCase{"Once", false, 3, 1, false},
                                           FireCase{"OnceThenStaysOff", false, 7, 1, false},
                                           FireCase{"Looping", true, 6, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TaskListModel, StaysConsistentThroughBookChanges)
{
    AppHarness h;
    h.Seed({MakeTask(true, true, true, "每天 08:30:00"), MakeTask(false, false, false, "倒计时 60 (1 分)")});
    ASSERT_TRUE(h.Start());
    // With fatal reporting, any insert, remove or data signal that breaks the model's contract
    // aborts the test at the step that caused it.
    QAbstractItemModelTester tester(h.Window()->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    TaskBook& book = h.app->Book();
    ASSERT_EQ(book.Add(MakeTask(true, false, true, "正计时 10 (10 秒)")), 2);
    ASSERT_TRUE(book.Replace(0, MakeTask(false, true, false, "仅一次 23:30:00")));
    // The indices are passed out of order. Row 0, already replaced by the once-only task, is the
    // one left.
    ASSERT_TRUE(book.Remove({2, 1}));
    EXPECT_EQ(h.Window()->Model()->rowCount(), 1);
    EXPECT_EQ(h.Window()->Model()->data(h.Window()->Model()->index(0, 2)).toString(),
              QStringLiteral("仅一次 23:30:00"));
    // One row remains, so the new task gets index 1. Removing row 0 then moves it up to row 0.
    ASSERT_EQ(book.Add(MakeTask(true, false, true, "正计时 10 (10 秒)")), 1);
    ASSERT_TRUE(book.Remove({0}));
    EXPECT_EQ(h.Window()->Model()->data(h.Window()->Model()->index(0, 2)).toString(),
              QStringLiteral("正计时 10 (10 秒)"));
    ASSERT_TRUE(book.Clear());
    EXPECT_EQ(h.Window()->Model()->rowCount(), 0);
}


TEST(TaskListMenu, RightButtonPopsUpTheMenuTreeAtThePointer)
{
    AppHarness h;
    h.Seed({MakeTask(true, true, true, "每天 08:30:00")});
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    w->resize(672, 422);
    QApplication::processEvents();
    TaskListView* view = w->List();
    // The menu must pop up both over a row's cell and over the empty area below the rows.
    for (QPoint at : {view->visualRect(w->Model()->index(0, 2)).center(), QPoint(300, 250)}) {
        // The menu has to be hidden before each press, so the visibility check that follows
        // reflects this press alone.
        ASSERT_FALSE(w->FileMenu()->isVisible());
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
        EXPECT_TRUE(w->FileMenu()->isVisible());
        // A point one pixel past the pointer lies inside the menu only if the menu opened at the
        // pointer.
        EXPECT_TRUE(w->FileMenu()->geometry().contains(view->viewport()->mapToGlobal(at) + QPoint(1, 1)));
        // Hiding before the release leaves the menu closed for the next round, and the release
        // goes to the view rather than to a shown menu.
        w->FileMenu()->hide();
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
    }
}

}  // namespace
}  // namespace vornix::test
