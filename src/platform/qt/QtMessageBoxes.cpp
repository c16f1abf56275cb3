/*
 * Shows message boxes for callers on any thread and hands each caller its answer. A call on the
 * object's own thread runs the box modally with exec and tracks it in modal_. A call from another
 * thread queues a Pending record to that thread, where ShowForWorker opens a non-modal box, and
 * the caller blocks on the record's condition variable until Finish marks it done. A BoxCloser can
 * take a box down early, and Shutdown, at quit or destruction, answers every open or waiting box
 * as unanswered.
 */
#include "platform/qt/QtMessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <algorithm>

namespace vornix {

// One worker's box, shared by the worker, the queued call, the finished handler and the closer
// hook, so it outlives whichever lets go first; mutex guards done, answer and snoozeChosen, and
// done turns true only once.
struct QtMessageBoxes::Pending {
    BoxRequest request;
    std::vector<int> snooze;
    int snoozeChosen = 0;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    BoxAnswer answer = BoxAnswer::Ok;
    QPointer<QMessageBox> box;  // GUI thread only
};

namespace {

// Pixels added to the caption's width for the title bar's window buttons: a 200-pixel caption asks
// for a 300-pixel spacer.
constexpr int kTitleBarButtonsRoom = 100;

// What a box that was closed without a button, or never shown, counts as:
// a question is refused, a notice acknowledged.
BoxAnswer Unanswered(const BoxRequest& request)
{
    return request.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
}

// Snooze buttons are custom, so standardButton gives none for them: a snooze on a yes/no box
// counts as No, on a notice as Ok.
BoxAnswer AnswerOf(int button, const BoxRequest& request)
{
    switch (button) {
    case QMessageBox::Yes:
        return BoxAnswer::Yes;
    case QMessageBox::No:
        return BoxAnswer::No;
    case QMessageBox::Ok:
        return BoxAnswer::Ok;
    default:
        return Unanswered(request);
    }
}

}  // namespace

QMessageBox* CreateMessageBox(const BoxRequest& request)
{
    auto* box = new QMessageBox();
    box->setWindowTitle(QString::fromStdString(request.caption));
    QString text = QString::fromStdString(request.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Box texts carry what users and pages typed (find keywords, task notes): never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    switch (request.icon) {
    case BoxIcon::None:
        box->setIcon(QMessageBox::NoIcon);
        break;
    case BoxIcon::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case BoxIcon::Exclamation:
        box->setIcon(QMessageBox::Warning);
        break;
    case BoxIcon::Question:
        box->setIcon(QMessageBox::Question);
        break;
    }
    if (request.buttons == BoxButtons::YesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(request.noByDefault ? QMessageBox::No : QMessageBox::Yes);
        // Esc or the close button answers No, matching Unanswered for a question.
        box->setEscapeButton(QMessageBox::No);
        // The program speaks Chinese; Qt's own button texts would be English.
        box->button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
        box->button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
        box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    }
    if (request.topmost)
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (request.keepFocus)
        box->setAttribute(Qt::WA_ShowWithoutActivating);
    // The box sizes itself to its text; the title bar needs room for the
    // caption too (and the window buttons), or the caption is cut.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        // A zero-height spacer in a new bottom row across all columns widens the grid to caption
        // plus buttons without adding height.
        const int titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle()) + kTitleBarButtonsRoom;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
    return box;
}

namespace {
constexpr char kSnoozeProperty[] = "vornixSnoozeMinutes";
constexpr char kEndedProperty[] = "vornixEndedUnanswered";
}

// The first button carries the full label, later ones only their minutes; each keeps its minutes
// in a property that SnoozeChosen reads back.
void AddSnoozeButtons(QMessageBox* box, const std::vector<int>& minutes)
{
    bool first = true;
    for (int m : minutes) {
        const QString text = first ? QStringLiteral("稍后提醒 %1 分钟").arg(m)
                                   : QStringLiteral("%1 分钟").arg(m);
        QAbstractButton* button = box->addButton(text, QMessageBox::ActionRole);
        // Read out alone, "10 分钟" would not say what it does.
        button->setAccessibleName(QStringLiteral("稍后提醒 %1 分钟").arg(m));
        button->setProperty(kSnoozeProperty, m);
        first = false;
    }
}

// 0 when the box closed without a click or the clicked button is not a snooze button.
int SnoozeChosen(QMessageBox* box)
{
    QAbstractButton* clicked = box->clickedButton();
    if (!clicked)
        return 0;
    const QVariant m = clicked->property(kSnoozeProperty);
    return m.isValid() ? m.toInt() : 0;
}

QtMessageBoxes::QtMessageBoxes(QObject* parent) : QObject(parent)
{
    // Lets Shutdown release waiting workers before the event loop ends.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &QtMessageBoxes::Shutdown);
}

QtMessageBoxes::~QtMessageBoxes()
{
    Shutdown();
}

BoxAnswer QtMessageBoxes::Ask(const BoxRequest& request)
{
    return Show(request, {}, nullptr);
}

// Returns the snooze minutes chosen, 0 for any other ending; the answer is dropped.
int QtMessageBoxes::AskReminder(const ReminderRequest& request)
{
    int minutes = 0;
    Show(request.box, request.snoozeMinutes, &minutes);
    return minutes;
}

BoxAnswer QtMessageBoxes::Show(const BoxRequest& request, const std::vector<int>& snooze, int* minutes)
{
    // Without a QApplication no widget can be made, so callers get the unanswered default at once.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return Unanswered(request);

    // On the object's own thread the queued path would wait on the very loop it blocks, so the box
    // runs its own loop with exec.
    if (QThread::currentThread() == thread()) {
        {
            std::lock_guard lock(mutex_);
            if (shutDown_)
                return Unanswered(request);
        }
        if (request.closer && request.closer->Closed())
            return Unanswered(request);
        std::unique_ptr<QMessageBox> box(CreateMessageBox(request));
        AddSnoozeButtons(box.get(), snooze);
        bool takenDown = false;
        QPointer<QMessageBox> open(box.get());
        modal_.push_back(open);
        // The hook only queues the close and sets takenDown; it is cleared right after exec,
        // before box and takenDown leave scope.
        if (request.closer) {
            QMessageBox* raw = box.get();
            request.closer->OnClose([raw, &takenDown] {
                QMetaObject::invokeMethod(raw, [raw, &takenDown] {
                    takenDown = true;
                    raw->close();
                }, Qt::QueuedConnection);
            });
        }
        box->exec();
        modal_.erase(std::remove(modal_.begin(), modal_.end(), open), modal_.end());
        if (request.closer)
            request.closer->OnClose(nullptr);
        // Shutdown marks the boxes it closes, so they count as unanswered whatever button the
        // close leaves recorded.
        if (takenDown || box->property(kEndedProperty).toBool())
            return Unanswered(request);
        if (minutes)
            *minutes = SnoozeChosen(box.get());
        return AnswerOf(box->standardButton(box->clickedButton()), request);
    }

    auto pending = std::make_shared<Pending>();
    pending->request = request;
    pending->snooze = snooze;
    {
        std::lock_guard lock(mutex_);
        // Checked under the same lock as the push: a record added before Shutdown swaps the list
        // is answered by it, and none is added after, so no worker waits forever.
        if (shutDown_)
            return Unanswered(request);
        pending_.push_back(pending);
    }
    QMetaObject::invokeMethod(this, [this, pending] { ShowForWorker(pending); }, Qt::QueuedConnection);

    // Only this worker waits; `this` is not touched again, it may be gone by now.
    std::unique_lock lock(pending->mutex);
    pending->answered.wait(lock, [&] { return pending->done; });
    if (minutes)
        *minutes = pending->snoozeChosen;
    return pending->answer;
}

void QtMessageBoxes::ShowForWorker(std::shared_ptr<Pending> pending)
{
    {
        std::lock_guard lock(pending->mutex);
        // Shutdown or a closer may have answered the record before this queued call ran.
        if (pending->done)
            return;
    }
    const std::shared_ptr<BoxCloser> closer = pending->request.closer;
    if (closer && closer->Closed()) {
        Forget(pending, Unanswered(pending->request));
        return;
    }
    QMessageBox* box = CreateMessageBox(pending->request);
    AddSnoozeButtons(box, pending->snooze);
    // The box deletes itself once closed; pending->box, a QPointer, then reads null.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // Changing the modality drops the stay-on-top hint; put it back.
    if (pending->request.topmost)
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    pending->box = box;
    // finished fires for every close, by button, closer or Shutdown; snoozeChosen is kept only if
    // nothing answered first, and Forget's Finish is then a no-op.
    connect(box, &QMessageBox::finished, this, [this, pending, box] {
        {
            std::lock_guard lock(pending->mutex);
            if (!pending->done)
                pending->snoozeChosen = SnoozeChosen(box);
        }
        Forget(pending, AnswerOf(box->standardButton(box->clickedButton()), pending->request));
    });
    if (closer) {
        // The worker is released at once; the box follows on this thread. The
        // hook is cleared before the box can go, so `box` is alive here.
        closer->OnClose([pending, box] {
            Finish(pending, Unanswered(pending->request));
            QMetaObject::invokeMethod(box, [box] { box->close(); }, Qt::QueuedConnection);
        });
    }
    box->show();
    MoveOffOtherBoxes(box);
    box->raise();
    if (!pending->request.keepFocus)
        box->activateWindow();
}

// Last step for a worker box: answers it, detaches the closer hook and drops it from pending_, so
// other boxes no longer see it.
void QtMessageBoxes::Forget(const std::shared_ptr<Pending>& pending, BoxAnswer answer)
{
    Finish(pending, answer);
    if (pending->request.closer)
        pending->request.closer->OnClose(nullptr);
    std::lock_guard lock(mutex_);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), pending), pending_.end());
}

void QtMessageBoxes::MoveOffOtherBoxes(QMessageBox* box)
{
    constexpr int kStep = 24;
    std::vector<QPoint> taken;
    {
        std::lock_guard lock(mutex_);
        for (const auto& p : pending_)
            if (p->box && p->box != box && p->box->isVisible())
                taken.push_back(p->box->pos());
    }
    // Example: others at (100,100) and (124,124), this one at (100,100): it steps to (124,124),
    // then (148,148), which is free; n taken spots need at most n steps.
    QPoint at = box->pos();
    // Each box due in the same second opens a step lower and to the right.
    for (std::size_t tries = 0; tries <= taken.size(); ++tries) {
        if (std::find(taken.begin(), taken.end(), at) == taken.end())
            break;
        at += QPoint(kStep, kStep);
    }
    if (at != box->pos())
        box->move(at);
}

// Only the first answer counts and wakes the waiting worker; later calls change nothing.
void QtMessageBoxes::Finish(const std::shared_ptr<Pending>& pending, BoxAnswer answer)
{
    std::lock_guard lock(pending->mutex);
    if (pending->done)
        return;
    pending->done = true;
    pending->answer = answer;
    pending->answered.notify_all();
}

void QtMessageBoxes::Shutdown()
{
    std::vector<std::shared_ptr<Pending>> pending;
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
        // pending_ is emptied at once, so OpenBoxes and MoveOffOtherBoxes see no box from here on.
        pending.swap(pending_);
    }
    // Boxes open on this thread, innermost first: each returns from its own loop.
    if (QThread::currentThread() == thread()) {
        for (auto it = modal_.rbegin(); it != modal_.rend(); ++it) {
            if (QMessageBox* box = it->data()) {
                box->setProperty(kEndedProperty, true);
                box->close();
            }
        }
    }
    for (const auto& p : pending) {
        Finish(p, Unanswered(p->request));
        if (p->request.closer)
            p->request.closer->OnClose(nullptr);
        if (p->box) {
            // Disconnected first, so the closing box's finished handler does not run Forget for
            // this already answered record.
            p->box->disconnect(this);
            p->box->close();
        }
    }
}

// Lists only visible boxes opened for other threads; boxes run by exec on this thread live in
// modal_ and are not returned.
std::vector<QMessageBox*> QtMessageBoxes::OpenBoxes() const
{
    std::vector<QMessageBox*> boxes;
    std::lock_guard lock(mutex_);
    for (const auto& p : pending_)
        if (p->box && p->box->isVisible())
            boxes.push_back(p->box.data());
    return boxes;
}

}  // namespace vornix
