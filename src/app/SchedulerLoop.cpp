/*
 * Runs the scheduler from Qt. The one-second timer calls Tick, and a change reported by the
 * scheduler or by a watched model schedules a new reckoning of the next reminder, whose line goes
 * out only when it differs. That reckoning goes through a zero-interval single-shot timer, so a
 * burst of TasksChanged calls collapses into one UpdateNext on the next event-loop pass. The book
 * uses the clock for the loop's lifetime.
 */
#include "app/SchedulerLoop.h"

#include <QAbstractItemModel>
#include <QTimer>

#include "scheduler/Schedule.h"

namespace vornix {

SchedulerLoop::SchedulerLoop(TaskBook& book, const Clock& clock, QObject* parent)
    : QObject(parent), book_(book), list_(book), scheduler_(list_, clock)
{
    book_.SetBootClock(&clock);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("时钟运行"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &SchedulerLoop::Tick);
    nextTimer_ = new QTimer(this);
    nextTimer_->setSingleShot(true);
    nextTimer_->setInterval(0);
    connect(nextTimer_, &QTimer::timeout, this, &SchedulerLoop::UpdateNext);
}

SchedulerLoop::~SchedulerLoop()
{
    // Clears the book's clock pointer, so the book holds no clock once the loop is gone.
    book_.SetBootClock(nullptr);
}

void SchedulerLoop::WatchModel(QAbstractItemModel* model)
{
    connect(model, &QAbstractItemModel::modelReset, this, &SchedulerLoop::TasksChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, &SchedulerLoop::TasksChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &SchedulerLoop::TasksChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &SchedulerLoop::TasksChanged);
}

void SchedulerLoop::Tick()
{
    Report(scheduler_.Tick());
}

void SchedulerLoop::CatchUpNow()
{
    Report(scheduler_.CatchUpNow());
}

void SchedulerLoop::Report(const LocalTime& now)
{
    // A fired or missed task has a new next time (or none); not worked out every second.
    if (scheduler_.Changed())
        TasksChanged();
    if (tickOut_)
        tickOut_(now);
}

void SchedulerLoop::TasksChanged()
{
    nextTimer_->start(0);
}

std::optional<NextReminder> SchedulerLoop::Next() const
{
    std::optional<NextReminder> next = scheduler_.Next();
    if (otherNext_)
        if (std::optional<NextReminder> other = otherNext_())
            if (!next || LocalSecondOf(other->due) < LocalSecondOf(next->due))
                next = std::move(other);
    return next;
}

void SchedulerLoop::UpdateNext()
{
    // An import's rows are scheduled after its last slice: working the next
    // reminder out over the whole book after every slice would be wasted.
    if (book_.IsAdding()) {
        nextTimer_->start(kWhileAddingMs);
        return;
    }
    const std::string line = NextReminderLine(Next());
    // The first result is always sent, even an empty line; after that only changes are sent.
    if (nextKnown_ && line == nextLine_)
        return;
    nextKnown_ = true;
    nextLine_ = line;
    if (nextOut_)
        nextOut_(nextLine_);
}

}  // namespace vornix
