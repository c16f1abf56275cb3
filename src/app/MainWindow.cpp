/*
 * Builds the task window: a model over the task book feeds the list view, and the toolbar reuses
 * the hidden menu's actions, whose commands go to WindowActions. The current selection fills the
 * status bar and loads the editor. Status part 3 has two modes. A task's notes show on a single
 * line. The program's own messages show whole: the window widens up to the screen's width and the
 * text wraps if it still does not fit. SetStatusPart and CountdownLine may be called from other
 * threads and hop to the GUI thread. Two timers drive the silent update check and the opening of
 * the update wizard.
 */
#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/AboutBox.h"
#include "app/Pictures.h"
#include "app/SchedulerLoop.h"
#include "app/TaskListModel.h"
#include "app/TaskListView.h"
#include "app/ToolbarAccessibility.h"
#include "find/TaskBookRows.h"
#include "find/qt/FindDialog.h"
#include "platform/Log.h"
#include "platform/qt/DisplayPlatform.h"
#include "scheduler/Schedule.h"
#include "tasks/DateValue.h"
#include "ui_MainWindow.h"
#include "update/UpdateService.h"
#include "update/qt/UpdateStarter.h"

namespace vornix {

QString CaptionText(const LocalTime& now)
{
    return QStringLiteral("Vornix时间 - %1 %2")
        .arg(QString::fromStdString(DateText(now)), QString::fromStdString(WeekdayText(now.weekday)));
}

MainWindow::MainWindow(TaskBook& book, MessageBoxes& boxes, const Clock& clock,
                       WindowServices services, FindService& find, UpdateService& update, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()), book_(book), clock_(clock), boxes_(boxes),
      update_(update), findDialog_(find), updateWizard_(update)
{
    MakeToolbarButtonsPressable();
    ui_->setupUi(this);
    // The window is placed only where the platform honours placement; otherwise positioning is
    // left to the window system.
    if (PlacementHonoured())
        move(50, 50);  // the form gives the size only
    setWindowIcon(AppIcon());
    ui_->menuBar->setNativeMenuBar(false);
    ui_->menuBar->hide();  // the tree exists only as a popup menu

    // The model must exist before the view and the selection connections below, which all read it.
    model_ = new TaskListModel(book_, this);
    List()->SetTaskModel(model_);
    List()->setContextMenuPolicy(Qt::NoContextMenu);
    connect(List()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(); });
    // A reset drops the selection without telling; the status bar must not
    // keep the texts of tasks that are gone.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { selectedBeforeReset_ = List()->CurrentSelectedRow() >= 0; });
    // The status is refreshed only when a row was selected before the reset; otherwise the default
    // texts are already shown.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        if (selectedBeforeReset_)
            SelectionChanged();
        selectedBeforeReset_ = false;
    });
    // A rewritten task shows its new texts; a check box alone changes none of them.
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                // Refreshes only when the selected row lies inside the changed range. Either no
                // roles are given, meaning all roles changed, or the display text is among them.
                const int r = List()->CurrentSelectedRow();
                if (r >= topLeft.row() && r <= bottomRight.row() &&
                    (roles.isEmpty() || roles.contains(Qt::DisplayRole)))
                    ShowSelectedTask();
            });
    connect(List(), &TaskListView::rightButtonPressed, this,
            [this](const QPoint& pos) { FileMenu()->popup(pos); });

    // The toolbar carries the menu's own actions; the pictures go by button
    // index, and the buttons keep names of their own.
    const QList<QAction*> tools = ui_->工具条->actions();
    // Pictures are matched to buttons by position, so reordering the toolbar's actions changes
    // which picture each button gets.
    for (int i = 0; i < tools.size(); ++i)
        tools[i]->setIcon(ToolbarPicture(i));
    const std::pair<QAction*, const char*> buttonNames[] = {
        {ui_->actionTogglePanel, "toolPanel"},  {ui_->actionAddTask, "toolAdd"},
        {ui_->actionDeleteTasks, "toolDelete"}, {ui_->actionModifyTask, "toolModify"},
        {ui_->actionClearTasks, "toolClear"},   {ui_->actionStartAll, "toolStartAll"},
        {ui_->actionStopAll, "toolStopAll"},    {ui_->actionInvertAll, "toolInvertAll"},
        {ui_->actionInvertSelection, "toolSelect"}, {ui_->actionCheckUpdate, "toolUpdate"},
        {ui_->actionAbout, "toolAbout"},        {ui_->actionHideToTray, "toolTray"},
        {ui_->actionShutdown, "toolShutdown"},  {ui_->actionFind, "toolFind"},
        {ui_->actionExit, "toolExit"},
    };
    for (const auto& [action, name] : buttonNames)
        if (QWidget* button = ui_->工具条->widgetForAction(action))
            button->setObjectName(QLatin1String(name));
    // These two buttons become split buttons: a click runs the action, and the arrow opens the
    // menu.
    for (auto [action, menu] : {std::pair{ui_->actionInvertSelection, ui_->menuSelectRows},
                                std::pair{ui_->actionShutdown, ui_->menuQuickClose}}) {
        if (auto* button = qobject_cast<QToolButton*>(ui_->工具条->widgetForAction(action))) {
            button->setMenu(menu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    NameToolbarExtension(ui_->工具条);

    static const char* const initial[3] = {"目标时间:欲显示需选定时间任务",
                                           "进行时间:欲显示需选定时间任务",
                                           "备注信息:添加新时间任务请到参数面板"};
    for (int part = 0; part < 3; ++part) {
        auto* frame = new QWidget(ui_->状态条);
        frame->setObjectName(QStringLiteral("statusPart%1").arg(part));
        auto* layout = new QHBoxLayout(frame);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(3);
        auto* picture = new QLabel(frame);
        picture->setPixmap(StatusPicture(part).pixmap(16, 16));
        auto* text = new QLabel(QString::fromUtf8(initial[part]), frame);
        text->setObjectName(QStringLiteral("statusText%1").arg(part));
        // Task notes are the user's text, shown as typed, never as markup.
        text->setTextFormat(Qt::PlainText);
        text->setMinimumWidth(0);
        // The Ignored policy keeps a long text from widening the part; the width is set explicitly
        // below.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (part == 2) {
            // Wide enough for its first text and a whole countdown line; the
            // window grows with it where the font needs it.
            const QFontMetrics metrics(text->font());
            // Sized for the longer of the first hint and a countdown line, which is built with 15
            // and the power-off action name.
            notesNeed_ = std::max(metrics.horizontalAdvance(text->text()),
                                  metrics.horizontalAdvance(QString::fromStdString(
                                      CountdownText(15, CloseActionName(CloseAction::PowerOff))))) +
                         2 * text->margin() + 2;
        }
        layout->addWidget(picture);
        layout->addWidget(text, 1);
        statusText_[static_cast<std::size_t>(part)] = text;
        if (part < 2) {
            // As designed, or wider where a larger font needs it for the first text.
            const QMargins m = layout->contentsMargins();
            // For example, margins 2+2, a 16-pixel picture, spacing 3 and a 250-pixel text give
            // 273, which beats the 220 minimum.
            frame->setFixedWidth(std::max(220, m.left() + 16 + layout->spacing() + text->sizeHint().width() + m.right()));
            ui_->状态条->addWidget(frame);
        } else {
            // Part 3 takes all the remaining width through its stretch factor of 1.
            ui_->状态条->addWidget(frame, 1);
        }
    }

    // The first text of part 3 is the program's own: whole, like its messages.
    messageShown_ = true;

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("时钟1"));
    // Five-second interval for the silent update check.
    timer1_->setInterval(5000);
    connect(timer1_, &QTimer::timeout, this, &MainWindow::OnTimer1);
    timer2_ = new QTimer(this);
    timer2_->setObjectName(QStringLiteral("时钟2"));
    // Zero interval: when started, the timer fires on the next turn of the event loop. OnTimer2
    // stops it, so the wizard opens once.
    timer2_->setInterval(0);
    connect(timer2_, &QTimer::timeout, this, &MainWindow::OnTimer2);

    // Created after all widgets, because ConnectActions and the actions need them.
    actions_ = new WindowActions(*this, book_, boxes, std::move(services), this);
    ConnectActions();
}

MainWindow::~MainWindow()
{
    // Find scans read the book; none may run on once the window is gone.
    findDialog_.Close();
    // Its download and page work are the service's; the owner stops them.
    updateWizard_.Close();
}

void MainWindow::ConnectActions()
{
    WindowActions* c = actions_;
    auto on = [this](QAction* action, auto slot) { connect(action, &QAction::triggered, this, slot); };

    // Menu tree and toolbar alike. The three check items have already inverted
    // their mark when their command runs.
    on(ui_->actionTogglePanel, [c] { c->TogglePanel(); });
    on(ui_->actionAddTask, [c] { c->AddTask(); });
    on(ui_->actionDeleteTasks, [c] { c->DeleteSelected(); });
    on(ui_->actionModifyTask, [c] { c->ModifyTask(); });
    on(ui_->actionClearTasks, [c] { c->ClearTasks(); });
    on(ui_->actionStartAll, [c] { c->StartAll(); });
    on(ui_->actionStopAll, [c] { c->StopAll(); });
    on(ui_->actionInvertAll, [c] { c->InvertAll(); });
    on(ui_->actionSkipNext, [c] { c->HoldSelected(CommandKind::Skip); });
    on(ui_->actionUnskip, [c] { c->HoldSelected(CommandKind::Unskip); });
    on(ui_->actionPauseUntil, [c] { c->PauseSelected(); });
    on(ui_->actionResume, [c] { c->HoldSelected(CommandKind::Resume); });
    on(ui_->actionSelectAll, [c] { c->SelectAll(); });
    on(ui_->actionDeselectAll, [c] { c->DeselectAll(); });
    on(ui_->actionInvertSelection, [c] { c->InvertSelection(); });
    on(ui_->actionFind, [this] { OpenFindDialog(); });
    on(ui_->actionAutostart, [c] { c->ToggleAutostart(); });
    on(ui_->actionDeleteStopped, [c] { c->DeleteStopped(); });
    on(ui_->actionStopSound, [c] { c->StopSound(); });
    on(ui_->actionCheckUpdate, [this] { OpenUpdateWizard(); });
    on(ui_->actionAbout, [this] { OpenAboutBox(); });
    on(ui_->actionHideToTray, [c] { c->HideToTray(); });
    on(ui_->actionShutdown, [c] { c->QuickClose(1); });
    on(ui_->actionRestart, [c] { c->QuickClose(2); });
    on(ui_->actionLogOff, [c] { c->QuickClose(3); });
    on(ui_->actionSuspend, [c] { c->QuickClose(4); });
    on(ui_->actionHibernate, [c] { c->QuickClose(5); });
    on(ui_->actionForced, [c] { c->ToggleForced(); });
    on(ui_->actionMonitorOff, [c] { c->MonitorOff(); });
    on(ui_->actionExit, [c] { c->Exit(); });
}

TaskListView* MainWindow::List() const { return ui_->列表框; }
QToolBar* MainWindow::Toolbar() const { return ui_->工具条; }
QStatusBar* MainWindow::StatusBar() const { return ui_->状态条; }
QMenu* MainWindow::FileMenu() const { return ui_->menuFile; }
QAction* MainWindow::PanelAction() const { return ui_->actionTogglePanel; }
QAction* MainWindow::AutostartAction() const { return ui_->actionAutostart; }
QAction* MainWindow::ForcedAction() const { return ui_->actionForced; }

QString MainWindow::StatusText(int part) const
{
    // Any other part number gives an empty string instead of indexing past the three labels.
    return part >= 0 && part < 3 ? statusText_[static_cast<std::size_t>(part)]->text() : QString();
}

bool MainWindow::FillTaskList()
{
    // If loading fails, the columns are left as they are and false is returned to the caller.
    if (!book_.Load())
        return false;
    FitColumns();
    return true;
}

void MainWindow::FillRow(int row)
{
    model_->RefreshRow(row);
}

void MainWindow::FitColumns()
{
    List()->FitColumns();
}

void MainWindow::SelectionChanged()
{
    const int r = List()->CurrentSelectedRow();
    // Only a real selection is loaded into the editor; the status texts are updated either way.
    if (r >= 0)
        actions_->LoadSelectedIntoEditor(r);
    ShowSelectedTask();
}

void MainWindow::ShowSelectedTask()
{
    const int r = List()->CurrentSelectedRow();
    // The view's row is checked against the book as well, since the two can differ for a moment.
    if (r < 0 || r >= book_.Count()) {
        SetStatusOnGui(0, QStringLiteral("未选中时间任务"));
        SetStatusOnGui(1, QString());
        SetStatusOnGui(2, QString());
        return;
    }
    // Shows column 2 of the row and the task's notes. Setting part 3 here also leaves message
    // mode.
    SetStatusOnGui(0, QString::fromStdString(book_.CellText(r, 2)));
    SetStatusOnGui(2, QString::fromStdString(book_.State(r).notes));
}

void MainWindow::CheckBoxChanged(int row, int state)
{
    if (row < 0 || row >= book_.Count())
        return;
    // State 1 starts the task; any other state stops it.
    book_.SetStarted(row, state == 1);
}

QTimer* MainWindow::RunTimer() const
{
    // Null until a scheduler loop exists, and Tick does nothing in that case.
    return loop_ ? loop_->Timer() : nullptr;
}

void MainWindow::Tick()
{
    if (loop_)
        loop_->Tick();
}

void MainWindow::OnTrayMouse(TrayMouse mouse)
{
    switch (mouse) {
    case TrayMouse::LeftDown:
        // A left press toggles the window: hide it if it is shown, otherwise restore and raise it.
        if (isVisible()) {
            hide();
        } else {
            showNormal();
            raise();
            activateWindow();
        }
        break;
    case TrayMouse::RightUp:
        FileMenu()->popup(QCursor::pos());
        break;
    case TrayMouse::Other:
        break;
    }
}

void MainWindow::ExitProgram()
{
    // The flag tells closeEvent not to emit closeRequested for this close.
    exiting_ = true;
    close();
}

void MainWindow::SetStatusPart(int part, const std::string& text)
{
    const QString shown = QString::fromStdString(text);
    // The part-3 order matters here. SetStatusOnGui leaves message mode, then FitStatusMessage
    // enters it again, so text from this method always counts as a program message.
    auto show = [this, part, shown] {
        SetStatusOnGui(part, shown);
        if (part == 2)
            FitStatusMessage();
    };
    // The text is copied into a QString before the lambda captures it, so a queued call never
    // reads the caller's string.
    if (QThread::currentThread() == thread())
        show();
    else
        QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
}

void MainWindow::CountdownLine(const std::string& text, bool first)
{
    const QString shown = QString::fromStdString(text);
    // Queued even when called on the GUI thread, so the signal is always delivered from the event
    // loop.
    QMetaObject::invokeMethod(this, [this, shown, first] { emit countdownLine(shown, first); },
                              Qt::QueuedConnection);
}

void MainWindow::SetStatusOnGui(int part, const QString& text)
{
    if (part >= 0 && part < 3)
        statusText_[static_cast<std::size_t>(part)]->setText(text);
    // Leaving message mode clears the stored need. WrapStatusMessage then turns wrapping off and
    // resets the minimum height to 0.
    if (part == 2 && messageShown_) {
        // A task's notes take one line, as before.
        messageShown_ = false;
        messageNeed_ = 0;
        WrapStatusMessage();
    }
}

namespace {

int StatusTextNeed(const QLabel* text)
{
    // Width of the text plus both margins plus 2 pixels.
    return text->fontMetrics().horizontalAdvance(text->text()) + 2 * text->margin() + 2;
}

}  // namespace

void MainWindow::FitStatusMessage()
{
    // The program's own messages show whole: the window grows for one (not
    // past the screen), and what still does not fit wraps onto more lines.
    messageShown_ = true;
    messageNeed_ = StatusTextNeed(statusText_[2]);
    // Cleared so that a new message may widen the window again.
    grownForNotes_ = false;
    GrowForNotes();
    // Wrapping waits a turn of the event loop, until the growth has been laid out and the label
    // has its final width.
    QTimer::singleShot(0, this, [this] { WrapStatusMessage(); });
}

void MainWindow::WrapStatusMessage()
{
    QLabel* text = statusText_[2];
    // Wraps only in message mode, on a label already laid out, when the text needs more than the
    // width. Example: a need of 500 on a 300-pixel label wraps, with the minimum height set to
    // heightForWidth(300).
    const bool wrap = messageShown_ && text->width() > 0 && StatusTextNeed(text) > text->width();
    // Properties are set only when they change, so a deferred call does not cause a needless
    // relayout.
    if (text->wordWrap() != wrap)
        text->setWordWrap(wrap);
    const int lines = wrap ? text->heightForWidth(text->width()) : 0;
    if (text->minimumHeight() != lines)
        text->setMinimumHeight(lines);
}

void MainWindow::OpenFindDialog()
{
    findDialog_.Open(List(), std::make_shared<TaskBookRows>(book_), TaskColumnNames(), this, false);
}

void MainWindow::OpenUpdateWizard()
{
    WizardServices services;
    services.boxes = &boxes_;
    updateWizard_.Open(services);
}

void MainWindow::OpenAboutBox()
{
    AboutBox::Open();
}

void MainWindow::OnTimer1()
{
    // Both timers are handed over, so the check can start timer2_ when the wizard should open.
    StartSilentUpdateCheck(timer1_, timer2_, boxes_, update_.Work());
}

void MainWindow::OnTimer2()
{
    timer2_->stop();
    OpenUpdateWizard();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Growth that was skipped while the window was hidden is retried once it is shown.
    GrowForNotes();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Covers the window being restored after it was minimised.
    if (event->type() == QEvent::WindowStateChange)
        GrowForNotes();
}

void MainWindow::GrowForNotes()
{
    // Once laid out, the window grows by what status part 3 lacks; not while
    // minimised, where X11 would map it as normal after a resize. A minimum
    // width on the label would reach the window system as a size hint, with
    // the same effect on a window started minimised.
    if (grownForNotes_ || isMinimized() || !isVisible())
        return;
    // Set before the deferred resize, so only one growth per message or first show is queued.
    grownForNotes_ = true;
    QTimer::singleShot(0, this, [this] {
        // Example: width 800 and 150 pixels missing, with a 1920-pixel screen and 10 pixels of
        // frame. The new width is min(950, max(800, 1910)) = 950. The window never shrinks.
        const int missing = std::max(notesNeed_, messageNeed_) - statusText_[2]->width();
        if (missing <= 0)
            return;
        int wide = width() + missing;
        if (const QScreen* s = screen())
            wide = std::min(wide, std::max(width(), s->availableGeometry().width() - (frameGeometry().width() - width())));
        if (wide > width())
            resize(wide, height());
    });
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The message's lines follow the part's new width.
    if (messageShown_)
        QTimer::singleShot(0, this, [this] { WrapStatusMessage(); });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // closeRequested is emitted for every close except the one ExitProgram starts.
    if (!exiting_)
        emit closeRequested();
    event->accept();
    QMainWindow::closeEvent(event);
    // ended is emitted at most once, however many times the window is closed.
    if (!ended_) {
        ended_ = true;
        emit ended();
    }
}

}  // namespace vornix
