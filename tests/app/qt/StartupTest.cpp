// Start-up: the form, the filled list, the tray icon, the timers and the
// "最小化" start.
#include <QHeaderView>
#include <QLayout>
#include <QMenuBar>

#include <algorithm>
#include <fstream>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/TaskListModel.h"
#include "app/TaskListView.h"
#include "app/qt/AppHarness.h"
#include "platform/TextCodec.h"
#include "platform/Version.h"
#include "tasks/TaskRecord.h"

namespace vornix::test {
namespace {

// Turns the UTF-8 literals used for the Chinese expected texts into QStrings.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

struct StartupCase {
    const char* name;
    std::vector<TimeTask> tasks;
    // Expected row texts, row by row, columns 0..8, and check states.
    std::vector<std::vector<std::string>> rows;
    // Check state of each row's column 0 in the list, one entry per expected row.
    std::vector<bool> checked;
};

class StartupTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupTest, ShowsHeadersRowsChecksAndInitialTexts)
{
    const StartupCase& c = GetParam();
    AppHarness h;
    // The Empty case seeds nothing, so start-up finds no tasks.
    if (!c.tasks.empty())
        h.Seed(c.tasks);
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    TaskListModel* model = w->Model();

    ASSERT_EQ(model->columnCount(), 9);
    const char* titles[9] = {"任务类型", "循环启动", "目标时间", "弹出提示", "播放音频",
                             "打开文件", "访问网址", "关闭系统", "备注信息"};
    for (int col = 0; col < 9; ++col)
        EXPECT_EQ(model->headerData(col, Qt::Horizontal).toString(), Q(titles[col]));

    ASSERT_EQ(model->rowCount(), static_cast<int>(c.rows.size()));
    // The book keeps exactly one state per listed row.
    ASSERT_EQ(h.app->Book().States().size(), c.rows.size());
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int col = 0; col < 9; ++col)
            EXPECT_EQ(model->data(model->index(r, col)).toString().toStdString(),
                      c.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)])
                << "row " << r << " column " << col;
        // The check mark follows the first MakeTask flag: true, false, true gives checked,
        // unchecked, checked.
        EXPECT_EQ(model->data(model->index(r, 0), Qt::CheckStateRole).value<Qt::CheckState>(),
                  c.checked[static_cast<std::size_t>(r)] ? Qt::Checked : Qt::Unchecked);
        EXPECT_FALSE(model->data(model->index(r, 0), Qt::DecorationRole).value<QIcon>().isNull());
        // Only column 0 carries a check box; the 循环启动 column shows text only.
        EXPECT_FALSE(model->flags(model->index(r, 1)) & Qt::ItemIsUserCheckable);
    }
    // With no rows, every column keeps the width of 100.
    if (c.rows.empty()) {
        for (int col = 0; col < 9; ++col)
            EXPECT_EQ(w->List()->header()->sectionSize(col), 100) << col;
    }

    EXPECT_EQ(w->StatusText(0), Q("目标时间:欲显示需选定时间任务"));
    EXPECT_EQ(w->StatusText(1), Q("进行时间:欲显示需选定时间任务"));
    EXPECT_EQ(w->StatusText(2), Q("备注信息:添加新时间任务请到参数面板"));
    EXPECT_TRUE(w->isVisible());
    // The title is taken from the fake clock, 2024-01-01 08:00, which is a Monday.
    EXPECT_EQ(w->windowTitle(), Q("Vornix时间 - 2024年1月1日8时 星期一"));
    EXPECT_TRUE(h.tray.Installed());
    // The tip's third line names the next started fixed-point task.
    EXPECT_EQ(h.tray.tip, c.tasks.empty() ? TrayTipText()
                                          : TrayTipText() + "\r\n下一个：2024年1月1日 08:30:00 起床");
    EXPECT_TRUE(h.tray.balloons.empty());
    EXPECT_EQ(w->pos(), QPoint(50, 50));
    // As designed, wider only where the font needs it for the status bar texts.
    EXPECT_EQ(w->height(), 422);
    // (TextFitTest checks that the grown window shows every text whole.)
    EXPECT_GE(w->width(), 672);
}

INSTANTIATE_TEST_SUITE_P(
    Databases, StartupTest,
    ::testing::Values(
        StartupCase{"Empty", {}, {}, {}},
        StartupCase{"Filled",
                    {MakeTask(true, true, true, "每天 08:30:00", "起床", "早"),
                     MakeTask(false, false, false, "倒计时 5400 (1.5 时)"),
                     [] {
                         // Every action field is filled so that columns 4 to 7 each show text.
                         TimeTask t = MakeTask(true, true, false, "2010年7月6日 12:00:00", "开会", "带本子");
                         t.audio = "/tmp/a.wav";
                         t.open = "a.txt|b.txt";
                         t.visit = "http://example.com";
                         t.close = "关机(停止Windows的工作)(强制执行)";
                         return t;
                     }()},
                    {{"固定点", "是", "每天 08:30:00", "起床", "", "", "", "", "早"},
                     {"定时器", "否", "倒计时 5400 (1.5 时)", "", "", "", "", "", ""},
                     {"固定点", "否", "2010年7月6日 12:00:00", "开会", "/tmp/a.wav", "a.txt|b.txt",
                      "http://example.com", "关机(停止Windows的工作)(强制执行)", "带本子"}},
                    {true, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupForm, TimersRunFromCreation)
{
    AppHarness h;
    // Timers are checked right after Start, before any tick, to show they run from the window's
    // creation.
    ASSERT_TRUE(h.Start({QStringLiteral("Vornix时间")}, false));
    MainWindow* w = h.Window();
    struct Expect {
        const char* name;
        int interval;
        bool active;
    };
    // Found by object name: 时钟运行 ticks every second and 时钟1 every 5 s, both running; 时钟2 has
    // interval 0 and is stopped.
    for (const Expect& e : {Expect{"时钟运行", 1000, true}, Expect{"时钟1", 5000, true}, Expect{"时钟2", 0, false}}) {
        // The scheduler's timer belongs to its loop, the others to the window.
        auto* timer = w->findChild<QTimer*>(Q(e.name));
        // The scheduler's timer is looked for under the loop when the window has no timer of that
        // name.
        if (!timer)
            timer = h.app->Loop()->findChild<QTimer*>(Q(e.name));
        ASSERT_NE(timer, nullptr) << e.name;
        EXPECT_EQ(timer->interval(), e.interval) << e.name;
        EXPECT_EQ(timer->isActive(), e.active) << e.name;
    }

}

struct ToolCase {
    int index;
    const char* text;      // nullptr: separator
    const char* tip;
    const char* dropDown;  // title of the menu behind the arrow, or nullptr
    const char* button;    // the button's object name
    const char* menuItem;  // the menu entry whose action the button carries
};

class ToolbarTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolbarTest, ButtonHasTextTipPictureAndArrow)
{
    const ToolCase& c = GetParam();
    AppHarness h;
    ASSERT_TRUE(h.Start());
    QToolBar* bar = h.Window()->Toolbar();
    EXPECT_EQ(bar->objectName(), Q("工具条"));
    const QList<QAction*> actions = bar->actions();
    // 18 entries, three of them separators (indexes 1, 6 and 11).
    ASSERT_EQ(actions.size(), 18);
    QAction* a = actions[c.index];
    // For a separator entry only its kind is checked.
    if (!c.text) {
        EXPECT_TRUE(a->isSeparator());
        return;
    }
    EXPECT_FALSE(a->isSeparator());
    EXPECT_EQ(a->toolTip(), Q(c.tip));
    EXPECT_FALSE(a->icon().isNull());
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), Q(c.text));
    EXPECT_EQ(button->objectName(), Q(c.button));
    // The menu entry and the button are one command; the menu shows no picture.
    EXPECT_EQ(a, h.Window()->findChild<QAction*>(Q(c.menuItem))) << c.menuItem;
    EXPECT_EQ(a->objectName(), Q(c.menuItem));
    EXPECT_FALSE(a->isIconVisibleInMenu());
    // Only 选定 (index 10) and 关机 (index 15) have a drop-down arrow, showing the menu with the given
    // title; every other button has no menu.
    if (c.dropDown) {
        EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
        ASSERT_NE(button->menu(), nullptr);
        EXPECT_EQ(button->menu()->title(), Q(c.dropDown));
    } else {
        EXPECT_EQ(button->menu(), nullptr);
    }
}

// Each case is named by its toolbar index, Index0 to Index17.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ToolbarTest,
    ::testing::Values(
        ToolCase{0, "面板", "显示参数设置控制面板...", nullptr, "toolPanel", "actionTogglePanel"},
        ToolCase{1, nullptr, nullptr, nullptr, nullptr, nullptr},
        ToolCase{2, "添加", "将当前任务设置添加到任务列表中", nullptr, "toolAdd", "actionAddTask"},
        ToolCase{3, "删除", "删除任务列表中当前选定的项目", nullptr, "toolDelete", "actionDeleteTasks"},
        ToolCase{4, "修改", "根据当前任务设置修改任务列表中当前选定的项目", nullptr, "toolModify", "actionModifyTask"},
        ToolCase{5, "清空", "全部删除任务列表", nullptr, "toolClear", "actionClearTasks"},
        ToolCase{6, nullptr, nullptr, nullptr, nullptr, nullptr},
        ToolCase{7, "启动", "全部启动任务列表", nullptr, "toolStartAll", "actionStartAll"},
        ToolCase{8, "停止", "全部停止任务列表", nullptr, "toolStopAll", "actionStopAll"},
        ToolCase{9, "反启", "全部反向启动任务列表", nullptr, "toolInvertAll", "actionInvertAll"},
        ToolCase{10, "选定", "选定或取消选定任务列表(用于删除)", "&D.选定列表", "toolSelect", "actionInvertSelection"},
        ToolCase{11, nullptr, nullptr, nullptr, nullptr, nullptr},
        ToolCase{12, "更新", "检查本软件在网络上的最新版本", nullptr, "toolUpdate", "actionCheckUpdate"},
        ToolCase{13, "关于", "显示一些关于作者的信息", nullptr, "toolAbout", "actionAbout"},
        ToolCase{14, "托盘", "将程序最小化到托盘区显示", nullptr, "toolTray", "actionHideToTray"},
        ToolCase{15, "关机", "快速关闭系统", "&K.快速关闭系统", "toolShutdown", "actionShutdown"},
        ToolCase{16, "查找", "启动查找对话框进行项目定位", nullptr, "toolFind", "actionFind"},
        ToolCase{17, "退出", "退出程序，这将终止任务的自动执行", nullptr, "toolExit", "actionExit"}),
    [](const auto& info) { return "Index" + std::to_string(info.param.index); });

// The menu tree flattened: "-" a separator, "[x]" a check item, nesting by indent.
void Flatten(const QMenu* menu, const QString& indent, QStringList& out)
{
    // Walks the menu in order; a submenu adds its own title and then its entries, two spaces
    // deeper, so "&1.全部选定" comes out as "  &1.全部选定" under "&D.选定列表".
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out << indent + "-";
        } else if (a->menu()) {
            out << indent + a->text();
            Flatten(a->menu(), indent + "  ", out);
        } else {
            out << indent + a->text() + (a->isCheckable() ? " [x]" : "");
        }
    }
}

TEST(StartupForm, MenuTreeIsOneHiddenPopupWithEveryItem)
{
    AppHarness h;
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    // The menu bar is hidden; the whole command tree lives in one popup.
    EXPECT_FALSE(w->menuBar()->isVisible());
    EXPECT_EQ(w->FileMenu()->title(), Q("文件"));
    QStringList tree;
    Flatten(w->FileMenu(), "", tree);
    const QStringList expected = {
        Q("&M.显示面板 [x]"), "-", Q("&T.添加任务"), Q("&S.删除任务"), Q("&X.修改任务"), Q("&Q.清空任务"), "-",
        Q("&1.全部启动"), Q("&2.全部停止"), Q("&3.全部反启"), "-", Q("&N.跳过下一次"), Q("&U.取消跳过"),
        Q("&P.暂停到…"), Q("&R.继续"), "-", Q("&D.选定列表"), Q("  &1.全部选定"),
        Q("  &2.全部去选"), Q("  &3.全部反选"), Q("&C.查找表项"), "-", Q("&S.随系统启动 [x]"), "-",
        Q("&T.删除已停止任务"), Q("&S.停止声音播放"), "-", Q("&F.检查更新"), Q("&G.关于作者"), "-",
        Q("&Z.托盘显示"), Q("&K.快速关闭系统"), Q("  &1.关机(停止Windows的工作)"), Q("  &2.重启(重新启动Windows)"),
        Q("  &3.注销(切换到用户选择界面)"), Q("  &4.休眠(让系统处于随时可恢复状态)"), Q("  &5.冬眠(基本同“休眠”)"),
        "  -", Q("  &6.强制执行 [x]"), "  -", Q("  &7.关灯(关闭显示器以省电)"), Q("&L.退出Vornix")};
    EXPECT_EQ(tree, expected);
    // Every QAction under the window has an empty shortcut, menu and toolbar alike.
    for (QAction* a : w->findChildren<QAction*>())
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
    // Check marks start off; autostart follows the stored value.
    EXPECT_FALSE(w->PanelAction()->isChecked());
    EXPECT_FALSE(w->ForcedAction()->isChecked());
    EXPECT_FALSE(w->AutostartAction()->isChecked());
}

TEST(StartupForm, AutostartMarkFollowsTheStoredValue)
{
    AppHarness h;
    // Set before Start so the stored autostart value read during start-up is on.
    h.autostartOn = true;
    ASSERT_TRUE(h.Start());
    EXPECT_TRUE(h.Window()->AutostartAction()->isChecked());
}

TEST(StartupForm, StatusBarHasThreePartsOfFixedWidths)
{
    AppHarness h;
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    EXPECT_EQ(w->StatusBar()->objectName(), Q("状态条"));
    // The three status parts are found by object name; the first two have a fixed 220 px width and
    // the third gets what is left, over 100 px.
    auto* p0 = w->findChild<QWidget*>("statusPart0");
    auto* p1 = w->findChild<QWidget*>("statusPart1");
    auto* p2 = w->findChild<QWidget*>("statusPart2");
    ASSERT_TRUE(p0 && p1 && p2);
    EXPECT_EQ(p0->width(), 220);
    EXPECT_EQ(p1->width(), 220);
    EXPECT_GT(p2->width(), 100);
}

TEST(StartupForm, ListStaysBetweenToolbarAndStatusBarWhenResized)
{
    AppHarness h;
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    // The sizes include one smaller than the starting 672×422, and the layout must hold at each of
    // them.
    for (QSize size : {QSize(672, 422), QSize(900, 600), QSize(400, 300)}) {
        w->resize(size);
        QApplication::processEvents();
        const QRect list = QRect(w->List()->mapTo(w, QPoint(0, 0)), w->List()->size());
        const QRect bar = QRect(w->Toolbar()->mapTo(w, QPoint(0, 0)), w->Toolbar()->size());
        const QRect status = QRect(w->StatusBar()->mapTo(w, QPoint(0, 0)), w->StatusBar()->size());
        EXPECT_EQ(list.left(), 0);
        EXPECT_EQ(list.width(), w->width());
        // QRect's bottom is top plus height minus 1, hence the +1 when comparing edges that touch.
        EXPECT_EQ(list.top(), bar.bottom() + 1);
        EXPECT_EQ(list.bottom() + 1, status.top());
    }
}

struct ArgumentCase {
    const char* name;
    QStringList args;
    bool hidden;
};

class MinimizedStartTest : public ::testing::TestWithParam<ArgumentCase> {};

// The arguments after the program name are joined and must equal 最小化 exactly: "最小" and "化"
// together hide the window, while an extra "x" or "-minimized" keeps it shown.
TEST_P(MinimizedStartTest, OnlyTheExactJoinedWordStartsInTheTray)
{
    const ArgumentCase& c = GetParam();
    AppHarness h;
    ASSERT_TRUE(h.Start(c.args));
    EXPECT_EQ(h.Window()->isVisible(), !c.hidden);
    EXPECT_TRUE(h.tray.Installed());
    if (c.hidden) {
        // A hidden start raises exactly one balloon telling the user the program runs in the tray.
        ASSERT_EQ(h.tray.balloons.size(), 1u);
        EXPECT_EQ(h.tray.balloons[0].title, "已经就绪");
        EXPECT_EQ(h.tray.balloons[0].text, "Vornix时间已经启动并在托盘区运行！");
        EXPECT_EQ(h.tray.balloons[0].kind, 1);
    } else {
        EXPECT_TRUE(h.tray.balloons.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, MinimizedStartTest,
    ::testing::Values(ArgumentCase{"None", {"prog"}, false},
                      ArgumentCase{"Minimized", {"prog", QString::fromUtf8("最小化")}, true},
                      ArgumentCase{"SplitAcrossTwo", {"prog", QString::fromUtf8("最小"), QString::fromUtf8("化")}, true},
                      ArgumentCase{"WithAnother", {"prog", QString::fromUtf8("最小化"), "x"}, false},
                      ArgumentCase{"Other", {"prog", "-minimized"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrayTip, TwoLinesCutTo127Bytes)
{
    const std::string tip = TrayTipText();
    // GbkLength counts bytes in the GBK encoding, and the tip stays within 127 of them.
    EXPECT_LE(GbkLength(tip), 127u);
    EXPECT_NE(tip.find("\r\n自动化、全天候的多任务时间警醒系统"), std::string::npos);
    // The name and version the build was given, not a copy of them.
    EXPECT_EQ(tip.rfind(std::string(kProductName) + " " + kProductVersion + " ", 0), 0u) << tip;
    // 120 bytes of 'a' and "\r\n" make 122; two two-byte characters bring it to 126, and a third
    // would make 128, past 127, so the cut is made at 126.
    const std::string longTip = TrayTipText(std::string(120, 'a'), "自动化、全天候的多任务时间警醒系统");
    EXPECT_EQ(GbkLength(longTip), 126u);  // a double-byte character is never split
    EXPECT_EQ(longTip.substr(0, 122), std::string(120, 'a') + "\r\n");
}

TEST(StartupFailure, DatabaseThatCannotBeCreatedShowsItsErrorAndStops)
{
    // VORNIX_HOME is pointed at a plain file before Start and set back to the temporary folder at
    // the end.
    AppHarness h;
    // The program's directory is a plain file: nothing can be created in it.
    const auto blocker = h.home.Dir() / "not-a-directory";
    { std::ofstream(blocker) << "x"; }
    ::setenv("VORNIX_HOME", blocker.c_str(), 1);
    EXPECT_FALSE(h.Start());
    const auto asked = h.boxes.Asked();
    ASSERT_EQ(asked.size(), 1u);
    // Start fails with one exclamation box carrying a non-empty error, and leaves no window and no
    // tray icon.
    EXPECT_EQ(asked[0].caption, "信息：");
    EXPECT_EQ(asked[0].icon, BoxIcon::Exclamation);
    EXPECT_FALSE(asked[0].text.empty());
    EXPECT_EQ(h.app->Window(), nullptr);
    EXPECT_FALSE(h.tray.Installed());
    ::setenv("VORNIX_HOME", h.home.Dir().c_str(), 1);
}

}  // namespace
}  // namespace vornix::test
