#pragma once
// The actions of a fired task, run on a thread of their own: audio, opens,
// visits, the close-system step with its 15-second countdown, the reminder.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/ShellOpener.h"
#include "platform/SleepInhibitor.h"
#include "platform/SoundPlayer.h"
#include "scheduler/PowerControl.h"
#include "scheduler/SchedulerTick.h"
#include "scheduler/Snoozes.h"
#include "tasks/TaskState.h"

namespace vornix {

// Receives status bar texts from worker threads; the implementation hands
// them to the GUI thread.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void SetStatusPart(int part, const std::string& text) = 0;
    // The close countdown's line once more (first: its first second), also
    // given to SetStatusPart; an empty line once the countdown is over. For
    // where the status bar cannot be seen.
    virtual void CountdownLine(const std::string& /*text*/, bool /*first*/) {}
};

// Shared by every running close-system action: false while a confirmation is
// open, true once any has been answered. Every countdown polls it.
extern std::atomic<bool> shutdownAnswered;

// "关机", "重启", "注销", "休眠", "冬眠" for the system kinds; empty otherwise.
std::string CloseActionName(CloseAction action);
std::string CloseConfirmText(const std::string& name);
std::string CountdownText(int secondsLeft, const std::string& name);
std::string CountdownStoppedText(const std::string& name);

// "应于 08:00" (with the seconds when not 0, the date when another day) for
// a reminder shown a minute or more after its time; "" otherwise or when the
// time is not known (INT64_MIN). Local seconds as LocalSecondOf counts them.
std::string LateText(std::int64_t dueLocalSecond, std::int64_t nowLocalSecond);

// Caption "时间到了", exclamation icon, above every window; OK or Yes/No.
BoxAnswer ShowReminderBox(MessageBoxes& boxes, const std::string& text, bool yesNo);
// The reminder of a task (OK box) with its notes and the snooze lengths.
ReminderRequest ReminderOf(const std::string& text, const std::string& notes,
                           std::vector<int> snoozeMinutes);

struct ActionServices {
    SoundPlayer& sound;
    ShellOpener& shell;
    MessageBoxes& boxes;
    PowerControl& power;
    StatusSink& status;
    const Clock& clock;
    // Held while a close-system confirmation counts down; none when empty.
    SleepInhibitor* sleep = nullptr;
    // Where a reminder put off goes; none: the reminder box has no snooze.
    SnoozeList* snoozes = nullptr;
    // Makes the runner's threads (throws std::system_error when none can be
    // had); std::thread when empty.
    std::function<std::thread(std::function<void()>)> makeThread = {};
};

// Firings running their steps (sound, opens, monitor) at once; more wait in turn.
inline constexpr int kFiringThreads = 8;
// Boxes (reminders, confirmations, failures) firings wait on at once; more
// wait until one is answered.
inline constexpr int kReminderThreads = 16;
// Close-system confirmations counting down at once, apart from the other
// boxes: reminders left open all day must not keep a power-off waiting.
inline constexpr int kCloseThreads = 4;
// The reminders of one tick shown each in a box of its own; the rest share one.
inline constexpr int kRemindersShownSingly = 5;

// Runs action sequences and countdowns on threads it owns. The destructor
// waits for all of them, so the services must outlive it.
class ActionRunner {
public:
    explicit ActionRunner(const ActionServices& services);
    ~ActionRunner();
    ActionRunner(const ActionRunner&) = delete;
    ActionRunner& operator=(const ActionRunner&) = delete;

    // Queues the firing of the copy and returns at once: its steps run on one
    // of a few threads, its boxes on another.
    void Launch(int position, TaskState copy);
    // Launch for everything one tick fired: past the first few, its
    // reminders are shown together in one box.
    void LaunchBatch(std::vector<Firing> firings);
    // Launch, in the form the tick takes.
    ActionLauncher Launcher();
    // Firings that wait because no thread could be made try again (once a second).
    void ResumeQueued();
    // Blocks until every firing queued so far (and every countdown) has ended.
    // On the GUI thread, only once nothing can still need it: a monitor-off
    // step and a box shown for a worker wait for the GUI thread (shut those
    // services down first).
    void WaitAll();
    // Quitting: takes every box of a firing down, ends the countdowns without
    // acting and runs no further step or firing. Returns at once.
    void RequestStop();
    // RequestStop, then WaitAll.
    void Stop();
    // Quitting: RequestStop, then waits until every firing has ended or until
    // `until`, whichever comes first. Returns how many threads are still
    // running; the runner must then be kept (KeepUntilExit), not destroyed.
    int StopUntil(std::chrono::steady_clock::time_point until);
    // True when no firing or countdown runs or waits.
    bool Idle();

    // The sequence itself, on the calling thread; a close step starts its
    // countdown on a new thread.
    void RunTaskActions(int position, std::shared_ptr<const TaskState> state);
    // The countdown itself, on the calling thread.
    // The firing's confirmation box goes down, and its sleep hold is let go, when the countdown acts.
    struct CloseFiring;
    void ShutdownCountdown(int position, std::shared_ptr<const TaskState> state,
                           std::shared_ptr<CloseFiring> firing);

private:
    using Job = std::function<void()>;
    // A few threads that take jobs from one queue in turn.
    struct Lane {
        explicit Lane(int most) : limit(most) {}
        int limit = 0;
        std::deque<Job> queue;
        int threads = 0;  // started and not ended
        int busy = 0;     // running a job
    };
    struct Worker {
        std::thread thread;
        bool done = false;
    };
    struct Batch;

    // The power call, at most once per firing.
    void CloseOnce(const TaskState& state, CloseFiring& firing);
    // The steps before any box: sound, opens, visits, monitor. Returns the
    // items that could not be started, as shown.
    std::vector<std::string> RunSteps(const TaskState& s);
    // The close confirmation and the reminder.
    void RunBoxes(int position, const std::shared_ptr<const TaskState>& state);
    // One firing's steps ended: its boxes are queued, and after the last of
    // the batch the summary and the failures.
    void StepsEnded(int position, const std::shared_ptr<const TaskState>& state, Batch& batch,
                    std::vector<std::string> failed);

    void Post(Lane& lane, std::vector<Job> jobs);
    // An opening that failed after it started: shown with any others that
    // come before its box is up.
    void OpenFailedLater(const std::string& item, const std::string& why);
    void ShowFailures(const std::vector<std::string>& lines, std::size_t total);
    // Starts the threads the queues want. The status line to show: about the
    // queue when no thread could be had for it, "" when threads came back,
    // none otherwise. With mutex_ held.
    std::optional<std::string> StartQueued();
    bool StartWorker(Lane& lane, std::string& why);  // with mutex_ held
    void Work(Lane& lane, std::list<Worker>::iterator self);
    std::thread MakeThread(std::function<void()> body);
    bool AllDone() const;  // with mutex_ held
    // The countdown's own thread.
    void Start(std::function<void()> body);
    void ReapFinished();  // with mutex_ held
    // Asks through the boxes so that RequestStop can take the box down.
    BoxAnswer Ask(BoxRequest request);
    // The same for a reminder that can be put off: the minutes chosen, 0 for done.
    int AskReminder(ReminderRequest request);

    ActionServices services_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Worker> workers_;
    Lane steps_{kFiringThreads};
    Lane boxes_{kReminderThreads};
    Lane closes_{kCloseThreads};
    bool stalled_ = false;  // firings wait with no thread to run them (told once)
    std::vector<std::string> lateFailed_;  // the first few since the last box
    std::size_t lateTotal_ = 0;
    bool latePosted_ = false;  // their box is queued and not yet up
    std::atomic<bool> stopping_{false};
    std::list<std::shared_ptr<BoxCloser>> openBoxes_;  // with mutex_ held
};

// "另有 N 个提醒", then the reminders it stands for, the first few of them.
std::string SummaryText(std::size_t count, const std::vector<std::string>& names);

}  // namespace vornix
