/*
 * Implements the text entry dialog and the OpenTextEntry call that drives it. OpenTextEntry copies
 * its arguments into the process-wide options record and builds a TextEntryDialog with the current
 * message-box and file-picker services. It waits in a local event loop while the dialog is shown,
 * then copies the dialog's result into the shared result record before deleting the dialog. Inside
 * the dialog, Confirm, Cancel, reject and closeEvent all end in Finish, which acts once and fixes
 * both the confirmed flag and the result text. Text passes through ToBox and FromBox, so callers
 * see CR LF line breaks while the widget holds LF.
 */
#include "editor/qt/TextEntryDialog.h"

#include <algorithm>

#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include "editor/FilePicker.h"
#include "editor/TextMeasure.h"
#include "editor/qt/QtFilePicker.h"
#include "platform/MessageBoxes.h"
#include "platform/TextCodec.h"
#include "platform/qt/QtMessageBoxes.h"
#include "ui_TextEntryDialog.h"

namespace vornix {

namespace {

// Filters are description and pattern pairs, each followed by a bar.
constexpr const char* kTextFilter = "Win文本(*.txt)|*.txt|\r\n所有文档(*.*)|*.*|";
constexpr const char* kPickFilter = "全部文件|*.*|TXT文件|*.txt|";

// Overrides set by SetTextEntryServices; a null member means the real Qt implementation is used
// instead.
struct Services {
    MessageBoxes* boxes = nullptr;
    FilePicker* files = nullptr;
};

Services& CurrentServices()
{
    static Services services;
    return services;
}

// Falls back to one QtMessageBoxes created the first time no override is set.
MessageBoxes& Boxes()
{
    if (CurrentServices().boxes)
        return *CurrentServices().boxes;
    static QtMessageBoxes* real = new QtMessageBoxes;  // lives for the process
    return *real;
}

// Falls back to a function-local QtFilePicker, constructed on first need.
FilePicker& Files()
{
    if (CurrentServices().files)
        return *CurrentServices().files;
    static QtFilePicker real;
    return real;
}

// Text of the dialog last opened by OpenTextEntry, emptied when the next one opens.
std::string& ResultRecord()
{
    static std::string result;
    return result;
}

// Each CR LF pair becomes LF, e.g. "a\r\nb" becomes "a\nb"; a lone CR is left as it is.
QString ToBox(const std::string& text)
{
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Each LF becomes CR LF, e.g. "a\nb" becomes "a\r\nb".
std::string FromBox(QString text)
{
    return text.replace('\n', QStringLiteral("\r\n")).toStdString();
}

}  // namespace

TextEntryOptions& CurrentTextEntryOptions()
{
    static TextEntryOptions options;
    return options;
}

// Replaces both overrides at once, so passing null for one restores its real implementation for
// later dialogs.
void SetTextEntryServices(MessageBoxes* boxes, FilePicker* files)
{
    CurrentServices() = Services{boxes, files};
}

std::string TextEntryResult()
{
    return ResultRecord();
}

bool OpenTextEntry(const std::string& initialText, const std::string& prompt,
                   const std::string& caption, int inputMode, bool visible, bool fileNameMode,
                   int contentWidth, int inputHeight, QWidget* parent, bool modal)
{
    TextEntryOptions& options = CurrentTextEntryOptions();
    options.initialText = initialText;
    options.prompt = prompt;
    options.caption = caption;
    options.inputMode = inputMode;
    options.visible = visible;
    options.fileNameMode = fileNameMode;
    options.contentWidth = contentWidth;
    options.inputHeight = inputHeight;
    options.parent = parent;

    // Emptied so that, while this dialog runs, TextEntryResult gives no text from an earlier one.
    ResultRecord().clear();
    // The parent is read through the QPointer, so a parent already destroyed gives a dialog with
    // no parent.
    auto* dialog = new TextEntryDialog(options, Boxes(), Files(), options.parent.data());
    dialog->setModal(modal);
    if (visible) {
        // Non-modal, the caller still waits here while the rest of the program runs.
        QEventLoop loop;
        // Every Finish calls done(), whose finished signal ends the wait.
        QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
        dialog->show();
        // If show left the dialog hidden, nothing would ever quit the loop, so the wait is
        // skipped.
        if (dialog->isVisible())
            loop.exec(modal ? QEventLoop::DialogExec : QEventLoop::AllEvents);
    }
    // A hidden dialog could never be answered: it ends at once, unconfirmed.
    const bool confirmed = dialog->Confirmed();
    // Copied before the delete, since the result text is held by the dialog.
    ResultRecord() = dialog->ResultText();
    delete dialog;
    return confirmed;
}

TextEntryDialog::TextEntryDialog(const TextEntryOptions& options, MessageBoxes& boxes,
                                 FilePicker& files, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TextEntryDialog>()), boxes_(boxes), files_(files)
{
    ui_->setupUi(this);
    // Buttons keep their designed widths unless the font needs more.
    for (QPushButton* button : {ui_->按钮打开文件, ui_->按钮另存文件, ui_->按钮确认, ui_->按钮取消})
        button->resize(std::max(button->width(), button->sizeHint().width()), button->height());
    // The save button is moved no further left than the open button's width plus 8, so a widened
    // open button does not run under it.
    ui_->按钮另存文件->move(std::max(ui_->按钮另存文件->x(), ui_->按钮打开文件->width() + 8),
                          ui_->按钮另存文件->y());
    prompt_ = options.prompt;
    ui_->编辑框提示->setText(ToBox(options.prompt));
    // A screen reader says what to type when the text area takes the focus.
    ui_->编辑框输入区->setAccessibleDescription(ToBox(options.prompt));
    setWindowTitle(QString::fromStdString(options.caption));
    ui_->编辑框输入区->setPlainText(ToBox(options.initialText));
    // Taken back from the widget, not from the options, so Changed compares the widget's own text
    // with itself.
    initialPlain_ = ui_->编辑框输入区->toPlainText();
    // Only mode 1 is read-only; any other value leaves the text editable.
    ui_->编辑框输入区->setReadOnly(options.inputMode == 1);

    if (options.fileNameMode) {
        ui_->按钮打开文件->setText(QStringLiteral("选择(&X)..."));
        // The tag decides what a left click does in Open: "1" reads a file into the box, "0" picks
        // file names.
        ui_->按钮打开文件->setProperty("tag", QStringLiteral("0"));
    } else {
        ui_->按钮打开文件->setText(QStringLiteral("打开(&D)..."));
        ui_->按钮打开文件->setProperty("tag", QStringLiteral("1"));
    }
    ui_->按钮另存文件->setVisible(!options.fileNameMode);
    confirmed_ = false;

    int w = width();
    int h = height();
    // Zero keeps the designed size; otherwise 10 pixels are added for the 5-pixel margins LayOut
    // leaves on each side.
    if (options.contentWidth != 0)
        w = options.contentWidth + 10;
    if (options.inputHeight != 0) {
        // The prompt is measured at the width it will wrap to: contentWidth 300, inputHeight 200,
        // a prompt needing 24 and a 30-pixel button frame give 24 + 200 + 30 + 10 = 264.
        const int wrap = options.contentWidth != 0 ? options.contentWidth : ui_->编辑框提示->width();
        h = PromptHeight(wrap) + options.inputHeight +
            ui_->外形框按钮容器->height() + 10;
    }
    resize(w, h);
    LayOut();

    // Takes on the parent's stay-on-top flag so the dialog does not open behind its parent.
    if (parent && parent->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint, true);

    connect(ui_->按钮确认, &QPushButton::clicked, this, &TextEntryDialog::Confirm);
    connect(ui_->按钮取消, &QPushButton::clicked, this, &TextEntryDialog::Cancel);
    connect(ui_->按钮打开文件, &QPushButton::clicked, this, [this] { Open(false); });
    connect(ui_->按钮另存文件, &QPushButton::clicked, this, &TextEntryDialog::SaveAs);
    // The filter handles the Ctrl keys in the text area and right clicks on the open button.
    ui_->编辑框输入区->installEventFilter(this);
    ui_->按钮打开文件->installEventFilter(this);
    ui_->编辑框输入区->setFocus();
}

TextEntryDialog::~TextEntryDialog() = default;

std::string TextEntryDialog::Text() const
{
    return FromBox(ui_->编辑框输入区->toPlainText());
}

bool TextEntryDialog::Changed() const
{
    return ui_->编辑框输入区->toPlainText() != initialPlain_;
}

// Returns the larger of the measured height and the label's own height for this width; an empty
// prompt returns the measured height alone.
int TextEntryDialog::PromptHeight(int width) const
{
    // The designed 12 pixels a line are for a smaller font than most desktops
    // have: grown to what the font needs, never shrunk.
    const int designed = MeasureTextHeight(prompt_, width);
    if (prompt_.empty())
        return designed;
    return std::max(designed, ui_->编辑框提示->heightForWidth(width));
}

// Places the children by hand: the button frame along the bottom with 5-pixel side margins, cancel
// at the frame's right edge, confirm 5 pixels left of it, the prompt at the top, and the text area
// from 7 pixels below the prompt down to the frame.
void TextEntryDialog::LayOut()
{
    const int cw = width();
    const int ch = height();
    const int w = cw - 10;
    QFrame* frame = ui_->外形框按钮容器;
    frame->setGeometry(5, ch - frame->height(), w, frame->height());
    QPushButton* cancel = ui_->按钮取消;
    QPushButton* confirm = ui_->按钮确认;
    cancel->move(frame->width() - cancel->width(), cancel->y());
    confirm->move(cancel->x() - 5 - confirm->width(), confirm->y());

    QLabel* prompt = ui_->编辑框提示;
    prompt->setGeometry(5, prompt->y(), w, PromptHeight(w));
    // With no prompt the text area starts 7 pixels from the top and the hidden prompt takes no
    // space.
    const int bottom = prompt_.empty() ? 0 : prompt->y() + prompt->height();
    ui_->编辑框输入区->setGeometry(5, bottom + 7, w, frame->y() - (bottom + 7));
    prompt->setVisible(!prompt_.empty());
}

void TextEntryDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayOut();
}

void TextEntryDialog::Open(bool other)
{
    // Tag "0" with a right click gives readTag false and other true; they differ, so a file is
    // read, under the file-name title.
    const bool readTag = ui_->按钮打开文件->property("tag").toString() == QStringLiteral("1");
    if (readTag != other)
        ReadFileIntoBox(readTag);
    else
        PickFileNames();
}

void TextEntryDialog::ReadFileIntoBox(bool readTitle)
{
    FileDialogRequest request;
    request.title = readTitle ? "读入文本：" : "选择文件名：";
    request.filter = kTextFilter;
    request.defaultSuffix = "txt";
    const auto path = files_.OpenFile(request);
    if (!path)
        return;
    // A file that cannot be opened still replaces the box's text, with whatever DecodeTextFile
    // makes of zero bytes.
    QFile file(QString::fromStdString(*path));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    ui_->编辑框输入区->setPlainText(
        ToBox(DecodeTextFile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))));
}

void TextEntryDialog::PickFileNames()
{
    FileDialogRequest request;
    request.title = "请选择文件名（允许多个连选）：";
    request.filter = kPickFilter;
    const std::vector<std::string> picked = files_.OpenFiles(request);
    if (picked.empty())
        return;
    ui_->编辑框输入区->setPlainText(ToBox(AppendFileNames(Text(), picked)));
    // The caret goes to the end, after the names just added.
    ui_->编辑框输入区->moveCursor(QTextCursor::End);
}

void TextEntryDialog::SaveAs()
{
    // Ctrl+S also reaches here, so the button hidden in file-name mode blocks saving here too.
    if (ui_->按钮另存文件->isHidden())
        return;
    FileDialogRequest request;
    request.title = "另存编辑框中的文本数据到文件：";
    request.filter = kTextFilter;
    request.defaultSuffix = "txt";
    const auto path = files_.SaveFile(request);
    if (!path)
        return;
    // The UTF-8 text from toStdString is re-encoded to GB18030 before writing.
    const std::string bytes = Utf8ToGb18030(Text());
    QFile file(QString::fromStdString(*path));
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Success needs the open, a complete write and the flush; if any of them fails, the failure
    // message is shown.
    if (ok)
        ok = file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
             static_cast<qint64>(bytes.size());
    if (ok)
        ok = file.flush();
    file.close();
    BoxRequest box;
    box.text = std::string("写出") + (ok ? "成功！" : "失败！");
    box.icon = BoxIcon::Information;
    boxes_.Ask(box);
}

void TextEntryDialog::Confirm()
{
    Finish(true);
}

void TextEntryDialog::Cancel()
{
    Finish(false);
}

bool TextEntryDialog::MayDiscard()
{
    // Unchanged text is discarded without asking; otherwise only a Yes answer allows it.
    if (!Changed())
        return true;
    BoxRequest box;
    box.text = "您已经对文档做了修改，请问真的要放弃吗？";
    box.icon = BoxIcon::Question;
    box.buttons = BoxButtons::YesNo;
    return boxes_.Ask(box) == BoxAnswer::Yes;
}

void TextEntryDialog::Finish(bool confirmed)
{
    // A second ending, such as a close after done() or Ctrl+Enter after a cancel, is ignored, so
    // the first outcome stands.
    if (finished_)
        return;
    finished_ = true;
    confirmed_ = confirmed;
    // A cancel leaves the result empty, so TextEntryResult gives nothing.
    result_ = confirmed ? Text() : std::string();
    done(confirmed ? QDialog::Accepted : QDialog::Rejected);
}

// Once finished, Finish returns at once, so a late reject changes nothing.
void TextEntryDialog::reject()
{
    // Escape and the window's close request: same rule as the close box.
    if (finished_ || MayDiscard())
        Finish(false);
}

void TextEntryDialog::closeEvent(QCloseEvent* event)
{
    if (finished_) {
        event->accept();
        return;
    }
    // Answering No keeps the dialog open with its text.
    if (!MayDiscard()) {
        event->ignore();
        return;
    }
    Finish(false);
    event->accept();
}

bool TextEntryDialog::eventFilter(QObject* watched, QEvent* event)
{
    // ShortcutOverride is claimed first so window-level shortcuts do not take these keys; the
    // KeyPress that follows then does the action.
    if (watched == ui_->编辑框输入区 &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is dropped so that Ctrl with the keypad Enter counts as Ctrl+Enter.
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        // Only Ctrl alone qualifies; Ctrl+Shift+A, for example, goes to the widget's normal
        // handling.
        if (mods == Qt::ControlModifier) {
            const int k = key->key();
            const bool ours = k == Qt::Key_A || k == Qt::Key_S || k == Qt::Key_O ||
                              k == Qt::Key_Return || k == Qt::Key_Enter;
            if (ours && event->type() == QEvent::ShortcutOverride) {
                event->accept();  // keep the key for us, not for a window shortcut
                return true;
            }
            if (ours) {
                if (k == Qt::Key_A)
                    ui_->编辑框输入区->selectAll();
                else if (k == Qt::Key_S)
                    SaveAs();
                else if (k == Qt::Key_O)
                    Open(false);
                else
                    Confirm();
                return true;
            }
        }
    }
    // A right-button release on the open button does the other action; returning true stops the
    // button's own handling.
    if (watched == ui_->按钮打开文件 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        Open(true);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace vornix
