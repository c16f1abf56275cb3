/*
 * Drives TaskEditorDialog through its Qt widgets, found by object name, with a fake clock, a
 * scripted file picker and a checkable panel action. Tests check each control's place, caption and
 * start state under a small font, and the default values. They also cover the radio groups, the
 * toggle and now links, the browse and text-entry buttons, and how keys, clicks, wheel and paste
 * reach the time boxes. The EditorStore tests add a temporary task database and show which editor
 * contents StoreEditorToRecord refuses, and the hint it gives.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "editor/EditorRecord.h"
#include "editor/qt/TaskEditorDialog.h"
#include "editor/qt/TextEntryDialog.h"
#include "editor/qt/TimeSpinEdit.h"
#include "fakes/FakeClock.h"
#include "fakes/ScriptedFilePicker.h"
#include "fakes/ScriptedMessageBoxes.h"
#include "fakes/TempDir.h"
#include "tasks/TaskBook.h"
#include "tasks/TaskDatabaseStartup.h"
#include "tasks/TaskRecord.h"

namespace vornix {
namespace {

using test::FakeClock;
using test::ScriptedFilePicker;
using test::ScriptedMessageBoxes;

// Members are built in declaration order, so the clock, file picker and panel exist before dialog
// takes them; dialog must stay declared last.
class Editor : public ::testing::Test {
protected:
    Editor() : clock(DateValueOf(2024, 3, 1, 8, 5, 9)), panel(QStringLiteral("&M.显示面板"))
    {
        // Checkable so the tests can see the dialog check the action on creation and uncheck it on
        // close.
        panel.setCheckable(true);
    }
    template <typename T>
    T* Find(const char* name)
    {
        // gtest's ASSERT needs a void function, so a missing widget is reported through EXPECT and
        // comes back as nullptr.
        T* w = dialog.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    FakeClock clock;
    ScriptedFilePicker files;
    QAction panel;
    TaskEditorDialog dialog{&panel, files, clock};
};

// One control: where it sits (relative to its group) and what it shows at start.
struct Control {
    const char* name;
    const char* kind;
    QRect place;
    const char* text;  // caption, title or content; nullptr: not checked
    int checked;       // 1 checked, 0 unchecked, -1 not a check control
};

void PrintTo(const Control& c, std::ostream* os) { *os << c.name; }

// The places below are the form as designed, for a font smaller than the
// desktop's (a CJK glyph of 10 pixels): under it nothing needs to grow. The
// dialog grows for larger fonts; TextFitTest checks that.
class DesignedFont {
public:
    // Keeps the application font and sets a 10-pixel one until destruction puts the kept font
    // back; copying is deleted so the font is put back only once.
    DesignedFont() : kept_(QApplication::font())
    {
        QFont small = kept_;
        small.setPixelSize(10);
        QApplication::setFont(small);
    }
    ~DesignedFont() { QApplication::setFont(kept_); }
    DesignedFont(const DesignedFont&) = delete;
    DesignedFont& operator=(const DesignedFont&) = delete;

private:
    QFont kept_;
};

// DesignedFont is the first base, so the small font is set before Editor builds the dialog and is
// put back only after the dialog is destroyed.
class EditorControls : public DesignedFont, public Editor, public ::testing::WithParamInterface<Control> {};

TEST_P(EditorControls, PlaceCaptionAndInitialState)
{
    const Control& c = GetParam();
    QWidget* w = dialog.findChild<QWidget*>(QString::fromUtf8(c.name));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(c.kind)) << w->metaObject()->className();
    EXPECT_EQ(w->geometry(), c.place);
    // The text is read by control type: a button's text, a group's title, a line edit's content or
    // a label's text; any other type compares as an empty string. The check state is read only
    // where checked is not -1.
    if (c.text) {
        QString shown;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            shown = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            shown = g->title();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            shown = e->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            shown = l->text();
        EXPECT_EQ(shown.toStdString(), c.text);
    }
    if (c.checked >= 0) {
        EXPECT_EQ(qobject_cast<QAbstractButton*>(w)->isChecked(), c.checked == 1);
    }
}

// Named by index, since gtest accepts only ASCII letters, digits and underscores in parameter
// names and the object names are Chinese.
INSTANTIATE_TEST_SUITE_P(
    Form, EditorControls,
    ::testing::Values(
        Control{"单选框固定点", "QRadioButton", {17, 7, 16, 16}, "", 1},
        Control{"单选框定时器", "QRadioButton", {250, 7, 16, 16}, "", 0},
        Control{"分组框时间点", "QGroupBox", {8, 8, 218, 480}, "   固定点", -1},
        Control{"分组框仅定时", "QGroupBox", {240, 8, 366, 139}, "   定时器", -1},
        Control{"分组框3", "QGroupBox", {240, 152, 368, 216}, nullptr, -1},
        Control{"分组框4", "QGroupBox", {240, 376, 368, 112}, nullptr, -1},
        Control{"单选框每天", "QRadioButton", {16, 80, 104, 20}, "每天(&T)", 1},
        Control{"单选框仅一次", "QRadioButton", {16, 104, 88, 20}, "仅一次(&Y)", 0},
        Control{"单选框星期", "QRadioButton", {16, 128, 104, 20}, "指定星期(&X)", 0},
        Control{"选择框一", "QCheckBox", {34, 152, 78, 20}, "星期一(&1)", 0},
        Control{"选择框四", "QCheckBox", {34, 224, 78, 20}, "星期四(&4)", 0},
        Control{"选择框日", "QCheckBox", {34, 296, 78, 20}, "星期日(&7)", 0},
        Control{"选择框限定周", "QCheckBox", {120, 152, 80, 24}, "限定周", 0},
        Control{"选择框周一", "QCheckBox", {136, 176, 80, 24}, "一周", 0},
        Control{"选择框周四", "QCheckBox", {136, 248, 80, 24}, "四周", 0},
        Control{"选择框尾余", "QCheckBox", {136, 272, 80, 24}, "尾余", 0},
        Control{"单选框日期", "QRadioButton", {16, 320, 104, 20}, "指定日期(&R)", 0},
        Control{"日期框", "QDateEdit", {34, 344, 152, 20}, nullptr, -1},
        Control{"切换日期方式", "QLabel", {191, 344, 17, 20}, "◎", -1},
        Control{"编辑框时间", "vornix::TimeSpinEdit", {16, 446, 153, 20}, nullptr, -1},
        Control{"时间实时", "QLabel", {195, 448, 13, 20}, "◎", -1},
        Control{"单选框正计时", "QRadioButton", {16, 80, 78, 20}, "正计时(&Z)", 0},
        Control{"单选框倒计时", "QRadioButton", {116, 80, 88, 20}, "倒计时(&D)", 1},
        Control{"单选框系统计时", "QRadioButton", {248, 80, 88, 20}, "系统计时(&D)", 0},
        Control{"选择框循环启动", "QCheckBox", {285, 38, 69, 20}, "循环启动", 0},
        Control{"外形框单个单位", "QFrame", {16, 103, 152, 28}, nullptr, -1},
        Control{"编辑框计时", "QLineEdit", {2, 4, 102, 20}, "", -1},
        Control{"组合框单位", "QComboBox", {110, 4, 42, 20}, nullptr, -1},
        Control{"外形框时分秒", "QFrame", {17, 103, 151, 28}, nullptr, -1},
        Control{"编辑框时", "QLineEdit", {2, 4, 29, 20}, "", -1},
        Control{"编辑框分", "QLineEdit", {50, 4, 29, 20}, "", -1},
        Control{"编辑框秒", "QLineEdit", {100, 4, 29, 20}, "", -1},
        Control{"切换计时", "QLabel", {178, 106, 22, 20}, "◎", -1},
        Control{"编辑框系统计时", "vornix::TimeSpinEdit", {248, 106, 88, 20}, nullptr, -1},
        Control{"计时实时", "QLabel", {340, 80, 13, 20}, "◎", -1},
        Control{"选择框弹出提示", "QCheckBox", {16, 72, 76, 20}, "弹出提示", 1},
        Control{"编辑框弹出提示", "QLineEdit", {96, 72, 216, 20}, "这里填您想要提示自己的信息", -1},
        Control{"按钮弹出提示", "QPushButton", {316, 72, 32, 20}, "...", -1},
        Control{"选择框播放音频", "QCheckBox", {16, 99, 76, 20}, "播放音频", 0},
        Control{"编辑框播放音频", "QLineEdit", {96, 99, 216, 20}, "选择一个具有意义的音频来提示", -1},
        Control{"选择框打开文件", "QCheckBox", {16, 126, 76, 20}, "打开文件", 0},
        Control{"编辑框打开文件", "QLineEdit", {96, 126, 216, 20},
                "运行程序、文件或路径(多条用“|”分隔)", -1},
        Control{"选择框访问网址", "QCheckBox", {16, 153, 76, 20}, "访问网址", 0},
        Control{"编辑框访问网址", "QLineEdit", {96, 153, 216, 20},
                "调用浏览器打开一个网址(多条用“|”分隔)", -1},
        Control{"按钮访问网址", "QPushButton", {316, 153, 32, 20}, "...", -1},
        Control{"选择框关闭电脑", "QCheckBox", {16, 182, 76, 20}, "关闭电脑", 0},
        Control{"组合框关闭电脑", "QComboBox", {96, 182, 184, 20}, nullptr, -1},
        Control{"选择框强制执行", "QCheckBox", {291, 182, 70, 20}, "强制执行", 0},
        Control{"选择框立即启动", "QCheckBox", {11, 78, 69, 20}, "立即启动", 0},
        Control{"选择框备注信息", "QCheckBox", {96, 78, 69, 20}, "备注信息", 0},
        Control{"编辑框备注信息", "QLineEdit", {168, 78, 152, 20}, "", -1},
        Control{"按钮备注信息", "QPushButton", {325, 78, 32, 20}, "...", -1},
        Control{"选择框任务组件", "QCheckBox", {256, 30, 104, 24}, "任务信息到组件", 1}),
    [](const auto& info) { return std::to_string(info.index); });

// Creation checks the panel action. Values() equals a default EditorValues except for the two
// times, taken from the clock, and the date, taken as the clock's day. The unit and close-action
// combo boxes list TimerUnitTable and CloseActionList in order, with 8 and 6 entries.
TEST_F(Editor, CreatedStateMatchesTheDefaults)
{
    EXPECT_EQ(dialog.windowTitle(), "参数设置");
    EXPECT_TRUE(panel.isChecked());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_FALSE(dialog.TimerEntryMode());
    EXPECT_TRUE(dialog.DateCalendarStyle());
    EXPECT_TRUE(Find<QFrame>("外形框时分秒")->isHidden());
    EXPECT_FALSE(Find<QFrame>("外形框单个单位")->isHidden());

    EditorValues expected;
    expected.time = "08:05:09";
    expected.systemTime = "08:05:09";
    expected.date = DateValueOf(2024, 3, 1);
    EXPECT_EQ(dialog.Values(), expected);

    auto* units = Find<QComboBox>("组合框单位");
    ASSERT_EQ(units->count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(units->itemText(i).toStdString(), TimerUnitTable()[static_cast<std::size_t>(i)].name);
    auto* close = Find<QComboBox>("组合框关闭电脑");
    ASSERT_EQ(close->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(close->itemText(i).toStdString(), CloseActionList()[static_cast<std::size_t>(i)]);
}

// The top pair, the day choices and the timer kinds form three separate groups: a click in one
// leaves the others as they are, and switching back to fixed point keeps the day choice.
TEST_F(Editor, ThreeRadioGroupsAreIndependent)
{
    Find<QRadioButton>("单选框定时器")->click();
    Find<QRadioButton>("单选框星期")->click();
    Find<QRadioButton>("单选框系统计时")->click();
    EXPECT_FALSE(Find<QRadioButton>("单选框固定点")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("单选框每天")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("单选框星期")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("单选框倒计时")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("单选框系统计时")->isChecked());
    Find<QRadioButton>("单选框固定点")->click();
    EXPECT_TRUE(Find<QRadioButton>("单选框星期")->isChecked());  // the inner choice stays
    EXPECT_TRUE(Find<QRadioButton>("单选框系统计时")->isEnabled());  // nothing is disabled
}

// Unit index 1 turns 90 into 5400 seconds, which is 1.5 hours. In hours-minutes-seconds mode, 1
// hour, an empty minute box and 30 seconds give 3630 seconds, and 3630 / 3600 ≈ 1.00833333 hours.
// Switching back brings back the single-unit box with its 90 kept, and the link's style sheet
// tells the two modes apart.
TEST_F(Editor, TimerEntryModeSwitchesBoxesAndKeepsBothTexts)
{
    Find<QRadioButton>("单选框定时器")->click();
    Find<QLineEdit>("编辑框计时")->setText("90");
    Find<QComboBox>("组合框单位")->setCurrentIndex(1);
    EXPECT_EQ(EditorToTask(dialog.Values(), dialog.TimerEntryMode())->time, "倒计时 5400 (1.5 时)");

    const QString lookBefore = Find<QLabel>("切换计时")->styleSheet();
    QTest::mouseClick(Find<QLabel>("切换计时"), Qt::LeftButton);
    EXPECT_TRUE(dialog.TimerEntryMode());
    EXPECT_FALSE(Find<QFrame>("外形框时分秒")->isHidden());
    EXPECT_TRUE(Find<QFrame>("外形框单个单位")->isHidden());
    EXPECT_NE(Find<QLabel>("切换计时")->styleSheet(), lookBefore);
    Find<QLineEdit>("编辑框时")->setText("1");
    Find<QLineEdit>("编辑框秒")->setText("30");
    EXPECT_EQ(EditorToTask(dialog.Values(), dialog.TimerEntryMode())->time, "倒计时 3630 (1.00833333 时)");

    QTest::mouseClick(Find<QLabel>("切换计时"), Qt::LeftButton);
    EXPECT_FALSE(dialog.TimerEntryMode());
    EXPECT_EQ(Find<QLineEdit>("编辑框计时")->text(), "90");
    EXPECT_EQ(Find<QLineEdit>("编辑框时")->text(), "1");
    EXPECT_EQ(EditorToTask(dialog.Values(), dialog.TimerEntryMode())->time, "倒计时 5400 (1.5 时)");
    EXPECT_EQ(Find<QLabel>("切换计时")->styleSheet(), lookBefore);
}

// Switching the date style either way leaves the date box holding the date that was set.
TEST_F(Editor, DateStyleToggleKeepsTheDate)
{
    auto* date = Find<QDateEdit>("日期框");
    date->setDate(QDate(2010, 7, 6));
    QTest::mouseClick(Find<QLabel>("切换日期方式"), Qt::LeftButton);
    EXPECT_FALSE(dialog.DateCalendarStyle());
    EXPECT_EQ(date->date(), QDate(2010, 7, 6));
    QTest::mouseClick(Find<QLabel>("切换日期方式"), Qt::LeftButton);
    EXPECT_TRUE(dialog.DateCalendarStyle());
    EXPECT_EQ(date->date(), QDate(2010, 7, 6));
}

// Each now-link copies the clock into its own time box only; the other box keeps the 08:05:09
// filled at creation.
TEST_F(Editor, NowLinksSetTheirOwnBoxOnly)
{
    clock.Set(2024, 3, 1, 21, 7, 3);
    QTest::mouseClick(Find<QLabel>("时间实时"), Qt::LeftButton);
    EXPECT_EQ(Find<TimeSpinEdit>("编辑框时间")->Edit()->text(), "21:07:03");
    EXPECT_EQ(Find<TimeSpinEdit>("编辑框系统计时")->Edit()->text(), "08:05:09");
    clock.Set(2024, 3, 1, 1, 2, 3);
    QTest::mouseClick(Find<QLabel>("计时实时"), Qt::LeftButton);
    EXPECT_EQ(Find<TimeSpinEdit>("编辑框系统计时")->Edit()->text(), "01:02:03");
    EXPECT_EQ(Find<TimeSpinEdit>("编辑框时间")->Edit()->text(), "21:07:03");
}

// The links beside the boxes work without a mouse: Tab reaches each, and
// Space or Enter does what its click does.
struct LinkKeyCase {
    const char* name;
    const char* link;
    Qt::Key key;
    // Reads from the dialog whether the key had the effect its click would have.
    std::function<bool(TaskEditorDialog&)> done;
};
void PrintTo(const LinkKeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditorLinkKeys : public Editor, public ::testing::WithParamInterface<LinkKeyCase> {};

TEST_P(EditorLinkKeys, KeyDoesTheClicksWork)
{
    // Shown so the label can take focus and receive the key; the clock moves after creation so a
    // now-link's time differs from the one filled at start.
    dialog.show();
    clock.Set(2024, 3, 1, 21, 7, 3);
    auto* link = Find<QLabel>(GetParam().link);
    EXPECT_TRUE(link->focusPolicy() & Qt::TabFocus);
    link->setFocus();
    QTest::keyClick(link, GetParam().key);
    EXPECT_TRUE(GetParam().done(dialog));
}

bool TimeBoxShows(TaskEditorDialog& d, const char* box, const char* text)
{
    return d.findChild<TimeSpinEdit*>(QString::fromUtf8(box))->Edit()->text() == QString::fromUtf8(text);
}

// Return is the main Enter key and Enter is the keypad one; both forms are covered.
INSTANTIATE_TEST_SUITE_P(
    Links, EditorLinkKeys,
    ::testing::Values(
        LinkKeyCase{"TimerModeSpace", "切换计时", Qt::Key_Space,
                    [](TaskEditorDialog& d) { return d.TimerEntryMode(); }},
        LinkKeyCase{"TimerModeEnter", "切换计时", Qt::Key_Return,
                    [](TaskEditorDialog& d) { return d.TimerEntryMode(); }},
        LinkKeyCase{"DateStyleSpace", "切换日期方式", Qt::Key_Space,
                    [](TaskEditorDialog& d) { return !d.DateCalendarStyle(); }},
        LinkKeyCase{"TimeNowEnter", "时间实时", Qt::Key_Enter,
                    [](TaskEditorDialog& d) { return TimeBoxShows(d, "编辑框时间", "21:07:03"); }},
        LinkKeyCase{"SystemTimeNowSpace", "计时实时", Qt::Key_Space,
                    [](TaskEditorDialog& d) { return TimeBoxShows(d, "编辑框系统计时", "21:07:03"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Closing hides the dialog, unchecks the panel action and keeps the field contents; Escape does
// the same while the dialog is shown and nothing while it is hidden.
TEST_F(Editor, CloseHidesUnchecksAndKeepsContents)
{
    dialog.show();
    Find<QLineEdit>("编辑框备注信息")->setText("留着");
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(panel.isChecked());
    QTest::keyClick(&dialog, Qt::Key_Escape);  // Escape while hidden changes nothing
    dialog.show();
    EXPECT_EQ(Find<QLineEdit>("编辑框备注信息")->text(), "留着");
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(panel.isChecked());
}

struct BrowseCase {
    const char* name;
    BrowseTarget target;
    const char* button;
    const char* box;
    const char* title;
    // Counts from 1; the test subtracts 1 to find the chosen entry in the parsed filter list.
    int filterIndex;
    const char* filterName;  // the filter chosen at start
};

void PrintTo(const BrowseCase& c, std::ostream* os) { *os << c.name; }

class EditorBrowse : public Editor, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(EditorBrowse, PickReplacesCancelKeeps)
{
    const BrowseCase& c = GetParam();
    auto* box = Find<QLineEdit>(c.box);
    const QString initial = box->text();
    // The scripted picker answers each dialog in queued order; this first answer is a cancel.
    files.QueueCancel();
    Find<QPushButton>(c.button)->click();
    EXPECT_EQ(box->text(), initial);
    ASSERT_EQ(files.shown.size(), 1u);
    const FileDialogRequest& r = files.shown[0].request;
    EXPECT_EQ(files.shown[0].kind, ScriptedFilePicker::Kind::Open);
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.initialFile, "");  // the hint text names no file
    const auto filters = ParseFileFilter(r.filter);
    // filterIndex counts from 1, so it may equal the number of filters but must not exceed it.
    ASSERT_GE(static_cast<int>(filters.size()), r.filterIndex);
    EXPECT_EQ(r.filterIndex, c.filterIndex);
    EXPECT_EQ(filters[static_cast<std::size_t>(r.filterIndex - 1)].name, c.filterName);

    test::TempDir dir{"vornix-editor"};
    const std::string picked = (dir / "a.wav").string();
    { std::FILE* f = std::fopen(picked.c_str(), "w"); std::fclose(f); }
    box->setText("/x|/y");
    files.Queue({picked});
    Find<QPushButton>(c.button)->click();
    EXPECT_EQ(box->text().toStdString(), picked);  // the list is replaced, not extended

    files.QueueCancel();
    Find<QPushButton>(c.button)->click();
    EXPECT_EQ(files.shown.back().request.initialFile, picked);  // an existing file starts the dialog
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, EditorBrowse,
    ::testing::Values(BrowseCase{"Audio", BrowseTarget::Audio, "按钮播放音频", "编辑框播放音频",
                                 "选择一个具有意义的音频来提示", 4, "支持格式"},
                      BrowseCase{"Open", BrowseTarget::Open, "按钮打开文件", "编辑框打开文件",
                                 "运行程序或打开文件或执行命令行", 8, "全部文件"},
                      BrowseCase{"Visit", BrowseTarget::Visit, "按钮访问网址", "编辑框访问网址",
                                 "调用浏览器打开一个网址", 1, "Htm网页"}),
    [](const auto& info) { return std::string(info.param.name); });

// One text button: the box it fills, the prompt and caption the text dialog shows, and whether the
// script confirms.
struct TextButtonCase {
    const char* name;
    const char* button;
    const char* box;
    const char* prompt;
    const char* caption;
    bool confirm;
};

void PrintTo(const TextButtonCase& c, std::ostream* os) { *os << c.name; }

class EditorTextButtons : public Editor, public ::testing::WithParamInterface<TextButtonCase> {};

TEST_P(EditorTextButtons, ConfirmTakesTheTextCancelKeepsIt)
{
    const TextButtonCase& c = GetParam();
    ScriptedMessageBoxes boxes;
    ScriptedFilePicker entryFiles;
    // The text-entry dialog takes its message boxes and file picker from here; they are cleared
    // afterwards so that later tests do not see them.
    SetTextEntryServices(&boxes, &entryFiles);
    auto* box = Find<QLineEdit>(c.box);
    box->setText("旧");
    // Queued for the event loop, so it runs while the button's click has the text dialog open. It
    // finds the visible TextEntryDialog, checks that it starts with the box's text, appends 新, and
    // confirms or cancels.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TextEntryDialog*>(w); d && d->isVisible()) {
                EXPECT_EQ(d->windowTitle().toStdString(), c.caption);
                EXPECT_EQ(d->Text(), "旧");
                auto* input = d->findChild<QPlainTextEdit*>(QStringLiteral("编辑框输入区"));
                input->moveCursor(QTextCursor::End);
                input->insertPlainText(QStringLiteral("新"));
                if (c.confirm)
                    d->Confirm();
                else
                    d->Cancel();
            }
    });
    Find<QPushButton>(c.button)->click();
    SetTextEntryServices(nullptr, nullptr);
    // The prompt of the last text dialog shown can still be read after that dialog closes.
    EXPECT_EQ(CurrentTextEntryOptions().prompt, c.prompt);
    EXPECT_EQ(box->text(), c.confirm ? "旧新" : "旧");
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, EditorTextButtons,
    ::testing::Values(TextButtonCase{"PopupConfirm", "按钮弹出提示", "编辑框弹出提示",
                                     "请输入您想要提示自己的信息：", "输入：", true},
                      TextButtonCase{"PopupCancel", "按钮弹出提示", "编辑框弹出提示",
                                     "请输入您想要提示自己的信息：", "输入：", false},
                      TextButtonCase{"NotesConfirm", "按钮备注信息", "编辑框备注信息",
                                     "请输入新时间任务的备注信息：", "备注", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The box starts checked, so the first click turns it off without the signal and the second click
// asks for the selection once.
TEST_F(Editor, TaskComponentBoxAsksForTheSelectionOnlyWhenChecked)
{
    QSignalSpy spy(&dialog, &TaskEditorDialog::loadSelectedRequested);
    Find<QCheckBox>("选择框任务组件")->click();  // now off
    EXPECT_EQ(spy.count(), 0);
    Find<QCheckBox>("选择框任务组件")->click();  // now on
    EXPECT_EQ(spy.count(), 1);
}

// Keys and clicks on the real widget reach the time box.
struct WidgetStep {
    enum Kind { ClickAt, Key, SpinButton } kind;
    int arg;
    Qt::KeyboardModifiers mods;
    const char* text;
    // The expected selection start; each step also expects exactly two characters selected.
    int selStart;
};

struct WidgetScript {
    const char* name;
    std::vector<WidgetStep> steps;
};

void PrintTo(const WidgetScript& s, std::ostream* os) { *os << s.name; }

class EditorTimeWidget : public Editor, public ::testing::WithParamInterface<WidgetScript> {};

TEST_P(EditorTimeWidget, EventsGoThroughTheTimeBox)
{
    dialog.show();
    auto* spin = Find<TimeSpinEdit>("编辑框时间");
    spin->SetText("07:07:00");
    spin->setFocus();
    QLineEdit* edit = spin->Edit();
    int i = 0;
    for (const WidgetStep& s : GetParam().steps) {
        SCOPED_TRACE(i++);
        switch (s.kind) {
        case WidgetStep::ClickAt: {
            // The middle of the pixels that put the caret at the wanted position.
            std::vector<int> xs;
            // Scans every x along the middle line for pixels that put the caret at arg and clicks
            // the middle one, so the step does not depend on font widths.
            for (int x = 0; x < edit->width(); ++x)
                if (edit->cursorPositionAt(QPoint(x, edit->height() / 2)) == s.arg)
                    xs.push_back(x);
            ASSERT_FALSE(xs.empty());
            const QPoint at(xs[xs.size() / 2], edit->height() / 2);
            QTest::mousePress(edit, Qt::LeftButton, {}, at);
            QTest::mouseRelease(edit, Qt::LeftButton, {}, at);
            break;
        }
        case WidgetStep::Key:
            QTest::keyClick(spin, static_cast<Qt::Key>(s.arg), s.mods);
            break;
        case WidgetStep::SpinButton:
            // stepBy stands in for the spin buttons and steps the selected field.
            spin->stepBy(s.arg);
            break;
        }
        EXPECT_EQ(edit->text().toStdString(), s.text);
        EXPECT_EQ(edit->selectionStart(), s.selStart);
        EXPECT_EQ(edit->selectedText().size(), 2);
    }
}

// TypeIntoMinutes: a click at 4 selects minutes, 07 with 5 make 75 > 59 so 05, then 53, and
// Backspace and Delete change nothing. ArrowsAndSpinButtons: Down wraps seconds 00 to 59, Right
// from seconds wraps to hours, the spin button steps 07 to 06, and Left stays on hours.
// Shift+Right, Ctrl+V and PageUp change nothing.
INSTANTIATE_TEST_SUITE_P(
    Scripts, EditorTimeWidget,
    ::testing::Values(
        WidgetScript{"TypeIntoMinutes",
                     {{WidgetStep::ClickAt, 4, {}, "07:07:00", 3},
                      {WidgetStep::Key, Qt::Key_5, {}, "07:05:00", 3},
                      {WidgetStep::Key, Qt::Key_3, {}, "07:53:00", 3},
                      {WidgetStep::Key, Qt::Key_Backspace, {}, "07:53:00", 3},
                      {WidgetStep::Key, Qt::Key_Delete, {}, "07:53:00", 3},
                      {WidgetStep::Key, Qt::Key_A, {}, "07:00:00", 3}}},  // 530 > 59
        WidgetScript{"ArrowsAndSpinButtons",
                     {{WidgetStep::ClickAt, 7, {}, "07:07:00", 6},
                      {WidgetStep::Key, Qt::Key_Down, {}, "07:07:59", 6},
                      {WidgetStep::Key, Qt::Key_Right, {}, "07:07:59", 0},
                      {WidgetStep::SpinButton, -1, {}, "06:07:59", 0},
                      {WidgetStep::Key, Qt::Key_Left, {}, "06:07:59", 0},
                      {WidgetStep::Key, Qt::Key_Right, Qt::ShiftModifier, "06:07:59", 0},
                      {WidgetStep::Key, Qt::Key_V, Qt::ControlModifier, "06:07:59", 0},
                      {WidgetStep::Key, Qt::Key_PageUp, {}, "06:07:59", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Editor, TabbingInSelectsTheHourFieldNotTheWholeText)
{
    dialog.show();
    auto* spin = Find<TimeSpinEdit>("编辑框时间");
    spin->SetText("07:07:00");
    spin->Edit()->selectAll();  // what a keyboard focus change does to an edit box
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    // A tab focus-in turns the select-all into the hour field, so Up steps the hours from 07 to 08
    // instead of acting on the whole text.
    QApplication::sendEvent(spin, &in);
    EXPECT_EQ(spin->Edit()->selectionStart(), 0);
    EXPECT_EQ(spin->Edit()->selectedText(), "07");
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->Edit()->text(), "08:07:00");
}

TEST_F(Editor, MiddleButtonPastesNothingIntoTheTime)
{
    dialog.show();
    auto* spin = Find<TimeSpinEdit>("编辑框时间");
    spin->SetText("07:07:00");
    // Both the selection buffer and the clipboard hold text, so middle-click, Ctrl+V and
    // Shift+Insert each have something they could paste.
    QApplication::clipboard()->setText(QStringLiteral("pasted"), QClipboard::Selection);
    QApplication::clipboard()->setText(QStringLiteral("pasted"), QClipboard::Clipboard);
    QTest::mouseClick(spin->Edit(), Qt::MiddleButton, {}, QPoint(5, 5));
    QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(spin, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(spin->Edit()->text(), "07:07:00");
}

// dir is declared before db and book, so the folder exists when the database opens and is removed
// only after both are destroyed.
class EditorStore : public Editor {
protected:
    void SetUp() override
    {
        // ASSERT is allowed here because SetUp returns void; the book is loaded only from a
        // database that opened.
        ASSERT_TRUE(OpenTaskDatabase(db, (dir / "t.edb").string(), "k"))
            << db.LastErrorText();
        book.Load();
    }
    test::TempDir dir{"vornix-editor"};
    TaskDatabase db;
    TaskBook book{db};
};

// StoreEditorToRecord returns the number, counted from 1, of the record it stored, or 0 when it
// stores nothing, so the two adds return 1 and 2. With the overwrite flag, index 1 names the first
// record, so Task(0) becomes the dated task and equals Task(1).
TEST_F(EditorStore, AddOverwriteLoadAndRefuse)
{
    EditorValues v = dialog.Values();
    v.time = "08:30:00";
    v.startNow = true;
    dialog.SetValues(v);
    EXPECT_EQ(StoreEditorToRecord(dialog, book, 0, false), 1);
    v.day = FixedDay::GivenDate;
    v.date = DateValueOf(2010, 7, 6);
    dialog.SetValues(v);
    EXPECT_EQ(StoreEditorToRecord(dialog, book, 0, false), 2);
    ASSERT_EQ(book.Count(), 2);
    EXPECT_EQ(book.Task(1).time, "2010年7月6日 08:30:00");

    // Load the dated task into an editor showing something else; store it over record 1.
    dialog.SetValues(EditorValues{});
    LoadRecordToEditor(dialog, book.Task(1));
    EXPECT_EQ(dialog.findChild<QDateEdit*>(QStringLiteral("日期框"))->date(), QDate(2010, 7, 6));
    EXPECT_EQ(StoreEditorToRecord(dialog, book, 1, true), 1);
    EXPECT_EQ(book.Task(0), book.Task(1));
    EXPECT_EQ(book.State(0).kind, ScheduleKind::GivenDate);

    // A timer of 70 years does not fit: nothing is stored, the hint says why.
    Find<QRadioButton>("单选框定时器")->click();
    Find<QLineEdit>("编辑框计时")->setText("70");
    Find<QComboBox>("组合框单位")->setCurrentIndex(7);
    std::string hint;
    EXPECT_EQ(StoreEditorToRecord(dialog, book, 0, false, &hint), 0);
    EXPECT_EQ(hint, kTimerTooLongHint);
    // The overwrite is refused as well, and both records keep their contents.
    EXPECT_EQ(StoreEditorToRecord(dialog, book, 1, true, &hint), 0);
    EXPECT_EQ(book.Count(), 2);
    EXPECT_EQ(book.Task(0).time, "2010年7月6日 08:30:00");
}

// A path or address holding a direction override or mark could show as
// another: the editor stores no such task, new or over an old one.
struct DirectionCase {
    const char* name;
    // Member pointers pick a text field and its enable flag, so one test body covers each field.
    std::string EditorValues::*text;
    bool EditorValues::*on;
    const char* value;
    const char* field;
};

void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.name; }

class EditorDirection : public EditorStore, public ::testing::WithParamInterface<DirectionCase> {};

// A plain task is stored first. The flagged field then makes both adding and overwriting return 0,
// with a hint naming the field and the direction change, and the book stays as it was.
TEST_P(EditorDirection, TaskIsNotStored)
{
    const DirectionCase& c = GetParam();
    EditorValues v = dialog.Values();
    v.time = "08:30:00";
    dialog.SetValues(v);
    ASSERT_EQ(StoreEditorToRecord(dialog, book, 0, false), 1);
    const TimeTask stored = book.Task(0);

    v.*(c.on) = true;
    v.*(c.text) = c.value;
    dialog.SetValues(v);
    std::string hint;
    EXPECT_EQ(StoreEditorToRecord(dialog, book, 0, false, &hint), 0);
    EXPECT_NE(hint.find(c.field), std::string::npos) << hint;
    EXPECT_NE(hint.find("改变文字方向"), std::string::npos) << hint;
    hint.clear();
    EXPECT_EQ(StoreEditorToRecord(dialog, book, 1, true, &hint), 0);
    EXPECT_FALSE(hint.empty());
    ASSERT_EQ(book.Count(), 1);
    EXPECT_EQ(book.Task(0), stored);
}

// Each case puts one direction control character into the open, audio or visit text.
INSTANTIATE_TEST_SUITE_P(
    Fields, EditorDirection,
    ::testing::Values(
        DirectionCase{"OpenOverride", &EditorValues::open, &EditorValues::openOn, "/tmp/invoice\u202Egpj.exe", "打开"},
        DirectionCase{"AudioIsolate", &EditorValues::audio, &EditorValues::audioOn, "/tmp/\u2066a\u2069.wav", "音频"},
        DirectionCase{"VisitMark", &EditorValues::visit, &EditorValues::visitOn, "https://a/\u200Fmoc", "访问"},
        DirectionCase{"VisitEmbedding", &EditorValues::visit, &EditorValues::visitOn, "\u202Bhttps://a", "访问"}),
    [](const auto& info) { return std::string(info.param.name); });

// Weekday rules that block every day give a task that never reminds: the
// editor stores no such task, new or over an old one.
struct NeverDueCase {
    const char* name;
    // Seven weekday boxes and five week boxes: {} leaves them all false, and {true} checks only
    // the first.
    std::array<bool, 7> weekdays;
    bool weekLimit;
    std::array<bool, 5> weeks;
    const char* hint;  // nullptr: stored
};

void PrintTo(const NeverDueCase& c, std::ostream* os) { *os << c.name; }

class EditorNeverDue : public EditorStore, public ::testing::WithParamInterface<NeverDueCase> {};

// A nullptr hint means the weekday task is added after the plain one, so the store returns 2.
TEST_P(EditorNeverDue, TaskIsNotStored)
{
    const NeverDueCase& c = GetParam();
    EditorValues v = dialog.Values();
    v.time = "08:30:00";
    dialog.SetValues(v);
    ASSERT_EQ(StoreEditorToRecord(dialog, book, 0, false), 1);
    const TimeTask stored = book.Task(0);

    v.day = FixedDay::Weekdays;
    v.weekdays = c.weekdays;
    v.weekLimit = c.weekLimit;
    v.weeks = c.weeks;
    dialog.SetValues(v);
    std::string hint;
    if (!c.hint) {
        EXPECT_EQ(StoreEditorToRecord(dialog, book, 0, false, &hint), 2) << hint;
        return;
    }
    EXPECT_EQ(StoreEditorToRecord(dialog, book, 0, false, &hint), 0);
    EXPECT_EQ(hint, c.hint);
    hint.clear();
    EXPECT_EQ(StoreEditorToRecord(dialog, book, 1, true, &hint), 0);
    EXPECT_EQ(hint, c.hint);
    ASSERT_EQ(book.Count(), 1);
    EXPECT_EQ(book.Task(0), stored);
}

// WeekdayAndWeekChosen checks only the last weekday and the last week box, which is enough for the
// task to be stored.
INSTANTIATE_TEST_SUITE_P(
    Rules, EditorNeverDue,
    ::testing::Values(
        NeverDueCase{"NoWeekday", {}, false, {}, "没有选择星期几，任务没有保存！"},
        NeverDueCase{"NoWeekdayWithWeeks", {}, true, {true}, "没有选择星期几，任务没有保存！"},
        NeverDueCase{"WeekLimitWithoutWeek", {true, false, true}, true, {}, "周限没有选择第几周，任务没有保存！"},
        NeverDueCase{"WeekdayAndWeekChosen", {false, false, false, false, false, false, true}, true,
                     {false, false, false, false, true}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Enter used to select the whole text, so the next step wrote one field over it.
struct StoredTimeCase {
    const char* name;
    const char* box;
    const char* choose;  // radio buttons that make the box's time the schedule
    const char* choose2;
    const char* expected;
};

void PrintTo(const StoredTimeCase& c, std::ostream* os) { *os << c.name; }

class EditorStoredTime : public EditorStore, public ::testing::WithParamInterface<StoredTimeCase> {};

// 07:07:00 with the hour field selected: Return keeps it, Up makes 08, keypad Enter keeps it, and
// stepBy makes 09. Another Return keeps it, then one wheel notch makes 10, so the stored time
// shows 10:07:00.
TEST_P(EditorStoredTime, EnterThenStepsKeepAFullTime)
{
    const StoredTimeCase& c = GetParam();
    dialog.show();
    Find<QRadioButton>(c.choose)->click();
    if (c.choose2)
        Find<QRadioButton>(c.choose2)->click();
    auto* spin = Find<TimeSpinEdit>(c.box);
    spin->setFocus();
    spin->SetText("07:07:00");
    QTest::keyClick(spin, Qt::Key_Return);
    QTest::keyClick(spin, Qt::Key_Up);
    QTest::keyClick(spin, Qt::Key_Enter, Qt::KeypadModifier);
    spin->stepBy(1);
    QTest::keyClick(spin, Qt::Key_Return);
    const QPointF at(spin->rect().center());
    // An angle delta of 120 is one wheel notch up.
    QWheelEvent wheel(at, spin->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(spin, &wheel);
    EXPECT_EQ(StoreEditorToRecord(dialog, book, 0, false), 1);
    ASSERT_EQ(book.Count(), 1);
    EXPECT_EQ(book.Task(0).time, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, EditorStoredTime,
    ::testing::Values(StoredTimeCase{"FixedPoint", "编辑框时间", "单选框固定点", "单选框每天",
                                     "每天 10:07:00"},
                      StoredTimeCase{"SystemTiming", "编辑框系统计时", "单选框定时器",
                                     "单选框系统计时", "系统计时 10:07:00"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
