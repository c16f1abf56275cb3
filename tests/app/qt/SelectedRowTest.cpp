// After any change of the list, the status bar and the editor panel show the
// task of the first selected row, and 修改 writes that task and no other.
#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/TaskListModel.h"
#include "app/TaskListView.h"
#include "app/qt/AppHarness.h"
#include "editor/qt/TaskEditorDialog.h"
#include "fakes/ScriptedFilePicker.h"

namespace vornix::test {
namespace {

// Status part 0 shows this text when no row is selected after the command.
const char* const kNoSelection = "未选中时间任务";

// Five started tasks told apart by time and notes; the listed rows stopped.
std::vector<TimeTask> FiveTasks(const std::vector<int>& stopped)
{
    // Row i has the time "每天 0i:00:00" and the notes "任务i", so every row's notes are unique; for
    // stopped {1, 3} rows 1 and 3 are built stopped.
    std::vector<TimeTask> tasks;
    for (int i = 0; i < 5; ++i) {
        const bool on = std::find(stopped.begin(), stopped.end(), i) == stopped.end();
        tasks.push_back(MakeTask(on, true, true, "每天 0" + std::to_string(i) + ":00:00", "",
                                 "任务" + std::to_string(i)));
    }
    return tasks;
}

// One list command and the selection around it; selectedAfter is the notes of the task that must
// still be selected once the command has run.
struct ChangeCase {
    const char* name;
    std::vector<int> stopped;
    std::vector<int> selected;  // selected in this order, the first becomes current
    // A pointer to a WindowActions member, called on the window's actions once the selection is
    // set up.
    void (WindowActions::*command)();
    const char* selectedAfter;  // notes of the first selected task afterwards, "" for none
};

// Lets gtest name a failing parameter by its case name.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class SelectedRowAfterChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(SelectedRowAfterChange, StatusEditorAndModifyFollowTheSelectedTask)
{
    const ChangeCase& c = GetParam();
    AppHarness h;
    h.Seed(FiveTasks(c.stopped));
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    // Checks the list model's signals and indexes while the command changes the rows; in Fatal
    // mode any inconsistency aborts the test.
    QAbstractItemModelTester tester(w->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ScriptedFilePicker files;
    // The fake file picker and clock are handed over before the panel action opens the editor.
    w->Actions()->SetEditorServices(&files, &h.clock);
    w->PanelAction()->trigger();
    TaskEditorDialog* editor = w->Actions()->Editor();
    ASSERT_NE(editor, nullptr);
    // The notes box is found by its object name; its text is what ModifyTask writes as the notes.
    auto* notesBox = editor->findChild<QLineEdit*>(QStringLiteral("编辑框备注信息"));
    ASSERT_NE(notesBox, nullptr);

    QItemSelectionModel* selection = w->List()->selectionModel();
    // The first index clears any earlier selection, later ones add to it, and Rows selects whole
    // rows; column 2 is the target-time column.
    for (std::size_t i = 0; i < c.selected.size(); ++i)
        selection->setCurrentIndex(w->Model()->index(c.selected[i], 2),
                                   (i == 0 ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
                                       QItemSelectionModel::Rows);
    // Stale text in part 1, so the test can see it cleared when nothing stays selected.
    w->SetStatusPart(1, "旧的进行时间");
    // Answers a confirmation box if the command shows one; a command that asks nothing leaves it
    // unused.
    h.boxes.Queue(BoxAnswer::Yes);

    (w->Actions()->*c.command)();

    TaskBook& book = h.app->Book();
    const int row = w->List()->CurrentSelectedRow();
    const std::string want = c.selectedAfter;
    if (want.empty()) {
        EXPECT_EQ(row, -1);
        EXPECT_EQ(w->StatusText(0).toStdString(), kNoSelection);
        EXPECT_EQ(w->StatusText(1), QString());
        EXPECT_EQ(w->StatusText(2), QString());
    } else {
        ASSERT_GE(row, 0);
        // For FirstSelectedRowStopped, rows 1 and 3 are selected and row 1 is stopped; once it is
        // deleted, 任务3 sits at row 2 and must be the selected task.
        EXPECT_EQ(book.Task(row).notes, want) << "the same task stays selected";
        EXPECT_EQ(w->StatusText(0).toStdString(), book.Task(row).time);
        EXPECT_EQ(w->StatusText(2).toStdString(), want);
        EXPECT_EQ(notesBox->text().toStdString(), want);
    }

    // 修改 writes the editor's content over the selected task only: that
    // task gets the new notes and keeps everything else.
    std::vector<TimeTask> expected;
    // Expected is the book as it stands with only the selected task's notes changed; with nothing
    // selected it equals the book, so ModifyTask must change nothing.
    for (int r = 0; r < book.Count(); ++r) {
        expected.push_back(book.Task(r));
        if (!want.empty() && expected.back().notes == want)
            expected.back().notes = "改过";
    }
    notesBox->setText(QStringLiteral("改过"));
    w->Actions()->ModifyTask();
    std::vector<TimeTask> after;
    for (int r = 0; r < book.Count(); ++r)
        after.push_back(book.Task(r));
    EXPECT_EQ(after, expected);
    if (!want.empty()) {
        EXPECT_EQ(w->StatusText(0).toStdString(), book.Task(row).time);
        EXPECT_EQ(w->StatusText(2).toStdString(), "改过");
    }
}

// For DeleteStopped the stopped rows sit above, below or inside the selection; deleting or
// clearing the selected row must leave no selection.
INSTANTIATE_TEST_SUITE_P(
    Commands, SelectedRowAfterChange,
    ::testing::Values(
        ChangeCase{"StoppedRowAboveTheSelection", {1}, {3}, &WindowActions::DeleteStopped, "任务3"},
        ChangeCase{"StoppedRowsAboveAndBelow", {0, 4}, {2}, &WindowActions::DeleteStopped, "任务2"},
        ChangeCase{"TwoStoppedRowsAbove", {0, 1}, {4}, &WindowActions::DeleteStopped, "任务4"},
        ChangeCase{"FirstSelectedRowStopped", {1}, {1, 3}, &WindowActions::DeleteStopped, "任务3"},
        ChangeCase{"SelectedRowStopped", {1, 3}, {3}, &WindowActions::DeleteStopped, ""},
        ChangeCase{"NothingStopped", {}, {3}, &WindowActions::DeleteStopped, "任务3"},
        ChangeCase{"DeleteTheSelectedRow", {}, {2}, &WindowActions::DeleteSelected, ""},
        ChangeCase{"ClearAll", {}, {3}, &WindowActions::ClearTasks, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix::test
