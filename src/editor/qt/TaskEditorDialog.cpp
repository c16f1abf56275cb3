/*
 * The non-modal Qt panel for writing one time task. Values and SetValues move the controls' state
 * through EditorValues, two TimeEntryBoxes keep the time and system-time boxes as HH:MM:SS fields,
 * and the browse and text buttons fill the action boxes through the FilePicker and the text entry
 * dialog. Closing only hides the panel and unchecks its action. StoreEditorToRecord converts the
 * values with EditorToTask and refuses a task, with a hint, before the TaskBook is touched;
 * LoadRecordToEditor merges a record into the current values, so controls the record does not
 * speak for keep their state.
 */
#include "editor/qt/TaskEditorDialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QGroupBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include "editor/EditorRecord.h"
#include "editor/FilePicker.h"
#include "editor/qt/TextEntryDialog.h"
#include "platform/qt/DisplayPlatform.h"
#include "platform/qt/FitTexts.h"
#include "tasks/DateValue.h"
#include "tasks/DirectionMarks.h"
#include "tasks/TaskBook.h"
#include "ui_TaskEditorDialog.h"

namespace vornix {

namespace {

// Qt's std::string conversions, which read and write UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A box narrower than its text shows the text's start, as the user reads it.
void ShowFromStart(QLineEdit* box, const QString& text)
{
    box->setText(text);
    box->setCursorPosition(0);
}

// Only the year, month and day of the local time are used; the time of day is dropped.
QDate ToQDate(double value)
{
    const LocalTime t = LocalTimeOf(value);
    return QDate(t.year, t.month, t.day);
}

// Title, filter text and 1-based starting filter of one browse button's dialog.
struct BrowseDialogSetup {
    const char* title;
    const char* filter;
    int filterIndex;
};

// Audio starts on its fourth filter, the combined supported formats, and Open on its eighth, all
// files; Visit and any value outside the enum take the web page setup. The audio filter's trailing
// '|' is ignored by ParseFileFilter.
BrowseDialogSetup DialogSetupOf(BrowseTarget target)
{
    switch (target) {
    case BrowseTarget::Audio:
        return {"选择一个具有意义的音频来提示",
                "Wav音频|*.wav|Mid序列|*.mid|Mp3音乐|*.mp3|支持格式|*.wav;*.mid;*.mp3|全部文件|*.*|", 4};
    case BrowseTarget::Open:
        return {"运行程序或打开文件或执行命令行",
                "Exe程序|*.exe|Txt文本|*.txt|Rar压缩|*.rar|Mp3音频|*.mp3|Jpg图像|*.jpg|Lnk快捷|*.lnk|"
                "Url网址|*.url|全部文件|*.*",
                8};
    case BrowseTarget::Visit:
        break;
    }
    return {"调用浏览器打开一个网址", "Htm网页|*.htm|Html网页|*.html|Url网址|*.url|全部文件|*.*", 1};
}

}  // namespace

TaskEditorDialog::TaskEditorDialog(QAction* panelAction, FilePicker& files, const Clock& clock,
                                   QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TaskEditorDialog>()), panelAction_(panelAction),
      files_(files), timeBox_(clock), systemTimeBox_(clock)
{
    ui_->setupUi(this);
    // Non-modal: the other windows stay usable while the panel is open.
    setModal(false);
    if (PlacementHonoured())
        move(50, 50);

    // Taken from the given clock, so the date box starts on the clock's date.
    const QDate today = ToQDate(DateValueOf(clock.LocalNow()));
    // The two top radio buttons sit on these captions: keep the text clear of them.
    for (QGroupBox* g : {ui_->分组框时间点, ui_->分组框仅定时})
        g->setStyleSheet(QStringLiteral("QGroupBox::title { padding-left: 12px; }"));

    // The three radio groups, each exclusive on its own.
    const std::initializer_list<std::initializer_list<QRadioButton*>> groups = {
        {ui_->单选框固定点, ui_->单选框定时器},
        {ui_->单选框每天, ui_->单选框仅一次, ui_->单选框星期, ui_->单选框日期},
        {ui_->单选框正计时, ui_->单选框倒计时, ui_->单选框系统计时}};
    // A QButtonGroup is exclusive by default and is parented to the dialog, which deletes it;
    // radios in different groups do not affect each other.
    for (const auto& members : groups) {
        auto* group = new QButtonGroup(this);
        for (QRadioButton* r : members)
            group->addButton(r);
    }

    ui_->日期框->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    ui_->日期框->setDate(today);
    // Numbers are read with a decimal point whatever the desktop's language.
    auto* amount = new QDoubleValidator(ui_->编辑框计时);
    amount->setLocale(QLocale::c());
    ui_->编辑框计时->setValidator(amount);
    // The hour, minute and second boxes take whole numbers only, again in the C locale.
    for (QLineEdit* e : {ui_->编辑框时, ui_->编辑框分, ui_->编辑框秒}) {
        auto* whole = new QIntValidator(e);
        whole->setLocale(QLocale::c());
        e->setValidator(whole);
    }

    QStyle* s = style();
    const QStyle::StandardPixmap pictures[5] = {QStyle::SP_FileDialogDetailedView,
                                                QStyle::SP_BrowserReload, QStyle::SP_MediaPlay,
                                                QStyle::SP_CommandLink, QStyle::SP_FileDialogInfoView};
    QLabel* pictureLabels[5] = {ui_->图片框1, ui_->图片框2, ui_->图片框3, ui_->图片框4, ui_->图片框5};
    // Each of the five picture labels shows a standard style icon at 24 by 24 pixels.
    for (int i = 0; i < 5; ++i)
        pictureLabels[i]->setPixmap(s->standardIcon(pictures[i]).pixmap(24, 24));

    // Created: both time boxes take over their edit boxes and show the time.
    ui_->编辑框时间->SetEntryBox(&timeBox_);
    ui_->编辑框系统计时->SetEntryBox(&systemTimeBox_);
    // With both edit boxes given their entry boxes, Attach with zero fill prepares each one and
    // writes the clock's time, such as 09:05:07.
    timeBox_.Attach(ui_->编辑框时间, true);
    systemTimeBox_.Attach(ui_->编辑框系统计时, true);
    // The panel's action shows it as open; HideAsClosed unchecks it.
    if (panelAction_)
        panelAction_->setChecked(true);

    // The four link labels take keyboard focus and pass their events to eventFilter, which handles
    // clicks and keys on them.
    for (QLabel* link : {ui_->切换计时, ui_->切换日期方式, ui_->时间实时, ui_->计时实时}) {
        link->setFocusPolicy(Qt::StrongFocus);
        link->installEventFilter(this);
    }
    // Matches the frames and the link to the current timerEntryMode_.
    ShowTimerEntryMode();
    // Laid out in pixels for a smaller font than most desktops have.
    GrowFormToShowTexts(this);

    connect(ui_->按钮播放音频, &QPushButton::clicked, this, [this] { Browse(BrowseTarget::Audio); });
    connect(ui_->按钮打开文件, &QPushButton::clicked, this, [this] { Browse(BrowseTarget::Open); });
    connect(ui_->按钮访问网址, &QPushButton::clicked, this, [this] { Browse(BrowseTarget::Visit); });
    connect(ui_->按钮弹出提示, &QPushButton::clicked, this, &TaskEditorDialog::EditPopupText);
    connect(ui_->按钮备注信息, &QPushButton::clicked, this, &TaskEditorDialog::EditNotesText);
    // Only checking the box emits the request; unchecking it does nothing here.
    connect(ui_->选择框任务组件, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked)
            emit loadSelectedRequested();
    });
}

TaskEditorDialog::~TaskEditorDialog()
{
    // The edit boxes outlive the two time boxes (children go last).
    ui_->编辑框时间->SetEntryBox(nullptr);
    ui_->编辑框系统计时->SetEntryBox(nullptr);
}

EditorValues TaskEditorDialog::Values() const
{
    EditorValues v;
    v.fixedPoint = ui_->单选框固定点->isChecked();
    // With none of the first three day radios checked, the day reads as a given date.
    if (ui_->单选框每天->isChecked())
        v.day = FixedDay::EveryDay;
    else if (ui_->单选框仅一次->isChecked())
        v.day = FixedDay::Once;
    else if (ui_->单选框星期->isChecked())
        v.day = FixedDay::Weekdays;
    else
        v.day = FixedDay::GivenDate;
    const QCheckBox* weekdays[7] = {ui_->选择框一, ui_->选择框二, ui_->选择框三, ui_->选择框四,
                                    ui_->选择框五, ui_->选择框六, ui_->选择框日};
    for (std::size_t i = 0; i < 7; ++i)
        v.weekdays[i] = weekdays[i]->isChecked();
    v.weekLimit = ui_->选择框限定周->isChecked();
    const QCheckBox* weeks[5] = {ui_->选择框周一, ui_->选择框周二, ui_->选择框周三, ui_->选择框周四,
                                 ui_->选择框尾余};
    for (std::size_t i = 0; i < 5; ++i)
        v.weeks[i] = weeks[i]->isChecked();
    const QDate d = ui_->日期框->date();
    // The picked day goes back to a date value through DateValueOf, the reverse of ToQDate.
    v.date = DateValueOf(d.year(), d.month(), d.day());
    // The time boxes are read through their inner edit, which holds the HH:MM:SS text.
    v.time = S(ui_->编辑框时间->Edit()->text());

    if (ui_->单选框系统计时->isChecked())
        v.timer = TimerKind::SystemTiming;
    else if (ui_->单选框正计时->isChecked())
        v.timer = TimerKind::CountUp;
    else
        v.timer = TimerKind::CountDown;
    v.loop = ui_->选择框循环启动->isChecked();
    v.amount = S(ui_->编辑框计时->text());
    // currentIndex is -1 when no unit is selected; TimerTotalSeconds then counts 1 second per
    // unit.
    v.unitIndex = ui_->组合框单位->currentIndex();
    v.hours = S(ui_->编辑框时->text());
    v.minutes = S(ui_->编辑框分->text());
    v.seconds = S(ui_->编辑框秒->text());
    v.systemTime = S(ui_->编辑框系统计时->Edit()->text());

    v.popupOn = ui_->选择框弹出提示->isChecked();
    v.popup = S(ui_->编辑框弹出提示->text());
    v.audioOn = ui_->选择框播放音频->isChecked();
    v.audio = S(ui_->编辑框播放音频->text());
    v.openOn = ui_->选择框打开文件->isChecked();
    v.open = S(ui_->编辑框打开文件->text());
    v.visitOn = ui_->选择框访问网址->isChecked();
    v.visit = S(ui_->编辑框访问网址->text());
    v.closeOn = ui_->选择框关闭电脑->isChecked();
    // -1 when nothing is chosen, which EditorToTask turns into an empty action text.
    v.closeIndex = ui_->组合框关闭电脑->currentIndex();
    v.forced = ui_->选择框强制执行->isChecked();

    v.startNow = ui_->选择框立即启动->isChecked();
    v.notesOn = ui_->选择框备注信息->isChecked();
    v.notes = S(ui_->编辑框备注信息->text());
    return v;
}

void TaskEditorDialog::SetValues(const EditorValues& v)
{
    (v.fixedPoint ? ui_->单选框固定点 : ui_->单选框定时器)->setChecked(true);
    // Each radio is in an exclusive group, so checking one unchecks the others of its group.
    switch (v.day) {
    case FixedDay::EveryDay: ui_->单选框每天->setChecked(true); break;
    case FixedDay::Once: ui_->单选框仅一次->setChecked(true); break;
    case FixedDay::Weekdays: ui_->单选框星期->setChecked(true); break;
    case FixedDay::GivenDate: ui_->单选框日期->setChecked(true); break;
    }
    QCheckBox* weekdays[7] = {ui_->选择框一, ui_->选择框二, ui_->选择框三, ui_->选择框四,
                              ui_->选择框五, ui_->选择框六, ui_->选择框日};
    for (std::size_t i = 0; i < 7; ++i)
        weekdays[i]->setChecked(v.weekdays[i]);
    ui_->选择框限定周->setChecked(v.weekLimit);
    QCheckBox* weeks[5] = {ui_->选择框周一, ui_->选择框周二, ui_->选择框周三, ui_->选择框周四,
                           ui_->选择框尾余};
    for (std::size_t i = 0; i < 5; ++i)
        weeks[i]->setChecked(v.weeks[i]);
    // Only the date part is shown, as ToQDate drops the time of day.
    ui_->日期框->setDate(ToQDate(v.date));
    ui_->编辑框时间->SetText(v.time);

    switch (v.timer) {
    case TimerKind::CountUp: ui_->单选框正计时->setChecked(true); break;
    case TimerKind::CountDown: ui_->单选框倒计时->setChecked(true); break;
    case TimerKind::SystemTiming: ui_->单选框系统计时->setChecked(true); break;
    }
    ui_->选择框循环启动->setChecked(v.loop);
    ShowFromStart(ui_->编辑框计时, Q(v.amount));
    // setCurrentIndex(-1) leaves no item chosen, matching the -1 that Values reads back for none.
    ui_->组合框单位->setCurrentIndex(v.unitIndex);
    ui_->编辑框时->setText(Q(v.hours));
    ui_->编辑框分->setText(Q(v.minutes));
    ui_->编辑框秒->setText(Q(v.seconds));
    ui_->编辑框系统计时->SetText(v.systemTime);

    ui_->选择框弹出提示->setChecked(v.popupOn);
    ShowFromStart(ui_->编辑框弹出提示, Q(v.popup));
    ui_->选择框播放音频->setChecked(v.audioOn);
    ShowFromStart(ui_->编辑框播放音频, Q(v.audio));
    ui_->选择框打开文件->setChecked(v.openOn);
    ShowFromStart(ui_->编辑框打开文件, Q(v.open));
    ui_->选择框访问网址->setChecked(v.visitOn);
    ShowFromStart(ui_->编辑框访问网址, Q(v.visit));
    ui_->选择框关闭电脑->setChecked(v.closeOn);
    ui_->组合框关闭电脑->setCurrentIndex(v.closeIndex);
    ui_->选择框强制执行->setChecked(v.forced);

    ui_->选择框立即启动->setChecked(v.startNow);
    ui_->选择框备注信息->setChecked(v.notesOn);
    ShowFromStart(ui_->编辑框备注信息, Q(v.notes));
}

void TaskEditorDialog::ToggleTimerEntryMode()
{
    timerEntryMode_ = !timerEntryMode_;
    ShowTimerEntryMode();
}

void TaskEditorDialog::ShowTimerEntryMode()
{
    // Exactly one of the two frames is visible: hours, minutes and seconds in entry mode, amount
    // and unit otherwise.
    ui_->外形框时分秒->setVisible(timerEntryMode_);
    ui_->外形框单个单位->setVisible(!timerEntryMode_);
    // The link marks the active mode: filled for hour/minute/second.
    QLabel* link = ui_->切换计时;
    link->setProperty("activeMode", timerEntryMode_ ? QStringLiteral("时分秒") : QStringLiteral("单位"));
    link->setStyleSheet(timerEntryMode_ ? QStringLiteral("color: #1060d0; font-weight: bold;")
                                        : QString());
    link->setToolTip(timerEntryMode_ ? QStringLiteral("当前按时、分、秒输入，点击改为数量和单位")
                                     : QStringLiteral("当前按数量和单位输入，点击改为时、分、秒"));
}

bool TaskEditorDialog::DateCalendarStyle() const
{
    return ui_->日期框->calendarPopup();
}

void TaskEditorDialog::ToggleDateStyle()
{
    // The date is read before and set again after switching the popup style, so the shown day
    // stays the same.
    const QDate kept = ui_->日期框->date();
    ui_->日期框->setCalendarPopup(!ui_->日期框->calendarPopup());
    ui_->日期框->setDate(kept);
}

void TaskEditorDialog::SetTimeToNow()
{
    timeBox_.SetToTime();
}

void TaskEditorDialog::SetSystemTimeToNow()
{
    systemTimeBox_.SetToTime();
}

void TaskEditorDialog::Browse(BrowseTarget target)
{
    // Visit, and any other target, fills the web address box.
    QLineEdit* box = target == BrowseTarget::Audio  ? ui_->编辑框播放音频
                     : target == BrowseTarget::Open ? ui_->编辑框打开文件
                                                    : ui_->编辑框访问网址;
    const BrowseDialogSetup setup = DialogSetupOf(target);
    FileDialogRequest request;
    request.title = setup.title;
    request.filter = setup.filter;
    request.filterIndex = setup.filterIndex;
    // Only a box that names an existing file starts the dialog there; placeholder texts and
    // addresses are not files and leave no initial file.
    const QFileInfo named(box->text());
    if (!box->text().isEmpty() && named.isFile())
        request.initialFile = S(box->text());
    // A cancelled dialog leaves the box as it was.
    if (const auto picked = files_.OpenFile(request))
        ShowFromStart(box, Q(*picked));
}

void TaskEditorDialog::EditPopupText()
{
    // The box changes only when OpenTextEntry reports acceptance; TextEntryResult then holds the
    // edited text.
    if (OpenTextEntry(S(ui_->编辑框弹出提示->text()), "请输入您想要提示自己的信息："))
        ShowFromStart(ui_->编辑框弹出提示, Q(TextEntryResult()));
}

void TaskEditorDialog::EditNotesText()
{
    if (OpenTextEntry(S(ui_->编辑框备注信息->text()), "请输入新时间任务的备注信息：", "备注"))
        ShowFromStart(ui_->编辑框备注信息, Q(TextEntryResult()));
}

bool TaskEditorDialog::TaskComponentsOn() const
{
    return ui_->选择框任务组件->isChecked();
}

void TaskEditorDialog::HideAsClosed()
{
    // Unchecks the panel's action so that it shows the panel as closed.
    if (panelAction_)
        panelAction_->setChecked(false);
    hide();
}

void TaskEditorDialog::reject()
{
    // Escape and the dialog's reject path hide the panel instead of ending it with a result.
    HideAsClosed();
}

void TaskEditorDialog::closeEvent(QCloseEvent* event)
{
    // The panel and everything in it live until the program ends.
    event->ignore();
    HideAsClosed();
}

bool TaskEditorDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A left press, or Space, Return or Enter, on one of the four links runs its action and is
    // consumed; every other event goes on to QDialog.
    const bool clicked = event->type() == QEvent::MouseButtonPress &&
                         static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    // Without a mouse: Tab reaches the link, Space or Enter does its work.
    const bool keyed = event->type() == QEvent::KeyPress &&
                       (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    if (clicked || keyed) {
        if (watched == ui_->切换计时) {
            ToggleTimerEntryMode();
            return true;
        }
        if (watched == ui_->切换日期方式) {
            ToggleDateStyle();
            return true;
        }
        if (watched == ui_->时间实时) {
            SetTimeToNow();
            return true;
        }
        if (watched == ui_->计时实时) {
            SetSystemTimeToNow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int StoreEditorToRecord(TaskEditorDialog& editor, TaskBook& book, int recordNumber, bool overwrite,
                        std::string* hint)
{
    // The checks run in order: timer length, direction marks, then whether a weekday rule can ever
    // fire; the first failure writes its hint (when hint is given) and returns 0 before the book
    // is touched.
    const auto task = EditorToTask(editor.Values(), editor.TimerEntryMode());
    if (!task) {
        if (hint)
            *hint = kTimerTooLongHint;
        return 0;
    }
    if (const auto field = FieldWithDirectionMark(*task)) {
        if (hint)
            *hint = DirectionMarkHint(*field);
        return 0;
    }
    if (const auto never = NeverDueHint(*task)) {
        if (hint)
            *hint = *never;
        return 0;
    }
    if (overwrite) {
        // recordNumber is 1-based and Replace takes a 0-based index, so record 3 replaces row 2;
        // success returns the same number.
        if (!book.Replace(recordNumber - 1, *task)) {
            if (hint)
                *hint = book.LastErrorText();
            return 0;
        }
        return recordNumber;
    }
    // Add gives a 0-based row, or a negative number on failure; row 0 is returned as record 1,
    // which keeps 0 for failure.
    const int row = book.Add(*task);
    if (row < 0) {
        if (hint)
            *hint = book.LastErrorText();
        return 0;
    }
    return row + 1;
}

void LoadRecordToEditor(TaskEditorDialog& editor, const TimeTask& task)
{
    // Starting from the current values lets the controls that LoadTaskIntoEditor does not set keep
    // their state.
    EditorValues values = editor.Values();
    LoadTaskIntoEditor(task, editor.TimerEntryMode(), values);
    editor.SetValues(values);
}

}  // namespace vornix
