/*
 * Qt tests for FindDialog, ItemViewTarget and FindDialogHost. Controls finds the form's widgets by
 * object name, and TableRows is a fixed three-column SearchRows. The tests check that opening the
 * dialog shows a FindService's settings without changing them and that each control edit writes
 * straight back. They also check that the find button reports a hit and adds it to the view's
 * selection, and that the host keeps one modeless dialog and forgets it once it is deleted.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/ScriptedMessageBoxes.h"
#include "find/qt/FindDialog.h"
#include "find/qt/FindDialogHost.h"

namespace vornix {
namespace {

// The boxes searches answer outlive every test.
test::ScriptedMessageBoxes& Boxes()
{
    // Allocated with new and never deleted, so no destructor runs for it at program exit.
    static auto* boxes = new test::ScriptedMessageBoxes();
    return *boxes;
}

// The dialog's controls, by their names on the form.
struct Controls {
    explicit Controls(QWidget& dialog)
        : 组合框查找列(Find<QComboBox>(dialog, "组合框查找列")),
          选择框查找全部列(Find<QCheckBox>(dialog, "选择框查找全部列")),
          选择框忽略大小写(Find<QCheckBox>(dialog, "选择框忽略大小写")),
          选择框全字匹配(Find<QCheckBox>(dialog, "选择框全字匹配")),
          编辑框查找(Find<QLineEdit>(dialog, "编辑框查找")),
          单选框常规(Find<QRadioButton>(dialog, "单选框常规")),
          单选框通配符(Find<QRadioButton>(dialog, "单选框通配符")),
          单选框正则表达式(Find<QRadioButton>(dialog, "单选框正则表达式")),
          按钮查找(Find<QPushButton>(dialog, "按钮查找"))
    {
    }
    template <typename T>
    static T* Find(QWidget& dialog, const char* name)
    {
        // findChild searches every descendant by objectName. A missing control fails the test but
        // still returns null.
        T* widget = dialog.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox* 组合框查找列;
    QCheckBox* 选择框查找全部列;
    QCheckBox* 选择框忽略大小写;
    QCheckBox* 选择框全字匹配;
    QLineEdit* 编辑框查找;
    QRadioButton* 单选框常规;
    QRadioButton* 单选框通配符;
    QRadioButton* 单选框正则表达式;
    QPushButton* 按钮查找;
};

// CRLF-separated column names; the dialog shows them as three combo items.
const QString kThreeColumns = QStringLiteral("甲\r\n乙\r\n丙");

class TableRows final : public SearchRows {
public:
    explicit TableRows(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {}
    int RowCount() const override { return static_cast<int>(rows_.size()); }
    int ColumnCount() const override { return 3; }
    std::string CellText(int row, int column) const override
    {
        if (row < 0 || row >= RowCount() || column < 0 || column >= 3)
            return {};
        return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }

private:
    std::vector<std::vector<std::string>> rows_;
};

// comboIndex is the expected combo selection, -1 when the settings ask for all columns.
struct CreateCase {
    const char* name;
    FindSettings settings;
    const char* tickedEngine;
    int comboIndex;
    bool allColumns;
};

void PrintTo(const CreateCase& c, std::ostream* os)
{
    *os << c.name;
}

class FindDialogCreateTest : public ::testing::TestWithParam<CreateCase> {};

TEST_P(FindDialogCreateTest, ShowsTheOptions)
{
    const CreateCase& c = GetParam();
    FindService search(Boxes());
    search.SetSettings(c.settings);
    FindDialog dialog(search, kThreeColumns);
    Controls ui(dialog);

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("查找表项"));
    ASSERT_EQ(ui.组合框查找列->count(), 3);
    EXPECT_EQ(ui.组合框查找列->itemText(1), QStringLiteral("乙"));
    for (QRadioButton* radio : {ui.单选框常规, ui.单选框通配符, ui.单选框正则表达式})
        EXPECT_EQ(radio->isChecked(), radio->objectName() == QString::fromUtf8(c.tickedEngine));
    EXPECT_EQ(ui.组合框查找列->currentIndex(), c.comboIndex);
    EXPECT_EQ(ui.选择框查找全部列->isChecked(), c.allColumns);
    EXPECT_EQ(ui.选择框全字匹配->isChecked(), c.settings.wholeWord);
    EXPECT_EQ(ui.选择框忽略大小写->isChecked(), c.settings.ignoreCase);
    EXPECT_EQ(ui.编辑框查找->text().toStdString(), c.settings.keyword);
    // Showing the options changes none of them, nor the position.
    EXPECT_EQ(search.Settings(), c.settings);
}

FindSettings Make(int engine, std::string keyword, bool ignoreCase, bool wholeWord, int column)
{
    FindSettings s;
    s.engine = engine;
    s.keyword = std::move(keyword);
    s.ignoreCase = ignoreCase;
    s.wholeWord = wholeWord;
    s.column = column;
    // A nonzero position shows that building the dialog does not reset it.
    s.position = 3;
    return s;
}

// Engine 7 ticks the plain radio, yet the final check shows the stored engine stays 7.
INSTANTIATE_TEST_SUITE_P(Table, FindDialogCreateTest,
    ::testing::Values(
        CreateCase{"Plain", Make(0, "", false, false, 0), "单选框常规", 0, false},
        CreateCase{"Wildcard", Make(1, "a*b", true, false, 2), "单选框通配符", 2, false},
        CreateCase{"Regex", Make(2, "任务\\d", false, true, -1), "单选框正则表达式", -1, true},
        CreateCase{"UnknownEngineIsPlain", Make(7, "x", true, true, 1), "单选框常规", 1, false}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

class FindDialogFixture : public ::testing::Test {
protected:
    FindService search{Boxes()};
    // Declaration order matters: the dialog needs the service, and Controls needs the built
    // dialog.
    FindDialog dialog{search, kThreeColumns};
    Controls ui{dialog};
};

TEST_F(FindDialogFixture, ControlsEditTheOptions)
{
    dialog.show();
    ui.单选框通配符->click();
    EXPECT_EQ(search.Settings().engine, kFindWildcard);
    ui.单选框正则表达式->click();
    EXPECT_EQ(search.Settings().engine, kFindRegex);
    ui.单选框常规->click();
    EXPECT_EQ(search.Settings().engine, kFindPlain);

    ui.组合框查找列->setCurrentIndex(2);
    EXPECT_EQ(search.Settings().column, 2);
    // Ticking all columns writes -1. Combo changes while it is ticked keep -1, and unticking
    // writes the combo's current index (1).
    ui.选择框查找全部列->click();
    EXPECT_EQ(search.Settings().column, -1);
    // Another column while all columns are ticked still searches all.
    ui.组合框查找列->setCurrentIndex(1);
    EXPECT_EQ(search.Settings().column, -1);
    ui.选择框查找全部列->click();
    EXPECT_EQ(search.Settings().column, 1);

    ui.选择框全字匹配->click();
    EXPECT_TRUE(search.Settings().wholeWord);
    ui.选择框忽略大小写->click();
    EXPECT_TRUE(search.Settings().ignoreCase);
    ui.选择框忽略大小写->click();
    EXPECT_FALSE(search.Settings().ignoreCase);
}

TEST_F(FindDialogFixture, UnselectedColumnIsMinusOne)
{
    // No combo selection also means all columns.
    ui.组合框查找列->setCurrentIndex(-1);
    EXPECT_EQ(search.Settings().column, -1);
}

TEST_F(FindDialogFixture, TypingSetsKeywordAndRestartsAtTop)
{
    dialog.show();
    FindSettings kept = search.Settings();
    kept.position = 4;
    search.SetSettings(kept);
    // Typing sets the keyword and resets the kept position from 4 to 0.
    QTest::keyClicks(ui.编辑框查找, QStringLiteral("ab"));
    EXPECT_EQ(search.Settings().keyword, "ab");
    EXPECT_EQ(search.Settings().position, 0);
    ui.编辑框查找->setText(QStringLiteral("任务"));
    EXPECT_EQ(search.Settings().keyword, "任务");
}

TEST_F(FindDialogFixture, FindButtonSelectsAndReportsOnAnotherThread)
{
    QStandardItemModel model(4, 3);
    QTableView view;
    view.setModel(&model);
    // With multi-selection and row 3 preselected, the test shows that a reveal adds the hit row
    // rather than replacing the selection.
    view.setSelectionMode(QAbstractItemView::MultiSelection);
    view.selectionModel()->select(model.index(3, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto rows = std::make_shared<TableRows>(std::vector<std::vector<std::string>>{
        {"固定点", "a", "b"}, {"定时器", "x", "needle"}, {"固定点", "c", "d"}, {"定时器", "e", "f"}});
    search.SetList(rows, std::make_shared<ItemViewTarget>(&view));
    ui.选择框查找全部列->click();
    ui.编辑框查找->setText(QStringLiteral("needle"));

    const std::size_t before = Boxes().Asked().size();
    QTest::mouseClick(ui.按钮查找, Qt::LeftButton);
    ASSERT_TRUE(Boxes().WaitForCount(before + 1));
    EXPECT_EQ(Boxes().Asked()[before].text, FoundText("needle", 2, "定时器"));
    // QTRY_VERIFY keeps processing events until the selection arrives or it times out.
    QTRY_VERIFY(view.selectionModel()->isRowSelected(1, {}));
    // The row selected before keeps its selection.
    EXPECT_TRUE(view.selectionModel()->isRowSelected(3, {}));
    EXPECT_FALSE(view.selectionModel()->isRowSelected(0, {}));
    // The service drops its list before the view and model leave scope.
    search.DetachList();
}

TEST(ItemViewTargetTest, ViewGoneOrRowGoneIsIgnored)
{
    QStandardItemModel model(2, 1);
    auto view = std::make_unique<QTableView>();
    view->setModel(&model);
    ItemViewTarget target(view.get());
    // Row 7 is outside the two-row model, so nothing may become selected. processEvents runs any
    // queued work before the check.
    target.RevealRow(7);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->selectionModel()->hasSelection());
    target.RevealRow(1);
    // A reveal is issued and the view destroyed before events run; the test only needs
    // processEvents to return.
    view.reset();
    QCoreApplication::processEvents();
}

TEST(FindDialogHostTest, OpensOnceBesideOwnerWithTaskColumns)
{
    FindService search(Boxes());
    FindDialogHost host(search);
    QWidget owner;
    QStandardItemModel model(0, 9);
    QTableView list(&owner);
    list.setModel(&model);
    auto rows = std::make_shared<TableRows>(std::vector<std::vector<std::string>>{});

    // The dialog opens visible, modeless, parented to the owner, with the nine task column names
    // in its combo.
    host.Open(&list, rows, TaskColumnNames(), &owner, false);
    FindDialog* dialog = host.Current();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->parentWidget(), &owner);
    QComboBox* combo = Controls(*dialog).组合框查找列;
    ASSERT_EQ(combo->count(), 9);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("任务类型"));
    EXPECT_EQ(combo->itemText(8), QStringLiteral("备注信息"));

    // A second Open while one is showing reuses the same dialog.
    host.Open(&list, rows, TaskColumnNames(), &owner, false);
    EXPECT_EQ(host.Current(), dialog);

    dialog->close();
    // Once deferred deletes run, the closed dialog is gone and Current returns null; a later Open
    // builds a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.Current(), nullptr);
    host.Open(&list, rows, TaskColumnNames(), &owner, false);
    ASSERT_NE(host.Current(), nullptr);
    host.Close();
    EXPECT_EQ(host.Current(), nullptr);
}

}  // namespace
}  // namespace vornix
