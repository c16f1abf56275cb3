/*
 * Tests the text-entry dialog against scripted message-box and file-picker fakes. Layout tests
 * build the dialog straight from options and check widget geometry, finding each widget by object
 * name. Outcome tests install the fakes with SetTextEntryServices and call the blocking
 * OpenTextEntry. They act on the open dialog from a zero-delay timer, which only fires once the
 * dialog's event loop is running. File tests queue picker answers, then click buttons or press
 * shortcuts, and check the editor text, the picker requests and the files on disk.
 */
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "editor/qt/TextEntryDialog.h"
#include "fakes/ScriptedFilePicker.h"
#include "fakes/ScriptedMessageBoxes.h"
#include "fakes/TempDir.h"

namespace vornix {
namespace {

using test::ScriptedFilePicker;
using test::ScriptedMessageBoxes;

// Every dialog built here gets the same caption. fileNames turns the open button into a multi-file
// picker that appends paths, and hides the save-as button.
TextEntryOptions Options(std::string prompt, std::string initial = "", bool fileNames = false)
{
    TextEntryOptions o;
    o.prompt = std::move(prompt);
    o.caption = "输入：";
    o.initialText = std::move(initial);
    o.fileNameMode = fileNames;
    return o;
}

template <typename T>
T* Child(QWidget& dialog, const char* name)
{
    // findChild searches all descendants by object name. A missing child is recorded as a
    // non-fatal failure naming the object, and null is returned.
    T* w = dialog.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

TEST(TextEntryLayout, ThreeLinePromptIs36PixelsHigh)
{
    ScriptedMessageBoxes boxes;
    ScriptedFilePicker files;
    TextEntryDialog d(Options("一\r\n二\r\n三"), boxes, files);
    auto* prompt = Child<QLabel>(d, "编辑框提示");
    auto* input = Child<QPlainTextEdit>(d, "编辑框输入区");
    // 36 as designed, or what the font needs where that is more.
    const int height = std::max(36, prompt->heightForWidth(prompt->width()));
    EXPECT_EQ(prompt->height(), height);
    EXPECT_FALSE(prompt->isHidden());
    // The prompt's top sits at y 4, so a 36-pixel prompt puts the input at 4 + 36 + 7 = 47.
    EXPECT_EQ(input->y(), prompt->y() + height + 7);
    // The input runs down to the button frame's top edge with no gap.
    EXPECT_EQ(input->y() + input->height(), Child<QFrame>(d, "外形框按钮容器")->y());
}

TEST(TextEntryLayout, EmptyPromptHidesItAndInputStartsAtSeven)
{
    ScriptedMessageBoxes boxes;
    ScriptedFilePicker files;
    TextEntryDialog d(Options(""), boxes, files);
    EXPECT_TRUE(Child<QLabel>(d, "编辑框提示")->isHidden());
    // A hidden prompt gives up its height and its top margin, so the input starts at 7 rather than
    // at 4 + 0 + 7.
    EXPECT_EQ(Child<QPlainTextEdit>(d, "编辑框输入区")->y(), 7);
}

TEST(TextEntryLayout, ResizeKeepsButtonsRightAligned)
{
    ScriptedMessageBoxes boxes;
    ScriptedFilePicker files;
    TextEntryDialog d(Options(kDefaultTextEntryPrompt), boxes, files);
    // The dialog is shown before resizing so that its layout is applied to real geometry.
    d.show();
    d.resize(700, 500);
    auto* frame = Child<QFrame>(d, "外形框按钮容器");
    auto* cancel = Child<QPushButton>(d, "按钮取消");
    auto* confirm = Child<QPushButton>(d, "按钮确认");
    auto* input = Child<QPlainTextEdit>(d, "编辑框输入区");
    // The frame is inset 5 pixels on each side and sits on the bottom edge: 700 - 10 = 690 wide,
    // and y = 500 - 34.
    EXPECT_EQ(frame->geometry(), QRect(5, 500 - 34, 690, 34));
    // Cancel's right edge meets the frame's right edge, and confirm ends 5 pixels to the left of
    // cancel.
    EXPECT_EQ(cancel->x() + cancel->width(), 690);
    EXPECT_EQ(confirm->x() + confirm->width(), cancel->x() - 5);
    EXPECT_EQ(Child<QPushButton>(d, "按钮打开文件")->x(), 0);
    // Designed places, moved on only where the font needs wider buttons.
    auto* open = Child<QPushButton>(d, "按钮打开文件");
    EXPECT_EQ(Child<QPushButton>(d, "按钮另存文件")->x(), std::max(83, open->width() + 8));
    EXPECT_EQ(input->width(), 690);
    auto* prompt = Child<QLabel>(d, "编辑框提示");
    // A one-line prompt takes its 4-pixel top margin, then at least 12 pixels of height, then the
    // 7-pixel gap.
    EXPECT_EQ(input->y(), 4 + std::max(12, prompt->heightForWidth(690)) + 7);
    EXPECT_EQ(input->y() + input->height(), frame->y());
}

TEST(TextEntryLayout, ContentWidthAndInputHeightSizeTheWindow)
{
    ScriptedMessageBoxes boxes;
    ScriptedFilePicker files;
    TextEntryOptions o = Options("一\r\n二");
    o.contentWidth = 300;
    o.inputHeight = 100;
    TextEntryDialog d(o, boxes, files);
    // 300 of content plus 5 pixels of margin on each side gives 310.
    EXPECT_EQ(d.width(), 310);
    // Two lines: 24 as designed, or what the font needs where that is more.
    const int prompt = std::max(24, Child<QLabel>(d, "编辑框提示")->heightForWidth(300));
    // With a 24-pixel prompt the window is 24 + 100 + 34 + 10 = 168 high.
    EXPECT_EQ(d.height(), prompt + 100 + 34 + 10);
    // The 10 spare pixels hold the prompt's top margin (4) and the gap (7).
    EXPECT_EQ(Child<QPlainTextEdit>(d, "编辑框输入区")->height(), 100 + 10 - 4 - 7);
}

// One way of ending the dialog and what the caller gets back.
struct Outcome {
    const char* name;
    // Runs against the visible dialog while OpenTextEntry is blocked. answers are queued on the
    // message-box fake, and questions is how many discard questions must have been asked.
    std::function<void(TextEntryDialog&)> act;
    std::vector<BoxAnswer> answers;
    bool confirmed;
    std::string result;
    int questions;
};

// Lets gtest print each case by its name rather than as raw bytes.
void PrintTo(const Outcome& o, std::ostream* os) { *os << o.name; }

class TextEntryOutcome : public ::testing::TestWithParam<Outcome> {};

// Inserts at the end of the existing text. A typed "\n" comes back from Text() as "\r\n", as
// ConfirmChanged shows.
void TypeText(TextEntryDialog& d, const char* text)
{
    auto* input = d.findChild<QPlainTextEdit*>(QStringLiteral("编辑框输入区"));
    input->moveCursor(QTextCursor::End);
    input->insertPlainText(QString::fromUtf8(text));
}

TEST_P(TextEntryOutcome, CallerGetsFlagAndText)
{
    // Any question beyond the queued answers is answered No.
    ScriptedMessageBoxes boxes(BoxAnswer::No);
    ScriptedFilePicker files;
    for (BoxAnswer a : GetParam().answers)
        boxes.Queue(a);
    SetTextEntryServices(&boxes, &files);
    bool ran = false;
    // The lambda acts on the first visible dialog only, then returns.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TextEntryDialog*>(w); d && d->isVisible()) {
                ran = true;
                GetParam().act(*d);
                return;
            }
    });
    const bool confirmed = OpenTextEntry("旧的\r\n文字");
    // Services are cleared before the assertions, so an early return from ASSERT_EQ does not leave
    // the fakes installed.
    SetTextEntryServices(nullptr, nullptr);
    EXPECT_TRUE(ran);
    EXPECT_EQ(confirmed, GetParam().confirmed);
    // An unconfirmed ending leaves the result empty, even when the text was edited.
    EXPECT_EQ(TextEntryResult(), GetParam().result);
    const auto asked = boxes.Asked();
    ASSERT_EQ(static_cast<int>(asked.size()), GetParam().questions);
    for (const BoxRequest& r : asked) {
        // Every question asked must be the discard question, with Yes/No buttons and a question
        // icon.
        EXPECT_EQ(r.text, "您已经对文档做了修改，请问真的要放弃吗？");
        EXPECT_EQ(r.buttons, BoxButtons::YesNo);
        EXPECT_EQ(r.icon, BoxIcon::Question);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TextEntryOutcome,
    ::testing::Values(
        Outcome{"ConfirmUnchanged", [](TextEntryDialog& d) { Child<QPushButton>(d, "按钮确认")->click(); },
                {}, true, "旧的\r\n文字", 0},
        Outcome{"ConfirmChanged",
                [](TextEntryDialog& d) {
                    // The "\n" becomes "\r\n" in the confirmed result, so the old CRLF text and
                    // the new line match.
                    TypeText(d, "\n新");
                    Child<QPushButton>(d, "按钮确认")->click();
                },
                {}, true, "旧的\r\n文字\r\n新", 0},
        Outcome{"CtrlEnterConfirms",
                [](TextEntryDialog& d) {
                    // Ctrl+Return in the editor confirms just as the confirm button does.
                    QTest::keyClick(Child<QPlainTextEdit>(d, "编辑框输入区"), Qt::Key_Return,
                                    Qt::ControlModifier);
                },
                {}, true, "旧的\r\n文字", 0},
        Outcome{"CancelChangedAsksNothing",
                [](TextEntryDialog& d) {
                    TypeText(d, "x");
                    // Cancel drops edits without asking, unlike closing the window.
                    Child<QPushButton>(d, "按钮取消")->click();
                },
                {}, false, "", 0},
        Outcome{"CloseUnchangedAsksNothing", [](TextEntryDialog& d) { d.close(); }, {}, false, "", 0},
        Outcome{"CloseChangedYesDiscards",
                [](TextEntryDialog& d) {
                    TypeText(d, "x");
                    // Closing with unsaved edits asks the discard question, and Yes ends the
                    // dialog unconfirmed.
                    d.close();
                },
                {BoxAnswer::Yes}, false, "", 1},
        Outcome{"CloseChangedNoKeepsEditing",
                [](TextEntryDialog& d) {
                    TypeText(d, "x");
                    // Answering No keeps the dialog open with the edited text, so it can still be
                    // confirmed afterwards.
                    d.close();
                    EXPECT_TRUE(d.isVisible());
                    EXPECT_EQ(d.Text(), "旧的\r\n文字x");
                    Child<QPushButton>(d, "按钮确认")->click();
                },
                {BoxAnswer::No}, true, "旧的\r\n文字x", 1},
        Outcome{"EscapeAsksLikeTheCloseBox",
                [](TextEntryDialog& d) {
                    TypeText(d, "x");
                    // Escape goes through the same discard question as the close box.
                    QTest::keyClick(&d, Qt::Key_Escape);
                },
                {BoxAnswer::Yes}, false, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextEntryOpen, ModelessOpenStillWaitsForTheAnswer)
{
    ScriptedMessageBoxes boxes;
    ScriptedFilePicker files;
    SetTextEntryServices(&boxes, &files);
    QWidget owner;
    // The dialog copies its owner's stay-on-top flag.
    owner.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    bool sawDialog = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TextEntryDialog*>(w); d && d->isVisible()) {
                sawDialog = true;
                EXPECT_FALSE(d->isModal());
                EXPECT_EQ(d->parentWidget(), &owner);
                EXPECT_TRUE(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint));  // like its owner
                EXPECT_EQ(d->windowTitle(), "备注");
                auto* input = d->findChild<QPlainTextEdit*>(QStringLiteral("编辑框输入区"));
                // Ctrl+A in the editor selects all the text.
                QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
                EXPECT_EQ(input->textCursor().selectedText(), "abc");
                // Confirm ends the dialog directly, which lets the blocked OpenTextEntry return
                // true.
                d->Confirm();
            }
    });
    // The owner is passed as the dialog's parent. The call still blocks until the timer confirms
    // the dialog.
    EXPECT_TRUE(OpenTextEntry("abc", "p", "备注", 0, true, false, 0, 0, &owner, false));
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(TextEntryResult(), "abc");

    // A dialog that is never shown cannot be answered: it ends unconfirmed at once.
    EXPECT_FALSE(OpenTextEntry("abc", "p", "备注", 0, false));
    // An unconfirmed open resets the result left by the earlier confirmed one.
    EXPECT_EQ(TextEntryResult(), "");
    SetTextEntryServices(nullptr, nullptr);
}

class TextEntryFiles : public ::testing::Test {
protected:
    // Joins the file name onto the temporary directory that the fixture owns.
    QString Path(const char* name) const { return QString::fromStdString((dir / name).string()); }
    test::TempDir dir{"vornix-entry"};
    ScriptedMessageBoxes boxes;
    ScriptedFilePicker files;
};

TEST_F(TextEntryFiles, PickThreeFilesIntoEmptyBoxThenOneMore)
{
    TextEntryDialog d(Options("p", "", true), boxes, files);
    EXPECT_EQ(Child<QPushButton>(d, "按钮打开文件")->text(), "选择(&X)...");
    EXPECT_TRUE(Child<QPushButton>(d, "按钮另存文件")->isHidden());
    // Each picked path becomes one line. An empty box gets no leading line break.
    files.Queue({"/a/1.txt", "/a/2.txt", "/a/3.txt"});
    Child<QPushButton>(d, "按钮打开文件")->click();
    EXPECT_EQ(d.Text(), "/a/1.txt\r\n/a/2.txt\r\n/a/3.txt");
    files.Queue({"/b"});
    QTest::keyClick(Child<QPlainTextEdit>(d, "编辑框输入区"), Qt::Key_O, Qt::ControlModifier);
    // A later pick is appended after a "\r\n".
    EXPECT_EQ(d.Text(), "/a/1.txt\r\n/a/2.txt\r\n/a/3.txt\r\n/b");
    files.QueueCancel();
    Child<QPushButton>(d, "按钮打开文件")->click();
    // A cancelled pick leaves the text untouched.
    EXPECT_EQ(d.Text(), "/a/1.txt\r\n/a/2.txt\r\n/a/3.txt\r\n/b");
    // The picker count includes the cancelled request.
    ASSERT_EQ(files.shown.size(), 3u);
    EXPECT_EQ(files.shown[0].kind, ScriptedFilePicker::Kind::OpenMany);
    EXPECT_EQ(files.shown[0].request.title, "请选择文件名（允许多个连选）：");
    // The filter lists alternating label and pattern, each followed by a "|".
    EXPECT_EQ(files.shown[0].request.filter, "全部文件|*.*|TXT文件|*.txt|");

    // Ctrl+S does nothing without the save-as button.
    QTest::keyClick(Child<QPlainTextEdit>(d, "编辑框输入区"), Qt::Key_S, Qt::ControlModifier);
    // No picker and no message box appear.
    EXPECT_EQ(files.shown.size(), 3u);
    EXPECT_TRUE(boxes.Asked().empty());
}

TEST_F(TextEntryFiles, ReadGbkAndUtf8FilesAndAMissingOne)
{
    QFile gbk(Path("gbk.txt"));
    ASSERT_TRUE(gbk.open(QIODevice::WriteOnly));
    // These raw bytes include a CRLF line end. They must read back as the same text as the UTF-8
    // file below.
    gbk.write("\xD6\xD0\xCE\xC4\r\nok");
    gbk.close();
    QFile utf(Path("utf.txt"));
    ASSERT_TRUE(utf.open(QIODevice::WriteOnly));
    utf.write("中文\nok");
    utf.close();

    // Without file-name mode, opening replaces the text instead of appending to it.
    TextEntryDialog d(Options("p", "old"), boxes, files);
    EXPECT_EQ(Child<QPushButton>(d, "按钮打开文件")->text(), "打开(&D)...");
    files.Queue({Path("gbk.txt").toStdString()});
    Child<QPushButton>(d, "按钮打开文件")->click();
    EXPECT_EQ(d.Text(), "中文\r\nok");
    ASSERT_EQ(files.shown.size(), 1u);
    EXPECT_EQ(files.shown[0].kind, ScriptedFilePicker::Kind::Open);
    EXPECT_EQ(files.shown[0].request.title, "读入文本：");
    EXPECT_EQ(files.shown[0].request.defaultSuffix, "txt");

    files.Queue({Path("utf.txt").toStdString()});
    QTest::keyClick(Child<QPlainTextEdit>(d, "编辑框输入区"), Qt::Key_O, Qt::ControlModifier);
    // The UTF-8 file's lone "\n" is read back as "\r\n".
    EXPECT_EQ(d.Text(), "中文\r\nok");

    files.QueueCancel();
    Child<QPushButton>(d, "按钮打开文件")->click();
    EXPECT_EQ(d.Text(), "中文\r\nok");

    files.Queue({Path("missing.txt").toStdString()});
    Child<QPushButton>(d, "按钮打开文件")->click();
    // A file that cannot be read replaces the text with an empty string.
    EXPECT_EQ(d.Text(), "");  // an unreadable file gives empty text
}

TEST_F(TextEntryFiles, RightClickDoesTheOtherOpen)
{
    TextEntryDialog d(Options("p", "x"), boxes, files);
    files.Queue({"/a"});
    // A right click runs the multi-file pick that normally belongs to file-name mode, appending
    // after a "\r\n".
    QTest::mouseClick(Child<QPushButton>(d, "按钮打开文件"), Qt::RightButton);
    EXPECT_EQ(d.Text(), "x\r\n/a");
    ASSERT_EQ(files.shown.size(), 1u);
    EXPECT_EQ(files.shown[0].kind, ScriptedFilePicker::Kind::OpenMany);
}

TEST_F(TextEntryFiles, SaveAsWritesGb18030AndReports)
{
    TextEntryDialog d(Options("p", "中文\r\n第二行"), boxes, files);
    files.Queue({Path("out.txt").toStdString()});
    QTest::keyClick(Child<QPlainTextEdit>(d, "编辑框输入区"), Qt::Key_S, Qt::ControlModifier);
    QFile out(Path("out.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The written bytes keep the editor's "\r\n" between the two lines.
    EXPECT_EQ(out.readAll(), QByteArray("\xD6\xD0\xCE\xC4\r\n\xB5\xDA\xB6\xFE\xD0\xD0"));
    ASSERT_EQ(files.shown.size(), 1u);
    EXPECT_EQ(files.shown[0].kind, ScriptedFilePicker::Kind::Save);
    EXPECT_EQ(files.shown[0].request.title, "另存编辑框中的文本数据到文件：");

    // The directory does not exist, so this write fails.
    files.Queue({Path("no/such/dir/out.txt").toStdString()});
    Child<QPushButton>(d, "按钮另存文件")->click();
    const auto asked = boxes.Asked();
    ASSERT_EQ(asked.size(), 2u);
    // Each save reports through a message box: first the success, then the failure.
    EXPECT_EQ(asked[0].text, "写出成功！");
    EXPECT_EQ(asked[0].caption, "信息：");
    EXPECT_EQ(asked[1].text, "写出失败！");
    // Saving never ends the dialog as confirmed.
    EXPECT_TRUE(d.isVisible() || !d.Confirmed());
    EXPECT_EQ(d.Text(), "中文\r\n第二行");
}

}  // namespace
}  // namespace vornix
