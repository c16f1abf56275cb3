// The list commands that go through the editor panel or ask before they
// delete: rows, records and states must stay in step whatever is removed.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/TaskListModel.h"
#include "app/TaskListView.h"
#include "app/qt/AppHarness.h"
#include "editor/EditorRecord.h"
#include "editor/qt/TaskEditorDialog.h"
#include "fakes/ScriptedFilePicker.h"
#include "instance/qt/HandOverAnswer.h"
#include "tasks/TaskRecord.h"

namespace vornix::test {
namespace {

// Five tasks with notes 任务0 to 任务4, due daily at 00:00 to 04:00. Even rows pass true as the first
// MakeTask flag and odd rows pass false. The DeleteStopped cases below remove only 任务1 and 任务3,
// which shows that rows 1 and 3 are the stopped ones.
std::vector<TimeTask> Five()
{
    std::vector<TimeTask> tasks;
    for (int i = 0; i < 5; ++i)
        tasks.push_back(MakeTask(i % 2 == 0, true, true, "每天 0" + std::to_string(i) + ":00:00", "",
                                 "任务" + std::to_string(i)));
    return tasks;
}

// The selection is cleared first, so exactly the given rows end up selected, each as a whole row.
// An empty vector leaves nothing selected, and the order of the rows does not matter.
void Select(MainWindow* w, const std::vector<int>& rows)
{
    w->List()->clearSelection();
    for (int r : rows)
        w->List()->selectionModel()->select(w->Model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Notes of every row as the list, the book's records and the states show them.
std::vector<std::string> NotesInStep(AppHarness& h)
{
    std::vector<std::string> notes;
    TaskBook& book = h.app->Book();
    TaskListModel* m = h.Window()->Model();
    // Three counts must agree: the model's rows, the book's tasks and the book's states. A removal
    // that updates only one of them fails here.
    EXPECT_EQ(m->rowCount(), book.Count());
    EXPECT_EQ(static_cast<int>(book.States().size()), book.Count());
    for (int r = 0; r < book.Count(); ++r) {
        // Column 8 of the model shows a task's notes. Each mismatch is reported with its row
        // number.
        const std::string shown = m->data(m->index(r, 8), Qt::DisplayRole).toString().toStdString();
        EXPECT_EQ(shown, book.Task(r).notes) << r;
        EXPECT_EQ(book.State(r).notes, book.Task(r).notes) << r;
        EXPECT_EQ(book.State(r).started, book.Task(r).started) << r;
        notes.push_back(book.Task(r).notes);
    }
    // The notes come back in row order, so callers can compare which tasks are left and in what
    // order.
    return notes;
}

struct RemoveCase {
    const char* name;
    // A pointer to a member of WindowActions, called on the window's own actions object. This lets
    // one test body run DeleteSelected, ClearTasks or DeleteStopped.
    void (WindowActions::*command)();
    std::vector<int> selected;
    std::vector<BoxAnswer> answers;
    std::vector<std::string> question;  // asked, verbatim (empty: nothing asked)
    std::vector<std::string> left;
    std::string hint;                   // status bar part 2 afterwards ("" = not checked)
    bool empty = false;                 // start from an empty list
};

void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

class RemoveCommands : public ::testing::TestWithParam<RemoveCase> {};

// The answers are queued to the box fake before the command runs, and the fake uses them in order.
// Every question asked must match its case word for word, with caption 信息：, Yes/No buttons and an
// exclamation icon. The list, records and states must then agree on what is left.
TEST_P(RemoveCommands, RowsRecordsAndStatesStayInStep)
{
    const RemoveCase& c = GetParam();
    AppHarness h;
    if (!c.empty)
        h.Seed(Five());
    ASSERT_TRUE(h.Start());
    Select(h.Window(), c.selected);
    for (BoxAnswer a : c.answers)
        h.boxes.Queue(a);

    (h.Window()->Actions()->*c.command)();

    const auto asked = h.boxes.Asked();
    ASSERT_EQ(asked.size(), c.question.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].text, c.question[i]);
        EXPECT_EQ(asked[i].caption, "信息：");
        EXPECT_EQ(asked[i].buttons, BoxButtons::YesNo);
        EXPECT_EQ(asked[i].icon, BoxIcon::Exclamation);
    }
    EXPECT_EQ(NotesInStep(h), c.left);
    if (!c.hint.empty()) {
        EXPECT_EQ(h.Window()->StatusText(2).toStdString(), c.hint);
    }

    // The same notes must come back after Restart, so the removal is kept beyond the running
    // window.
    ASSERT_TRUE(h.Restart());
    EXPECT_EQ(NotesInStep(h), c.left);
}

const char* const kDeleteQuestion = "真的要删除被选定的时间任务吗？此操作不可逆！";
const char* const kClearQuestion = "真的要清空全部的时间任务吗？此操作不可逆！";
const char* const kStoppedQuestion = "真的要删除已停止的时间任务吗？此操作不可逆！";
// The five seeded notes unchanged, which is what a refused command or an answer of No leaves.
const std::vector<std::string> kAll = {"任务0", "任务1", "任务2", "任务3", "任务4"};

// DeleteFirstAndLast selects rows 4 and 0 out of order. ClearYes clears everything even though
// only row 2 is selected. On an empty list, ClearTasks asks nothing, but DeleteStopped still asks.
// DeleteNothingSelected asks no question and shows a hint instead.
INSTANTIATE_TEST_SUITE_P(
    Commands, RemoveCommands,
    ::testing::Values(
        RemoveCase{"DeleteRowsOneAndThree", &WindowActions::DeleteSelected, {1, 3}, {BoxAnswer::Yes},
                   {kDeleteQuestion}, {"任务0", "任务2", "任务4"}, ""},
        RemoveCase{"DeleteFirstAndLast", &WindowActions::DeleteSelected, {4, 0}, {BoxAnswer::Yes},
                   {kDeleteQuestion}, {"任务1", "任务2", "任务3"}, ""},
        RemoveCase{"DeleteAnsweredNo", &WindowActions::DeleteSelected, {1, 3}, {BoxAnswer::No},
                   {kDeleteQuestion}, kAll, ""},
        RemoveCase{"DeleteNothingSelected", &WindowActions::DeleteSelected, {}, {}, {}, kAll,
                   "VornixTobo：请先选定一批时间任务，然后再执行删除！"},
        RemoveCase{"ClearYes", &WindowActions::ClearTasks, {2}, {BoxAnswer::Yes}, {kClearQuestion}, {}, ""},
        RemoveCase{"ClearNo", &WindowActions::ClearTasks, {}, {BoxAnswer::No}, {kClearQuestion}, kAll, ""},
        RemoveCase{"ClearEmptyAsksNothing", &WindowActions::ClearTasks, {}, {}, {}, {}, "", true},
        RemoveCase{"DeleteStoppedYes", &WindowActions::DeleteStopped, {}, {BoxAnswer::Yes},
                   {kStoppedQuestion}, {"任务0", "任务2", "任务4"}, ""},
        RemoveCase{"DeleteStoppedNo", &WindowActions::DeleteStopped, {}, {BoxAnswer::No},
                   {kStoppedQuestion}, kAll, ""},
        RemoveCase{"DeleteStoppedEmptyStillAsks", &WindowActions::DeleteStopped, {}, {BoxAnswer::Yes},
                   {kStoppedQuestion}, {}, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A task command from a terminal while the confirmation box is open moves
// or changes rows: the tasks that were confirmed are the ones acted on.
struct ShiftedCase {
    const char* name;
    void (WindowActions::*command)();
    std::vector<int> selected;
    std::vector<std::string> fromTerminal;  // handed over while the box is open
    std::vector<std::string> left;
};

void PrintTo(const ShiftedCase& c, std::ostream* os) { *os << c.name; }

class ConfirmedTasks : public ::testing::TestWithParam<ShiftedCase> {};

// WhileNextBoxIsOpen runs the hand-over at the moment the confirmation box is open, as a terminal
// command would arrive. The command is then answered Yes. Only notes beginning with 任务 (rfind at
// position 0 is a prefix test) are compared, before and after a restart.
TEST_P(ConfirmedTasks, AreTheTasksActedOn)
{
    const ShiftedCase& c = GetParam();
    AppHarness h;
    h.Seed(Five());
    ASSERT_TRUE(h.Start());
    Select(h.Window(), c.selected);
    h.boxes.Queue(BoxAnswer::Yes);
    h.boxes.WhileNextBoxIsOpen([&] {
        const CommandOutcome reply = AnswerHandOver(h.Window(), {"/", c.fromTerminal}, &h.app->Book());
        EXPECT_EQ(reply.exitCode, 0) << reply.err;
    });

    (h.Window()->Actions()->*c.command)();

    ASSERT_EQ(h.boxes.Asked().size(), 1u);
    std::vector<std::string> left;
    for (const std::string& notes : NotesInStep(h))
        if (notes.rfind("任务", 0) == 0)
            left.push_back(notes);
    EXPECT_EQ(left, c.left);
    ASSERT_TRUE(h.Restart());
    left.clear();
    for (const std::string& notes : NotesInStep(h))
        if (notes.rfind("任务", 0) == 0)
            left.push_back(notes);
    EXPECT_EQ(left, c.left);
}

// The hand-over numbers count from 1, as the expected lists show. --remove 1 takes away 任务0, yet
// the confirmed 任务3, now at row 2, is still the one deleted. --remove 4 takes 任务3 itself, and no
// other task is removed in its place. --stop 1 stops 任务0 after the question, so only 任务1 and 任务3
// go. --start 2 starts 任务1, so only 任务3 goes.
INSTANTIATE_TEST_SUITE_P(
    WhileTheBoxIsOpen, ConfirmedTasks,
    ::testing::Values(
        ShiftedCase{"DeleteAfterAnEarlierRowWentAway", &WindowActions::DeleteSelected, {3}, {"--remove", "1"},
                    {"任务1", "任务2", "任务4"}},
        ShiftedCase{"DeleteOfATaskAlreadyGoneRemovesNoOther", &WindowActions::DeleteSelected, {3},
                    {"--remove", "4"}, {"任务0", "任务1", "任务2", "任务4"}},
        ShiftedCase{"DeleteStoppedLeavesOneStoppedAfterTheQuestion", &WindowActions::DeleteStopped, {},
                    {"--stop", "1"}, {"任务0", "任务2", "任务4"}},
        ShiftedCase{"DeleteStoppedLeavesOneStartedAfterTheQuestion", &WindowActions::DeleteStopped, {},
                    {"--start", "2"}, {"任务0", "任务1", "任务2", "任务4"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A task added while the box asked is not among those the user agreed to remove.
TEST(ConfirmedTasks, ClearKeepsATaskAddedWhileAsking)
{
    // The hand-over adds a task popping up 新 while the clear question is open. After Yes, only
    // that task is left, and it is still there after a restart.
    AppHarness h;
    h.Seed(Five());
    ASSERT_TRUE(h.Start());
    h.boxes.Queue(BoxAnswer::Yes);
    h.boxes.WhileNextBoxIsOpen([&] {
        const CommandOutcome reply = AnswerHandOver(
            h.Window(), {"/", {"--add", "--every-day", "08:30", "--popup", "新"}}, &h.app->Book());
        EXPECT_EQ(reply.exitCode, 0) << reply.err;
    });
    h.Window()->Actions()->ClearTasks();
    ASSERT_EQ(h.app->Book().Count(), 1);
    EXPECT_EQ(h.app->Book().Task(0).popup, "新");
    ASSERT_TRUE(h.Restart());
    EXPECT_EQ(h.app->Book().Count(), 1);
}

// While an import is being written the removing commands are refused, and
// the status bar says why instead of the list silently staying as it is.
struct RefusedCase {
    const char* name;
    void (WindowActions::*command)();
    std::vector<int> selected;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RemoveDuringImport : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RemoveDuringImport, IsRefusedWithTheReason)
{
    AppHarness h;
    h.Seed(Five());
    ASSERT_TRUE(h.Start());
    TaskBook& book = h.app->Book();
    // An import of five more tasks is started and left unfinished, so removal commands meet a book
    // that is still being added to.
    const auto job = book.StartAdding(Five());
    ASSERT_TRUE(job);
    Select(h.Window(), GetParam().selected);
    h.boxes.Queue(BoxAnswer::Yes);

    (h.Window()->Actions()->*GetParam().command)();

    // The command must be refused with kReservedText in status part 2, and all five tasks must
    // still be listed.
    EXPECT_EQ(h.Window()->StatusText(2).toStdString(), kReservedText);
    EXPECT_EQ(NotesInStep(h), kAll);
    job->Write();
    // Each ContinueAdding call advances the written import, so the empty loop drives it to the
    // end. Afterwards the list holds the five seeded tasks followed by the five imported ones,
    // also after a restart.
    while (book.ContinueAdding(*job) == TaskBook::Adding::More) {
    }
    std::vector<std::string> both = kAll;
    both.insert(both.end(), kAll.begin(), kAll.end());
    EXPECT_EQ(NotesInStep(h), both);
    ASSERT_TRUE(h.Restart());
    EXPECT_EQ(NotesInStep(h), both);
}

INSTANTIATE_TEST_SUITE_P(Commands, RemoveDuringImport,
                         ::testing::Values(RefusedCase{"DeleteSelected", &WindowActions::DeleteSelected, {1, 3}},
                                           RefusedCase{"Clear", &WindowActions::ClearTasks, {}},
                                           RefusedCase{"DeleteStopped", &WindowActions::DeleteStopped, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

class PanelCommands : public ::testing::Test {
protected:
    // Every panel test starts from the five seeded tasks. The editor gets the scripted file picker
    // and the harness clock before any panel is opened.
    void SetUp() override
    {
        h.Seed(Five());
        ASSERT_TRUE(h.Start());
        h.Window()->Actions()->SetEditorServices(&files, &h.clock);
    }
    WindowActions* Actions() { return h.Window()->Actions(); }
    // Null until the panel is shown for the first time.
    TaskEditorDialog* Editor() { return Actions()->Editor(); }
    template <typename T>
    T* Find(const char* name)
    {
        // Finds an editor control by its object name. A missing control is reported with the name
        // it was looked up by.
        T* w = Editor()->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    AppHarness h;
    ScriptedFilePicker files;
};

// The book count traced through the test: 5 after the press that only opens the panel, 6 after the
// next press, and still 6 after closing and reopening. It goes to 7 on the following press and
// stays 7 when a minimised panel is only restored.
TEST_F(PanelCommands, AddWhileThePanelIsHiddenNeedsTwoPresses)
{
    QAction* panel = h.Window()->PanelAction();
    EXPECT_FALSE(panel->isChecked());
    EXPECT_EQ(Editor(), nullptr);

    Actions()->AddTask();  // first press only brings the panel up
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(Editor()->isVisible());
    EXPECT_TRUE(panel->isChecked());
    EXPECT_EQ(h.app->Book().Count(), 5);

    Actions()->AddTask();
    EXPECT_EQ(h.app->Book().Count(), 6);

    Editor()->close();  // hidden, not destroyed
    EXPECT_FALSE(panel->isChecked());
    Actions()->AddTask();
    EXPECT_TRUE(Editor()->isVisible());
    EXPECT_TRUE(panel->isChecked());
    EXPECT_EQ(h.app->Book().Count(), 6);
    Actions()->AddTask();
    EXPECT_EQ(h.app->Book().Count(), 7);
    // Called for its checks, which confirm the two added rows kept list, records and states in
    // step.
    NotesInStep(h);

    Editor()->showMinimized();
    Actions()->AddTask();  // a minimised panel is restored first
    EXPECT_FALSE(Editor()->isMinimized());
    EXPECT_EQ(h.app->Book().Count(), 7);
}

// Toggling the panel item hides and reshows one dialog, parented to the main window. The dialog
// keeps typed text across the hide, so it is not rebuilt.
TEST_F(PanelCommands, PanelItemShowsAndHidesTheSamePanel)
{
    QAction* panel = h.Window()->PanelAction();
    panel->trigger();
    TaskEditorDialog* first = Editor();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), h.Window());
    Find<QLineEdit>("编辑框备注信息")->setText("还在");
    panel->trigger();
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(panel->isChecked());
    panel->trigger();
    EXPECT_EQ(Editor(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(Find<QLineEdit>("编辑框备注信息")->text(), "还在");
}

// A screen reader presses or toggles a toolbar button through its accessible
// action; the panel button's toggle must show and hide the panel as a click does.
TEST_F(PanelCommands, PanelButtonWorksThroughItsAccessibleAction)
{
    // The toolPanel button is driven through its first accessible action. Each call is followed by
    // processEvents so the toggle reaches the panel before the checks. The accessible checked
    // state must follow the panel action.
    auto* button = h.Window()->findChild<QToolButton*>(QStringLiteral("toolPanel"));
    ASSERT_NE(button, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(a, nullptr);
    QAccessibleActionInterface* act = a->actionInterface();
    ASSERT_NE(act, nullptr);
    ASSERT_FALSE(act->actionNames().isEmpty());
    const QString action = act->actionNames().front();
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());

    act->doAction(action);
    QApplication::processEvents();
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(Editor()->isVisible());
    EXPECT_TRUE(h.Window()->PanelAction()->isChecked());
    EXPECT_TRUE(a->state().checked);

    act->doAction(action);
    QApplication::processEvents();
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_FALSE(h.Window()->PanelAction()->isChecked());
    EXPECT_FALSE(a->state().checked);
}

// Every control of the toolbar has a name to be read out.
TEST_F(PanelCommands, EveryToolbarControlHasAName)
{
    // Only buttons that have an accessible interface are checked. The name is trimmed, so a name
    // of only spaces counts as empty.
    for (QWidget* w : h.Window()->Toolbar()->findChildren<QWidget*>()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || !qobject_cast<QAbstractButton*>(w))
            continue;
        EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty()) << w->objectName().toStdString();
    }
}

// The menu tree without a mouse: the context-menu key or Shift+F10 on the
// task list opens it, as the right button does.
struct MenuKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
void PrintTo(const MenuKeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class MenuKeys : public ::testing::TestWithParam<MenuKeyCase> {};

TEST_P(MenuKeys, OpenTheMenuTree)
{
    AppHarness h;
    h.Seed(Five());
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    // The window is shown and made active, and the list is focused, so the key click goes to the
    // list. The menu then gets up to 2000 ms to appear and is closed afterwards.
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->List()->setFocus();
    QTest::keyClick(w->List(), GetParam().key, GetParam().modifiers);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->FileMenu()->isVisible(); }, 2000));
    w->FileMenu()->close();
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuKeys,
                         ::testing::Values(MenuKeyCase{"MenuKey", Qt::Key_Menu, Qt::NoModifier},
                                           MenuKeyCase{"ShiftF10", Qt::Key_F10, Qt::ShiftModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelCommands, ModifyNeedsExactlyOneRow)
{
    h.Window()->PanelAction()->trigger();
    // With this box off, changing the selection does not load the row into the editor. The other
    // rows' records are therefore not written into it.
    Find<QCheckBox>("选择框任务组件")->setChecked(false);  // keep the editor's own content
    Select(h.Window(), {0, 2, 4});
    const auto before = NotesInStep(h);
    Actions()->ModifyTask();
    // The hint gives the number of selected rows, here 3 and then 0. In both cases no record
    // changes.
    EXPECT_EQ(h.Window()->StatusText(2).toStdString(), "请先选定单个时间任务！您当前选定了 3 个");
    EXPECT_EQ(NotesInStep(h), before);

    Select(h.Window(), {});
    Actions()->ModifyTask();
    EXPECT_EQ(h.Window()->StatusText(2).toStdString(), "请先选定单个时间任务！您当前选定了 0 个");

    // One row: its record is rewritten and its counters start again.
    h.app->Book().State(2).elapsedSeconds = 42;
    Select(h.Window(), {2});
    Find<QRadioButton>("单选框定时器")->click();
    Find<QLineEdit>("编辑框计时")->setText("90");
    Find<QComboBox>("组合框单位")->setCurrentIndex(1);
    Actions()->ModifyTask();
    // 90 at unit index 1 becomes 5400 seconds, which is 90 × 60, also shown as 1.5 时. Column 2 of
    // the model shows the same text, and the task count stays 5.
    EXPECT_EQ(h.app->Book().Task(2).time, "倒计时 5400 (1.5 时)");
    EXPECT_EQ(h.app->Book().State(2).totalSeconds, 5400);
    EXPECT_EQ(h.app->Book().State(2).elapsedSeconds, 0);
    EXPECT_EQ(h.app->Book().Count(), 5);
    TaskListModel* m = h.Window()->Model();
    EXPECT_EQ(m->data(m->index(2, 2), Qt::DisplayRole).toString().toStdString(), "倒计时 5400 (1.5 时)");
}

TEST_F(PanelCommands, TimerTooLongIsRefusedWithAHint)
{
    h.Window()->PanelAction()->trigger();
    Find<QRadioButton>("单选框定时器")->click();
    Find<QLineEdit>("编辑框计时")->setText("70");
    // 70 at unit index 7 is over the timer's limit, so no task is added and kTimerTooLongHint is
    // shown.
    Find<QComboBox>("组合框单位")->setCurrentIndex(7);
    Actions()->AddTask();
    EXPECT_EQ(h.app->Book().Count(), 5);
    EXPECT_EQ(h.Window()->StatusText(2).toStdString(), kTimerTooLongHint);
}

TEST_F(PanelCommands, TextLongerThanItsFieldIsRefusedWithTheReason)
{
    h.Window()->PanelAction()->trigger();
    // U+4E2D takes 2 GBK bytes, so 257 of them make 514 bytes and the field's 512-byte limit
    // refuses the text. The status text must name 512. With 256 characters the text is exactly 512
    // bytes and is accepted, so the limit includes 512.
    Find<QLineEdit>("编辑框弹出提示")->setText(QString(257, QChar(0x4E2D)));  // 514 GBK bytes
    Actions()->AddTask();
    EXPECT_EQ(h.app->Book().Count(), 5);
    EXPECT_NE(h.Window()->StatusText(2).indexOf(QStringLiteral("512")), -1)
        << h.Window()->StatusText(2).toStdString();
    NotesInStep(h);

    Find<QLineEdit>("编辑框弹出提示")->setText(QString(256, QChar(0x4E2D)));  // exactly 512
    Actions()->AddTask();
    EXPECT_EQ(h.app->Book().Count(), 6);
}

// While 选择框任务组件 is on, selecting a row loads its notes into the editor. Off, the editor keeps its
// text. Switching it back on loads the selected row at once, but with nothing selected it leaves
// the typed x.
TEST_F(PanelCommands, PanelFollowsTheSelectionOnlyWhileAsked)
{
    h.Window()->PanelAction()->trigger();
    Select(h.Window(), {3});
    EXPECT_EQ(Find<QLineEdit>("编辑框备注信息")->text(), "任务3");
    EXPECT_TRUE(Find<QCheckBox>("选择框备注信息")->isChecked());

    Find<QCheckBox>("选择框任务组件")->click();  // off
    Select(h.Window(), {1});
    EXPECT_EQ(Find<QLineEdit>("编辑框备注信息")->text(), "任务3");
    Find<QCheckBox>("选择框任务组件")->click();  // on again: loads the selected row at once
    EXPECT_EQ(Find<QLineEdit>("编辑框备注信息")->text(), "任务1");

    Select(h.Window(), {});
    Find<QCheckBox>("选择框任务组件")->click();
    Find<QLineEdit>("编辑框备注信息")->setText("x");
    Find<QCheckBox>("选择框任务组件")->click();  // nothing selected: nothing changes
    EXPECT_EQ(Find<QLineEdit>("编辑框备注信息")->text(), "x");
}

TEST(AutostartCommand, OnOffAndTheMarkAfterARestart)
{
    // Each trigger flips the autostart mark, and after each Restart the item shows the last
    // setting. autostartWrites must hold exactly true then false, so the restarts themselves write
    // nothing.
    AppHarness h;
    ASSERT_TRUE(h.Start());
    QAction* item = h.Window()->AutostartAction();
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    ASSERT_TRUE(h.Restart());
    EXPECT_TRUE(h.Window()->AutostartAction()->isChecked());
    h.Window()->AutostartAction()->trigger();
    ASSERT_TRUE(h.Restart());
    EXPECT_FALSE(h.Window()->AutostartAction()->isChecked());
    EXPECT_EQ(h.autostartWrites, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace vornix::test
