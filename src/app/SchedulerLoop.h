#pragma once
// Drives the scheduler once a second from the window thread: owns the timer
// `时钟运行` and hands everything else to the Qt-free Scheduler.
#include <QObject>

#include <functional>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "scheduler/BookTaskList.h"
#include "scheduler/Scheduler.h"

class QAbstractItemModel;
class QTimer;

namespace vornix {

class SchedulerLoop final : public QObject {
    Q_OBJECT
public:
    // Timers the book adds or switches on count from then on this clock.
    SchedulerLoop(TaskBook& book, const Clock& clock, QObject* parent = nullptr);
    ~SchedulerLoop() override;

    QTimer* Timer() const { return timer_; }
    Scheduler& Core() { return scheduler_; }
    BookTaskList& List() { return list_; }

    // The local time of each tick goes here (the caption).
    void SetTickOut(std::function<void(const LocalTime&)> out) { tickOut_ = std::move(out); }
    // The tray tip's line about the next reminder ("" for none), when it changes.
    void SetNextLineOut(std::function<void(const std::string&)> out) { nextOut_ = std::move(out); }
    // Tasks were added, changed, removed, started or stopped in this model.
    void WatchModel(QAbstractItemModel* model);

    std::string NextLine() const { return nextLine_; }
    // Reminders due besides the tasks (snoozed ones) count as next too.
    void SetOtherNext(std::function<std::optional<NextReminder>()> other) { otherNext_ = std::move(other); }
    // The next task or other reminder, whichever comes first.
    std::optional<NextReminder> Next() const;

public slots:
    // One tick: the seconds since the last handled one, then this one.
    void Tick();
    // The same out of turn: after a wake-up or a change of the wall clock.
    void CatchUpNow();
    // Works the next reminder out again (soon, once for a burst of changes).
    void TasksChanged();
    // The same at once.
    void UpdateNext();

private:
    void Report(const LocalTime& now);

    // While an import adds its rows, the next reminder waits this long at a time.
    static constexpr int kWhileAddingMs = 100;

    TaskBook& book_;
    BookTaskList list_;
    Scheduler scheduler_;
    QTimer* timer_ = nullptr;
    QTimer* nextTimer_ = nullptr;
    std::function<void(const LocalTime&)> tickOut_;
    std::function<void(const std::string&)> nextOut_;
    std::function<std::optional<NextReminder>()> otherNext_;
    std::string nextLine_;
    bool nextKnown_ = false;
};

}  // namespace vornix
