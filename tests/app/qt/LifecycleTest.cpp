// Commands of the window, the tray icon's mouse, the about box, and the two
// ways the program ends.
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/AboutBox.h"
#include "app/MainWindow.h"
#include "app/TaskListModel.h"
#include "app/TaskListView.h"
#include "app/qt/AppHarness.h"
#include "editor/qt/TaskEditorDialog.h"
#include "find/FindSettings.h"
#include "platform/Version.h"

namespace vornix::test {
namespace {

// Wraps CommandNamed with a non-fatal expectation that names the missing command, so a lookup
// failure is reported with its name.
QAction* ActionNamed(MainWindow* w, const char* name)
{
    QAction* a = CommandNamed(w, name);
    EXPECT_NE(a, nullptr) << name;
    return a;
}

// One way of ending the program: useCloseBox picks closing the window over the exit command, and
// settingsWritten says whether the settings file should exist afterwards.
struct EndCase {
    const char* name;
    bool useCloseBox;
    bool settingsWritten;
};

class EndTest : public ::testing::TestWithParam<EndCase> {};

// Both ways must hide the window, report exactly one finish with code 0, remove the tray icon and
// stop the run timer. The find keyword and column are changed first so the written file can be
// checked against them.
TEST_P(EndTest, CloseBoxWritesSettingsExitDoesNotBothEndWithZero)
{
    const EndCase& c = GetParam();
    AppHarness h;
    ASSERT_TRUE(h.Start());
    h.app->Find().SetKeyword("会议");
    h.app->Find().SetColumn(3);
    if (c.useCloseBox)
        h.Window()->close();
    else
        ActionNamed(h.Window(), "actionExit")->trigger();

    EXPECT_FALSE(h.Window()->isVisible());
    EXPECT_EQ(h.finishedCodes, std::vector<int>{0});
    EXPECT_FALSE(h.tray.Installed());
    EXPECT_FALSE(h.Window()->RunTimer()->isActive());
    // The settings file exists afterwards only in the case that expects it, and then it holds the
    // keyword and column set during the run.
    EXPECT_EQ(std::filesystem::exists(SettingsFilePath()), c.settingsWritten);
    if (c.settingsWritten) {
        FindSettings read;
        LoadFindSettings(read, SettingsFilePath());
        EXPECT_EQ(read.keyword, "会议");
        EXPECT_EQ(read.column, 3);
    }
}

// The name generator makes the instances read as CloseBox and ExitCommand in test output.
INSTANTIATE_TEST_SUITE_P(Ways, EndTest,
                         ::testing::Values(EndCase{"CloseBox", true, true}, EndCase{"ExitCommand", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The database is let go when the program ends: its journal, kept while the
// program runs, does not stay behind in the data folder, and the change made
// last is in the file.
class EndJournalTest : public ::testing::TestWithParam<EndCase> {};

// Clearing the started flag of the seeded started task makes a write while running, which is why
// the journal file exists before the end.
TEST_P(EndJournalTest, NoJournalLeftAfterTheEnd)
{
    const EndCase& c = GetParam();
    AppHarness h;
    h.Seed({MakeTask(true, true, false, "每天 08:30:00", "开会")});
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.app->Book().SetStarted(0, false));
    // The journal sits beside the database under the database path with -journal appended.
    std::filesystem::path journal = TaskDatabasePath();
    journal += "-journal";
    ASSERT_TRUE(std::filesystem::exists(journal));  // held while running
    if (c.useCloseBox)
        h.Window()->close();
    else
        ActionNamed(h.Window(), "actionExit")->trigger();
    ASSERT_EQ(h.finishedCodes, std::vector<int>{0});

    EXPECT_FALSE(std::filesystem::exists(journal));
    // The database is reopened with the password derived from the settings file path, and the one
    // task must show the change made just before the end.
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, TaskDatabasePath(), TaskDatabasePassword(SettingsFilePath())))
        << db.LastErrorText();
    const auto tasks = db.ReadAllTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_FALSE(tasks[0].started);
}

INSTANTIATE_TEST_SUITE_P(Ways, EndJournalTest,
                         ::testing::Values(EndCase{"CloseBox", true, true}, EndCase{"ExitCommand", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A settings file saved before start is loaded at start. The toolbar action triggered here ends
// the program with 0 without writing settings, so the keyword changed to 新 during the run is lost
// and the file still reads 旧.
TEST(EndTest, ExitToolbarButtonLeavesAnOldSettingsFileAsItWas)
{
    AppHarness h;
    FindSettings old;
    old.keyword = "旧";
    ASSERT_TRUE(SaveFindSettings(old, SettingsFilePath()));
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.app->Find().Settings().keyword, "旧");
    h.app->Find().SetKeyword("新");
    h.Window()->Toolbar()->actions().at(17)->trigger();
    EXPECT_EQ(h.finishedCodes, std::vector<int>{0});
    FindSettings read;
    LoadFindSettings(read, SettingsFilePath());
    EXPECT_EQ(read.keyword, "旧");
}

// after holds the expected started flag of each of the three seeded rows once the action has run.
struct AllCase {
    const char* name;
    const char* action;
    std::vector<bool> after;
};

class SetAllTest : public ::testing::TestWithParam<AllCase> {};

// The rows start as started, stopped, started. Each row is checked in the book's state, the stored
// task and the check box role, then again after a restart to prove the change was saved. For
// InvertAll, true/false/true becomes false/true/false.
TEST_P(SetAllTest, ChangesEveryRowInListDatabaseAndState)
{
    const AllCase& c = GetParam();
    AppHarness h;
    h.Seed({MakeTask(true, true, true, "每天 08:30:00"), MakeTask(false, true, true, "每天 09:30:00"),
            MakeTask(true, true, true, "每天 10:30:00")});
    ASSERT_TRUE(h.Start());
    ActionNamed(h.Window(), c.action)->trigger();
    TaskBook& book = h.app->Book();
    TaskListModel* m = h.Window()->Model();
    for (int r = 0; r < 3; ++r) {
        const bool want = c.after[static_cast<std::size_t>(r)];
        EXPECT_EQ(book.State(r).started, want) << r;
        EXPECT_EQ(book.Task(r).started, want) << r;
        EXPECT_EQ(m->data(m->index(r, 0), Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked, want) << r;
    }
    ASSERT_TRUE(h.Restart());
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(h.app->Book().State(r).started, c.after[static_cast<std::size_t>(r)]) << r;
}

INSTANTIATE_TEST_SUITE_P(Modes, SetAllTest,
                         ::testing::Values(AllCase{"StartAll", "actionStartAll", {true, true, true}},
                                           AllCase{"StopAll", "toolStopAll", {false, false, false}},
                                           AllCase{"InvertAll", "actionInvertAll", {false, true, false}}),
                         [](const auto& info) { return std::string(info.param.name); });

// before lists the rows selected ahead of the action, and after lists the rows SelectedRows must
// return.
struct SelectRowsCase {
    const char* name;
    const char* action;
    std::vector<int> before;
    std::vector<int> after;
};

class SelectRowsTest : public ::testing::TestWithParam<SelectRowsCase> {};

// Row 1 is the one seeded stopped, and it must still be stopped afterwards, proving the selection
// commands do not touch the started flags.
TEST_P(SelectRowsTest, ChangesOnlyTheSelection)
{
    const SelectRowsCase& c = GetParam();
    AppHarness h;
    h.Seed({MakeTask(true, true, true, "每天 08:30:00"), MakeTask(false, true, true, "每天 09:30:00"),
            MakeTask(true, true, true, "每天 10:30:00")});
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    for (int r : c.before)
        w->List()->selectionModel()->select(w->Model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ActionNamed(w, c.action)->trigger();
    // Invert turns {0, 2} into {1}, and the toolSelect button inverts an empty selection into all
    // three rows.
    EXPECT_EQ(w->List()->SelectedRows(), c.after);
    EXPECT_EQ(h.app->Book().State(1).started, false);
}

INSTANTIATE_TEST_SUITE_P(Modes, SelectRowsTest,
                         ::testing::Values(SelectRowsCase{"All", "actionSelectAll", {1}, {0, 1, 2}},
                                           SelectRowsCase{"None", "actionDeselectAll", {0, 2}, {}},
                                           SelectRowsCase{"Invert", "actionInvertSelection", {0, 2}, {1}},
                                           SelectRowsCase{"InvertButton", "toolSelect", {}, {0, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

// forced says whether the forced mark is set first; kind is the CloseAction the power fake must
// receive.
struct PowerCase {
    const char* name;
    const char* action;
    bool forced;
    CloseAction kind;
};

class PowerCommandTest : public ::testing::TestWithParam<PowerCase> {};

// The power fake must get exactly one call with the expected kind, and no message box is asked
// first. MonitorOff always passes forced as false, even with the mark set.
TEST_P(PowerCommandTest, ActsAtOnceWithTheForcedMark)
{
    const PowerCase& c = GetParam();
    AppHarness h;
    ASSERT_TRUE(h.Start());
    if (c.forced)
        ActionNamed(h.Window(), "actionForced")->trigger();
    EXPECT_EQ(h.Window()->ForcedAction()->isChecked(), c.forced);
    ActionNamed(h.Window(), c.action)->trigger();
    const auto calls = h.power.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, c.kind);
    EXPECT_EQ(calls[0].forced, c.kind == CloseAction::MonitorOff ? false : c.forced);
    EXPECT_TRUE(h.boxes.Asked().empty());
}

INSTANTIATE_TEST_SUITE_P(Items, PowerCommandTest,
                         ::testing::Values(PowerCase{"Shutdown", "actionShutdown", false, CloseAction::PowerOff},
                                           PowerCase{"ShutdownForced", "actionShutdown", true, CloseAction::PowerOff},
                                           PowerCase{"ShutdownButton", "toolShutdown", true, CloseAction::PowerOff},
                                           PowerCase{"Restart", "actionRestart", false, CloseAction::Reboot},
                                           PowerCase{"LogOffForced", "actionLogOff", true, CloseAction::LogOff},
                                           PowerCase{"Suspend", "actionSuspend", false, CloseAction::Suspend},
                                           PowerCase{"Hibernate", "actionHibernate", true, CloseAction::Hibernate},
                                           PowerCase{"MonitorOff", "actionMonitorOff", true, CloseAction::MonitorOff}),
                         [](const auto& info) { return std::string(info.param.name); });

// The toolbar's 面板 and the menu's check item are one command: the button
// shows the panel and both carry the mark; a second click clears both.
TEST(Commands, PanelButtonAndMenuItemShareOneMark)
{
    AppHarness h;
    ASSERT_TRUE(h.Start());
    // The button is found by object name because the test clicks the widget itself, not only its
    // action.
    auto* button = h.Window()->findChild<QToolButton*>(QStringLiteral("toolPanel"));
    ASSERT_NE(button, nullptr);
    QAction* item = h.Window()->PanelAction();
    button->click();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(button->isChecked());
    // The panel is a TaskEditorDialog child of the window. The third toggle goes through the menu
    // item to show that either control reopens it.
    auto* panel = h.Window()->findChild<TaskEditorDialog*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    button->click();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(panel->isVisible());
    item->trigger();
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(panel->isVisible());
}

TEST(Commands, StopSoundStopsThePlayer)
{
    AppHarness h;
    ASSERT_TRUE(h.Start());
    ActionNamed(h.Window(), "actionStopSound")->trigger();
    // One command gives one call to the sound fake, named stop.
    const auto calls = h.sound.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "stop");
}

// After hiding to the tray, LeftDown toggles the window and Other changes nothing. RightUp pops up
// the file menu, and hiding that menu must not end the program.
TEST(Tray, LeftClickTogglesWindowRightClickPopsUpTheMenu)
{
    AppHarness h;
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    ActionNamed(w, "toolTray")->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(h.tray.Installed());
    h.tray.Mouse(TrayMouse::LeftDown);
    EXPECT_TRUE(w->isVisible());
    h.tray.Mouse(TrayMouse::LeftDown);
    EXPECT_FALSE(w->isVisible());
    h.tray.Mouse(TrayMouse::Other);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->FileMenu()->isVisible());
    h.tray.Mouse(TrayMouse::RightUp);
    EXPECT_TRUE(w->FileMenu()->isVisible());
    w->FileMenu()->hide();
    // Hiding is not ending.
    EXPECT_TRUE(h.finishedCodes.empty());
}

TEST(AboutBox, OpensWithoutOwnerAndClosesOnAClick)
{
    AppHarness h;
    ASSERT_TRUE(h.Start());
    ActionNamed(h.Window(), "toolAbout")->trigger();
    AboutBox* box = nullptr;
    // The box has no parent, so it is looked up among the top-level widgets, keeping a visible
    // one.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<AboutBox*>(top); b && b->isVisible())
            box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(h.Window()->isEnabled());
    const auto texts = box->findChildren<QLabel*>();
    QString all;
    for (QLabel* l : texts)
        all += l->text();
    EXPECT_TRUE(all.contains(QStringLiteral("Vornix时间")));
    EXPECT_TRUE(all.contains(QString::fromUtf8(kProductVersion)));
    QPointer<AboutBox> watch(box);
    // The click closes the box. Sending posted DeferredDelete events lets a pending deleteLater
    // run, and the QPointer becomes null if the box was deleted.
    QTest::mouseClick(box, Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull() || !watch->isVisible());
    // Closing it does not end the program.
    EXPECT_TRUE(h.finishedCodes.empty());
}


// SetStatusPart called off the window thread only queues the text. Until the events are processed
// the default note stays, and afterwards the later of the two texts is shown.
TEST(StatusBar, TextsFromWorkerThreadsArriveOnTheWindowThread)
{
    AppHarness h;
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    std::thread worker([w] {
        w->SetStatusPart(2, "时间已到，Vornix将于 14 秒后执行【关机】动作");
        w->SetStatusPart(2, "已终止【关机】动作！");
    });
    worker.join();
    // Nothing is written from the worker itself.
    EXPECT_EQ(w->StatusText(2), QStringLiteral("备注信息:添加新时间任务请到参数面板"));
    QApplication::processEvents();
    EXPECT_EQ(w->StatusText(2), QStringLiteral("已终止【关机】动作！"));
}


// The note contains markup and an image tag; the label must show it character for character and
// use PlainText, so nothing is rendered or fetched.
TEST(StatusBar, TaskNotesAreShownLiterally)
{
    AppHarness h;
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    const std::string note = "备注信息:<b>x</b><img src=\"http://127.0.0.1:9/x.png\">";
    w->SetStatusPart(2, note);
    // The third status part is the label whose object name is statusText2.
    auto* label = w->StatusBar()->findChild<QLabel*>(QStringLiteral("statusText2"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromStdString(note));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace vornix::test
