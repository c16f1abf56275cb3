/*
 * Carries out what a due task does once it fires, on worker threads spread over three lanes. The
 * steps lane plays sound, opens files and sites and switches the monitor off; the boxes lane shows
 * reminders and failure lists; the closes lane runs the confirmation and countdown for closing the
 * system. Firings launched together share one Batch record, and the last one to finish its steps
 * posts one summary box for the reminders past the first few and one box for the items that could
 * not be opened. Threads are started on demand up to each lane's limit, listed in workers_ and
 * joined by ReapFinished. RequestStop empties the queues and closes the open boxes, and WaitAll
 * waits until no listed thread is left.
 */
#include "scheduler/ActionRunner.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/Log.h"
#include "scheduler/NextDue.h"
#include "scheduler/Schedule.h"
#include "scheduler/Scheduler.h"
#include "tasks/DateValue.h"

namespace vornix {

// RunBoxes sets this to false when a close confirmation is shown and to true once it is answered;
// the countdown thread polls it to know when to stop.
std::atomic<bool> shutdownAnswered{false};

namespace {

// The countdown runs 15 rounds of one second each, checking every 10 ms whether to stop.
constexpr int kCountdownSeconds = 15;
constexpr int kPollMilliseconds = 10;

// An error from status counts as "no file", so RunSteps reports the sound file as missing.
bool FileExists(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// A path inside a status bar line: control characters would break it.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return text;
}

// A step that cannot be carried out when the task fires is not silent: the
// log has it and the status bar shows it.
void Report(StatusSink& status, LogArea area, const std::string& logLine, const std::string& shown)
{
    LogWarning(area, logLine);
    status.SetStatusPart(2, OneLine(shown));
}

// Opens every "|"-separated item in order; an empty item opens nothing. With
// a status sink, items that cannot be found are reported instead of opened.
// Items that could not be started are logged and added to `failed`.
void OpenEach(ShellOpener& shell, std::string_view list, std::vector<std::string>& failed,
              StatusSink* status = nullptr)
{
    // start may reach list.size() itself, so the item after the last bar is still read. Example:
    // "a||b" opens a, skips the empty item, then opens b; "a|" opens a, and its trailing empty
    // item opens nothing.
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t bar = list.find('|', start);
        if (bar == std::string_view::npos)
            bar = list.size();
        if (bar > start) {
            const std::string item(list.substr(start, bar - start));
            // Only the open list is passed a status sink, so missing files show on the status bar,
            // while the visit list goes to the shell unchecked.
            if (status && !shell.CanFind(item)) {
                Report(*status, LogArea::Open, "cannot find " + item, "找不到要打开的文件：" + item);
                start = bar + 1;
                continue;
            }
            try {
                // A non-empty reason means the item could not be started; it is logged and kept
                // for the failure box.
                const std::string why = shell.TryOpen(item);
                if (!why.empty()) {
                    LogWarning(LogArea::Open, "cannot start " + item + ": " + why);
                    failed.push_back("无法打开：" + item + "（" + why + "）");
                }
            } catch (const std::exception&) {
                // One item that cannot be opened costs neither the others
                // nor the steps after them.
            }
        }
        start = bar + 1;
    }
}

// Reminders a summary names, and failures a box lists, one a line.
constexpr std::size_t kSummaryNamed = 10;
constexpr std::size_t kFailuresNamed = 5;

// Lines are joined with CRLF, the separator every box text here uses.
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

}  // namespace

std::string CloseActionName(CloseAction action)
{
    const CloseKindInfo* kind = FindCloseKind(action);
    return kind ? kind->name : std::string();
}

std::string CloseConfirmText(const std::string& name)
{
    return "您设定了到时间执行【" + name +
           "】动作\r\n\r\n请问是否继续该动作（您只有 15 秒考虑时间，请看状态栏）？";
}

std::string CountdownText(int secondsLeft, const std::string& name)
{
    return "时间已到，Vornix将于 " + std::to_string(secondsLeft) + " 秒后执行【" + name + "】动作";
}

std::string CountdownStoppedText(const std::string& name)
{
    return "已终止【" + name + "】动作！";
}

namespace {

// Every reminder and close confirmation gets this caption, the exclamation icon and the topmost
// flag; yesNo picks Yes/No buttons over a single OK.
BoxRequest TimeUpBox(const std::string& text, bool yesNo)
{
    BoxRequest request;
    request.caption = "时间到了";
    request.text = text;
    request.icon = BoxIcon::Exclamation;
    request.buttons = yesNo ? BoxButtons::YesNo : BoxButtons::Ok;
    request.topmost = true;
    return request;
}

}  // namespace

// Returns an empty string when there was no last firing (INT64_MIN) or it came less than a minute
// late. The date is added only when the due time and now fall on different days, and seconds only
// when they are not zero. Example: due at 08:00:00 and shown at 08:05 the same day gives "应于
// 08:00"; due at 23:59:30 the day before gives that date, then "23:59:30".
std::string LateText(std::int64_t dueLocalSecond, std::int64_t nowLocalSecond)
{
    if (dueLocalSecond == INT64_MIN || nowLocalSecond - dueLocalSecond < 60)
        return {};
    const LocalTime due = LocalTimeOfSecond(dueLocalSecond);
    const LocalTime now = LocalTimeOfSecond(nowLocalSecond);
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    std::string text = "应于 ";
    if (due.year != now.year || due.month != now.month || due.day != now.day) {
        LocalTime day = due;
        day.hour = day.minute = day.second = 0;
        text += DateText(day) + " ";
    }
    text += two(due.hour) + ":" + two(due.minute);
    if (due.second != 0)
        text += ":" + two(due.second);
    return text;
}

BoxAnswer ShowReminderBox(MessageBoxes& boxes, const std::string& text, bool yesNo)
{
    return boxes.Ask(TimeUpBox(text, yesNo));
}

ReminderRequest ReminderOf(const std::string& text, const std::string& notes,
                           std::vector<int> snoozeMinutes)
{
    return ReminderRequest{TimeUpBox(text, false), notes, std::move(snoozeMinutes)};
}

// count may be larger than the names given, because LaunchBatch keeps at most kSummaryNamed names;
// the ellipsis line stands for the rest. Example: 12 summarized reminders with 10 names give the
// count 12, ten name lines, then "……".
std::string SummaryText(std::size_t count, const std::vector<std::string>& names)
{
    std::string text = "另有 " + std::to_string(count) + " 个提醒";
    if (!names.empty())
        text += "\r\n\r\n" + JoinLines(names);
    if (count > names.size())
        text += "\r\n……";
    return text;
}

// The firings of one launch, until the steps of the last of them have run.
struct ActionRunner::Batch {
    std::mutex mutex;
    std::size_t left = 0;                // firings whose steps still run
    std::size_t summarized = 0;          // reminders past the first few
    std::vector<std::string> names;      // the first of those
    std::vector<std::string> failed;     // items that could not be started
    // Counts every failure, including those past kFailuresNamed that failed no longer keeps.
    std::size_t failedTotal = 0;
};

// The confirmation thread and its countdown thread share this record. acted lets only one of them
// close the system, and box lets the countdown take the confirmation down.
struct ActionRunner::CloseFiring {
    std::atomic<bool> acted{false};
    std::shared_ptr<BoxCloser> box = std::make_shared<BoxCloser>();
    std::shared_ptr<SleepHold> hold;  // idle sleep held off while the box waits
};

// Failures the shell reports later through its failure callback are collected by OpenFailedLater
// into one box.
ActionRunner::ActionRunner(const ActionServices& services) : services_(services)
{
    services_.shell.SetFailureOut(
        [this](const std::string& item, const std::string& why) { OpenFailedLater(item, why); });
}

ActionRunner::~ActionRunner()
{
    // First: nothing may queue a box once the threads are done.
    services_.shell.SetFailureOut({});
    // WaitAll only waits: queued jobs still run to the end unless RequestStop or Stop came first.
    WaitAll();
}

void ActionRunner::Launch(int position, TaskState copy)
{
    std::vector<Firing> one(1);
    one[0].position = position;
    one[0].copy = std::move(copy);
    LaunchBatch(std::move(one));
}

void ActionRunner::LaunchBatch(std::vector<Firing> firings)
{
    if (firings.empty())
        return;
    auto batch = std::make_shared<Batch>();
    batch->left = firings.size();
    std::vector<Job> jobs;
    jobs.reserve(firings.size());
    std::size_t reminders = 0;
    for (Firing& f : firings) {
        // Past the first few, a tick's reminders share one box: a wake-up
        // after a long sleep must not bury the screen under them.
        if (!f.copy.popup.empty() && ++reminders > static_cast<std::size_t>(kRemindersShownSingly)) {
            // Only the first kSummaryNamed of these keep their name for the summary; the rest are
            // only counted.
            if (batch->names.size() < kSummaryNamed)
                batch->names.push_back(TaskFirstText(f.copy));
            ++batch->summarized;
            // With the text cleared, StepsEnded posts no reminder box for this firing. Example:
            // with a limit of N, reminders N+1 and later are folded into the one summary box.
            f.copy.popup.clear();
        }
        // The copy becomes shared and const, because the steps job and the later box job both read
        // it.
        auto state = std::make_shared<const TaskState>(std::move(f.copy));
        jobs.push_back([this, position = f.position, state, batch] {
            std::vector<std::string> failed;
            try {
                failed = RunSteps(*state);
            } catch (...) {
                // A step that fails costs the firing nothing more.
            }
            StepsEnded(position, state, *batch, std::move(failed));
        });
    }
    Post(steps_, std::move(jobs));
}

ActionLauncher ActionRunner::Launcher()
{
    return [this](int position, TaskState copy) { Launch(position, std::move(copy)); };
}

// The firing's box or close job is queued before the batch counter drops. The firing that brings
// left to zero is always the last of its batch, and only it queues the summary and failure boxes.
// Close firings go to their own lane, so a confirmation does not queue behind reminder boxes.
void ActionRunner::StepsEnded(int position, const std::shared_ptr<const TaskState>& state, Batch& batch,
                              std::vector<std::string> failed)
{
    if (ClosesSystem(state->close))
        Post(closes_, {[this, position, state] { RunBoxes(position, state); }});
    else if (!state->popup.empty())
        Post(boxes_, {[this, position, state] { RunBoxes(position, state); }});
    std::size_t summarized = 0;
    std::vector<std::string> names;
    std::vector<std::string> failures;
    std::size_t failedTotal = 0;
    {
        std::lock_guard lock(batch.mutex);
        for (std::string& f : failed) {
            // Only the first kFailuresNamed failures are kept word for word; failedTotal counts
            // them all.
            if (batch.failed.size() < kFailuresNamed)
                batch.failed.push_back(std::move(f));
            ++batch.failedTotal;
        }
        if (--batch.left > 0)
            return;
        summarized = batch.summarized;
        names = std::move(batch.names);
        failures = std::move(batch.failed);
        failedTotal = batch.failedTotal;
    }
    std::vector<Job> boxes;
    if (summarized > 0)
        boxes.push_back([this, text = SummaryText(summarized, names)] { AskReminder(ReminderOf(text, {}, {})); });
    if (failedTotal > 0)
        boxes.push_back([this, failures, failedTotal] { ShowFailures(failures, failedTotal); });
    if (!boxes.empty())
        Post(boxes_, std::move(boxes));
}

// Example: 7 failures with 5 lines kept show five lines and then "另有 2 项无法打开". The box goes
// through Ask, so RequestStop can close it.
void ActionRunner::ShowFailures(const std::vector<std::string>& lines, std::size_t total)
{
    std::string text = JoinLines(lines);
    if (total > lines.size())
        text += "\r\n另有 " + std::to_string(total - lines.size()) + " 项无法打开";
    BoxRequest box;
    box.text = text;
    box.icon = BoxIcon::Exclamation;
    Ask(box);
}

// While one box job is already queued, later failures only join its lists. latePosted_ lets that
// job take everything gathered until it runs, and the job clears the flag so the next failure
// posts a new box.
void ActionRunner::OpenFailedLater(const std::string& item, const std::string& why)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        if (lateFailed_.size() < kFailuresNamed)
            lateFailed_.push_back("无法打开：" + item + "（" + why + "）");
        ++lateTotal_;
        if (latePosted_)
            return;
        latePosted_ = true;
    }
    Post(boxes_, {[this] {
             std::vector<std::string> lines;
             std::size_t total = 0;
             {
                 std::lock_guard lock(mutex_);
                 // The swap hands the gathered lines to this job and leaves an empty list for
                 // failures that come in while the box is open.
                 lines.swap(lateFailed_);
                 total = std::exchange(lateTotal_, 0);
                 latePosted_ = false;
             }
             ShowFailures(lines, total);
         }});
}

// Finished threads are joined first, so workers_ does not keep growing. During a stop the jobs are
// dropped. The status line is set after the lock is released.
void ActionRunner::Post(Lane& lane, std::vector<Job> jobs)
{
    std::optional<std::string> shown;
    {
        std::lock_guard lock(mutex_);
        ReapFinished();
        if (stopping_)
            return;
        for (Job& job : jobs)
            lane.queue.push_back(std::move(job));
        shown = StartQueued();
    }
    if (shown)
        services_.status.SetStatusPart(2, *shown);
}

// Starts threads for jobs that were left queued when a thread could not be made.
void ActionRunner::ResumeQueued()
{
    std::optional<std::string> shown;
    {
        std::lock_guard lock(mutex_);
        ReapFinished();
        if (stopping_)
            return;
        shown = StartQueued();
    }
    if (shown)
        services_.status.SetStatusPart(2, *shown);
}

// A lane counts as stuck only when it has no thread at all and jobs are waiting; a lane that still
// has a thread keeps draining its queue. The result is empty (nullopt) when the stall state did
// not change, an empty string to clear the status line once threads work again, or the queue
// message while stuck.
std::optional<std::string> ActionRunner::StartQueued()
{
    std::string why;
    bool stuck = false;
    for (Lane* lane : {&steps_, &boxes_, &closes_}) {
        // Starts one thread per queued job beyond the idle ones, up to the lane's limit, and stops
        // at the first failure. Example: limit 4, threads 2, busy 2, queue 3 starts two threads,
        // and the third job waits for one of them.
        while (lane->threads < lane->limit &&
               lane->threads - lane->busy < static_cast<int>(lane->queue.size()) && StartWorker(*lane, why)) {
        }
        stuck = stuck || (lane->threads == 0 && !lane->queue.empty());
    }
    const std::size_t waiting = steps_.queue.size() + boxes_.queue.size() + closes_.queue.size();
    if (!stuck) {
        if (!stalled_)
            return std::nullopt;
        LogWarning(LogArea::Scheduler, "threads again: the due tasks that waited run now");
        stalled_ = false;
        return std::string();  // the line about the queue is over
    }
    // Nothing is dropped: the queue waits, and is tried again every second.
    if (!stalled_)
        LogWarning(LogArea::Scheduler, "no thread for due tasks (" + why + "): " + std::to_string(waiting) +
                                           " wait and are tried again every second");
    stalled_ = true;
    return "无法启动新线程，" + std::to_string(waiting) + " 个到时任务正在排队";
}

// services_.makeThread lets the owner decide how threads are made. A plain std::thread may throw
// std::system_error, which StartWorker catches.
std::thread ActionRunner::MakeThread(std::function<void()> body)
{
    if (services_.makeThread)
        return services_.makeThread(std::move(body));
    return std::thread(std::move(body));
}

// The list entry is made before the thread, so the thread can hold its own iterator, which
// std::list keeps valid while other entries are erased. Work first takes mutex_, which the caller
// holds, so the new thread cannot touch the lane before threads has been counted.
bool ActionRunner::StartWorker(Lane& lane, std::string& why)
{
    workers_.emplace_back();
    auto it = std::prev(workers_.end());
    try {
        it->thread = MakeThread([this, &lane, it] { Work(lane, it); });
    } catch (const std::exception& e) {
        workers_.erase(it);
        why = e.what();
        return false;
    } catch (...) {
        workers_.erase(it);
        why = "unknown error";
        return false;
    }
    ++lane.threads;
    return true;
}

// Takes jobs until the lane's queue is empty and runs each one outside the lock. busy counts the
// jobs in progress, which StartQueued uses to tell idle threads from busy ones. On a stop the
// queue is cleared, so the thread ends after its current job.
void ActionRunner::Work(Lane& lane, std::list<Worker>::iterator self)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_)
            lane.queue.clear();
        if (lane.queue.empty())
            break;
        Job job = std::move(lane.queue.front());
        lane.queue.pop_front();
        ++lane.busy;
        lock.unlock();
        try {
            job();
        } catch (...) {
            // An action that fails is skipped.
        }
        // The job and everything it captured are destroyed before mutex_ is taken again, so they
        // are never destroyed while the lock is held.
        job = nullptr;
        lock.lock();
        --lane.busy;
    }
    --lane.threads;
    // The thread only marks itself done; ReapFinished later joins it and erases the entry.
    self->done = true;
    changed_.notify_all();
}

// mutex_ must be held. All is done when no lane has a queued job and every listed thread, lane
// workers and countdowns alike, has set done.
bool ActionRunner::AllDone() const
{
    if (!steps_.queue.empty() || !boxes_.queue.empty() || !closes_.queue.empty())
        return false;
    for (const Worker& w : workers_)
        if (!w.done)
            return false;
    return true;
}

void ActionRunner::WaitAll()
{
    std::unique_lock lock(mutex_);
    // A countdown is added by its firing before that one ends, and a box by
    // its firing's steps, so once all listed threads are done and nothing is
    // queued no more can come. Firings that wait for a thread try again.
    constexpr auto kRetry = std::chrono::milliseconds(100);
    // Waits in steps of 100 ms instead of only on notify, so a stalled queue is retried here while
    // nothing else calls StartQueued.
    while (!changed_.wait_for(lock, kRetry, [&] { return AllDone(); }))
        if (stalled_ && !stopping_)
            StartQueued();
    ReapFinished();
}

// After stopping_ is set, Ask and AskReminder answer at once and Post drops new jobs. The open
// boxes are copied under the lock and closed outside it. Jobs already running are not interrupted,
// though the countdown polls stopping_ and ends within about 10 ms.
void ActionRunner::RequestStop()
{
    std::list<std::shared_ptr<BoxCloser>> open;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        steps_.queue.clear();
        boxes_.queue.clear();
        closes_.queue.clear();
        open = openBoxes_;
        changed_.notify_all();
    }
    for (const auto& box : open)
        box->Close();
}

void ActionRunner::Stop()
{
    RequestStop();
    WaitAll();
}

// Returns how many threads are still listed at the deadline, 0 when all have ended; the ones still
// running are not joined.
int ActionRunner::StopUntil(std::chrono::steady_clock::time_point until)
{
    RequestStop();
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, until, [&] { return AllDone(); });
    ReapFinished();
    return static_cast<int>(workers_.size());
}

bool ActionRunner::Idle()
{
    std::lock_guard lock(mutex_);
    return AllDone();
}

// Every box gets a closer and stays in openBoxes_ while it is open, so RequestStop can take it
// down. During a stop the answer is No and nothing is shown.
BoxAnswer ActionRunner::Ask(BoxRequest request)
{
    if (!request.closer)
        request.closer = std::make_shared<BoxCloser>();
    const std::shared_ptr<BoxCloser> closer = request.closer;
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return BoxAnswer::No;
        openBoxes_.push_back(closer);
    }
    const BoxAnswer answer = services_.boxes.Ask(request);
    std::lock_guard lock(mutex_);
    openBoxes_.remove(closer);
    return answer;
}

// Works like Ask, but during a stop it returns 0, meaning no snooze.
int ActionRunner::AskReminder(ReminderRequest request)
{
    if (!request.box.closer)
        request.box.closer = std::make_shared<BoxCloser>();
    const std::shared_ptr<BoxCloser> closer = request.box.closer;
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return 0;
        openBoxes_.push_back(closer);
    }
    const int minutes = services_.boxes.AskReminder(request);
    std::lock_guard lock(mutex_);
    openBoxes_.remove(closer);
    return minutes;
}

// Runs one body on its own thread outside the lanes; RunBoxes uses it for the close countdown. The
// thread is listed in workers_, so WaitAll waits for it too. A failed start is only logged.
void ActionRunner::Start(std::function<void()> body)
{
    std::lock_guard lock(mutex_);
    ReapFinished();
    if (stopping_)
        return;
    workers_.emplace_back();
    auto it = std::prev(workers_.end());
    try {
        it->thread = MakeThread([this, it, body = std::move(body)] {
            try {
                body();
            } catch (...) {
                // An action that fails is skipped silently.
            }
            std::lock_guard done(mutex_);
            it->done = true;
            changed_.notify_all();
        });
    } catch (const std::exception& e) {
        // No countdown: the confirmation waits for its answer instead.
        workers_.erase(it);
        LogWarning(LogArea::Scheduler, std::string("no thread for the close countdown: ") + e.what());
    }
}

// Called with mutex_ held. A done thread has nothing left but to return, so join does not hold the
// lock for long.
void ActionRunner::ReapFinished()
{
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

// Runs the steps and then the boxes on the calling thread, without the lanes; failures from the
// steps are not shown in any box.
void ActionRunner::RunTaskActions(int position, std::shared_ptr<const TaskState> state)
{
    RunSteps(*state);
    RunBoxes(position, state);
}

std::vector<std::string> ActionRunner::RunSteps(const TaskState& s)
{
    std::vector<std::string> failed;
    if (FileExists(s.audio)) {
        // PlayMp3 is tried only if PlayMusic fails, and the failure is reported only when both
        // refuse.
        if (!services_.sound.PlayMusic(s.audio, true) && !services_.sound.PlayMp3(s.audio, true))
            Report(services_.status, LogArea::Sound, "cannot play " + s.audio, "无法播放声音文件：" + s.audio);
    } else if (!s.audio.empty()) {
        Report(services_.status, LogArea::Sound, "cannot find sound file " + s.audio, "找不到声音文件：" + s.audio);
    }

    if (!s.open.empty())
        OpenEach(services_.shell, s.open, failed, &services_.status);
    if (!s.visit.empty())
        OpenEach(services_.shell, s.visit, failed);

    if (s.close == CloseAction::MonitorOff)
        services_.power.MonitorOff();
    return failed;
}

// The confirmation box and its countdown race each other: whichever reaches CloseOnce first acts,
// and the other does nothing.
void ActionRunner::RunBoxes(int position, const std::shared_ptr<const TaskState>& state)
{
    const TaskState& s = *state;
    if (ClosesSystem(s.close)) {
        auto firing = std::make_shared<CloseFiring>();
        // Cleared before the countdown starts, so an earlier answer does not stop it at once.
        shutdownAnswered = false;
        const std::string name = CloseActionName(s.close);
        firing->hold = HoldSleep(services_.sleep, "等待确认【" + name + "】动作");
        Start([this, position, state, firing] { ShutdownCountdown(position, state, firing); });
        BoxRequest confirm = TimeUpBox(CloseConfirmText(name), true);
        confirm.noByDefault = true;
        confirm.keepFocus = true;
        confirm.closer = firing->box;
        const BoxAnswer answer = Ask(confirm);
        // On a stop the machine is left as it is: the sleep hold is released and nothing more runs
        // for this firing.
        if (stopping_) {
            if (firing->hold)
                firing->hold->Release();
            return;
        }
        // Taken down by its countdown: nobody answered, the others count on.
        if (!firing->acted) {
            shutdownAnswered = true;
            if (answer == BoxAnswer::Yes)
                CloseOnce(s, *firing);
            else if (firing->hold)
                firing->hold->Release();
        }
    }

    // The reminder comes after the close confirmation on the same thread, so a task that has both
    // shows its reminder only once the confirmation has ended.
    if (!s.popup.empty() && !stopping_) {
        // Fired by the catch-up after a gap: the reminder says when it was due.
        const std::string late = LateText(s.lastFiredLocalSecond, LocalSecondOf(services_.clock.LocalNow()));
        const std::string reminder = late.empty() ? s.popup : s.popup + "\r\n" + late;
        // Without a snooze store the box has only OK. With one, the box offers the store's
        // lengths, and choosing one adds a snoozed copy stamped with the current local time.
        if (!services_.snoozes) {
            Ask(TimeUpBox(reminder, false));
            return;
        }
        const int minutes = AskReminder(ReminderOf(reminder, s.notes, services_.snoozes->Choices()));
        // 0 means the box was closed some other way (OK or a stop), so nothing is snoozed. The
        // stored text is the original popup, without the late line.
        if (minutes > 0)
            services_.snoozes->Add(s.popup, s.audio, s.notes, minutes, DateValueOf(services_.clock.LocalNow()));
    }
}

// exchange makes the first caller the only one that acts. In the countdown's case it also takes
// the confirmation box down.
void ActionRunner::CloseOnce(const TaskState& state, CloseFiring& firing)
{
    if (stopping_ || firing.acted.exchange(true))
        return;
    firing.box->Close();
    // Our own hold would block the suspend we are about to ask for.
    if (firing.hold)
        firing.hold->Release();
    services_.power.CloseSystem(state.close, state.forced);
}

// Each of the 15 rounds shows the seconds left, from 14 down to 0, then waits one second of steady
// time in 10 ms naps. CloseOnce runs only after the round that shows 0 has passed. An answer or a
// stop ends the countdown at the next nap.
void ActionRunner::ShutdownCountdown(int /*position*/, std::shared_ptr<const TaskState> state,
                                     std::shared_ptr<CloseFiring> firing)
{
    const std::string name = CloseActionName(state->close);
    const Clock& clock = services_.clock;
    for (int i = 1; i <= kCountdownSeconds; ++i) {
        const std::string line = CountdownText(kCountdownSeconds - i, name);
        services_.status.SetStatusPart(2, line);
        // The flag is true only for the first line of this countdown.
        services_.status.CountdownLine(line, i == 1);
        const std::int64_t start = clock.SteadyMilliseconds();
        while (clock.SteadyMilliseconds() - start < 1000) {
            clock.SleepMilliseconds(kPollMilliseconds);
            if (stopping_) {
                // Quitting: the program ends, the machine stays as it is.
                services_.status.CountdownLine({}, false);
                return;
            }
            // Any answer stops the countdown, Yes included; on Yes the confirmation thread calls
            // CloseOnce itself.
            if (shutdownAnswered) {
                services_.status.SetStatusPart(2, CountdownStoppedText(name));
                services_.status.CountdownLine({}, false);
                return;
            }
        }
    }
    services_.status.CountdownLine({}, false);
    // If the box was answered at the same moment, acted still lets only one of the two close the
    // system.
    CloseOnce(*state, *firing);
}

}  // namespace vornix
