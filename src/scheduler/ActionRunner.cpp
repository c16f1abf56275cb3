#include "scheduler/ActionRunner.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string_view>

#include "platform/Log.h"
#include "scheduler/NextDue.h"
#include "scheduler/Schedule.h"
#include "tasks/DateValue.h"

namespace vornix {

std::atomic<bool> shutdownAnswered{false};

namespace {

constexpr int kCountdownSeconds = 15;
constexpr int kPollMilliseconds = 10;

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
void OpenEach(ShellOpener& shell, std::string_view list, StatusSink* status = nullptr)
{
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t bar = list.find('|', start);
        if (bar == std::string_view::npos)
            bar = list.size();
        if (bar > start) {
            const std::string item(list.substr(start, bar - start));
            if (status && !shell.CanFind(item)) {
                Report(*status, LogArea::Open, "cannot find " + item, "找不到要打开的文件：" + item);
                start = bar + 1;
                continue;
            }
            try {
                shell.Open(item);
            } catch (const std::exception&) {
                // One item that cannot be opened costs neither the others
                // nor the steps after them.
            }
        }
        start = bar + 1;
    }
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

struct ActionRunner::CloseFiring {
    std::atomic<bool> acted{false};
    std::shared_ptr<BoxCloser> box = std::make_shared<BoxCloser>();
    std::shared_ptr<SleepHold> hold;  // idle sleep held off while the box waits
};

ActionRunner::ActionRunner(const ActionServices& services) : services_(services) {}

ActionRunner::~ActionRunner()
{
    WaitAll();
}

void ActionRunner::Launch(int position, TaskState copy)
{
    auto state = std::make_shared<const TaskState>(std::move(copy));
    Start([this, position, state] { RunTaskActions(position, state); });
}

ActionLauncher ActionRunner::Launcher()
{
    return [this](int position, TaskState copy) { Launch(position, std::move(copy)); };
}

void ActionRunner::WaitAll()
{
    std::unique_lock lock(mutex_);
    // A countdown is added by its action thread before that one ends, so once
    // all listed threads are done no more can come.
    changed_.wait(lock, [&] {
        for (const Worker& w : workers_)
            if (!w.done)
                return false;
        return true;
    });
    ReapFinished();
}

void ActionRunner::RequestStop()
{
    std::list<std::shared_ptr<BoxCloser>> open;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        open = openBoxes_;
    }
    for (const auto& box : open)
        box->Close();
}

void ActionRunner::Stop()
{
    RequestStop();
    WaitAll();
}

int ActionRunner::StopUntil(std::chrono::steady_clock::time_point until)
{
    RequestStop();
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, until, [&] {
        for (const Worker& w : workers_)
            if (!w.done)
                return false;
        return true;
    });
    ReapFinished();
    return static_cast<int>(workers_.size());
}

bool ActionRunner::Idle()
{
    std::lock_guard lock(mutex_);
    for (const Worker& w : workers_)
        if (!w.done)
            return false;
    return true;
}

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

void ActionRunner::Start(std::function<void()> body)
{
    std::lock_guard lock(mutex_);
    ReapFinished();
    if (stopping_)
        return;
    workers_.emplace_back();
    auto it = std::prev(workers_.end());
    try {
        it->thread = std::thread([this, it, body = std::move(body)] {
            try {
                body();
            } catch (...) {
                // An action that fails is skipped silently.
            }
            std::lock_guard done(mutex_);
            it->done = true;
            changed_.notify_all();
        });
    } catch (...) {
        // No thread to be had: the actions are skipped, nobody waits for them.
        workers_.erase(it);
    }
}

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

void ActionRunner::RunTaskActions(int position, std::shared_ptr<const TaskState> state)
{
    const TaskState& s = *state;
    // Fired by the catch-up after a gap: the reminder says when it was due.
    const std::string late = LateText(s.lastFiredLocalSecond, LocalSecondOf(services_.clock.LocalNow()));
    const std::string reminder = late.empty() ? s.popup : s.popup + "\r\n" + late;

    if (FileExists(s.audio)) {
        if (!services_.sound.PlayMusic(s.audio, true) && !services_.sound.PlayMp3(s.audio, true))
            Report(services_.status, LogArea::Sound, "cannot play " + s.audio, "无法播放声音文件：" + s.audio);
    } else if (!s.audio.empty()) {
        Report(services_.status, LogArea::Sound, "cannot find sound file " + s.audio, "找不到声音文件：" + s.audio);
    }

    if (!s.open.empty())
        OpenEach(services_.shell, s.open, &services_.status);
    if (!s.visit.empty())
        OpenEach(services_.shell, s.visit);

    if (s.close == CloseAction::MonitorOff) {
        services_.power.MonitorOff();
    } else if (ClosesSystem(s.close)) {
        auto firing = std::make_shared<CloseFiring>();
        shutdownAnswered = false;
        const std::string name = CloseActionName(s.close);
        firing->hold = HoldSleep(services_.sleep, "等待确认【" + name + "】动作");
        Start([this, position, state, firing] { ShutdownCountdown(position, state, firing); });
        BoxRequest confirm = TimeUpBox(CloseConfirmText(name), true);
        confirm.noByDefault = true;
        confirm.keepFocus = true;
        confirm.closer = firing->box;
        const BoxAnswer answer = Ask(confirm);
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

    if (!s.popup.empty() && !stopping_) {
        if (!services_.snoozes) {
            Ask(TimeUpBox(reminder, false));
            return;
        }
        const int minutes = AskReminder(ReminderOf(reminder, s.notes, services_.snoozes->Choices()));
        if (minutes > 0)
            services_.snoozes->Add(s.popup, s.audio, s.notes, minutes, DateValueOf(services_.clock.LocalNow()));
    }
}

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

void ActionRunner::ShutdownCountdown(int /*position*/, std::shared_ptr<const TaskState> state,
                                     std::shared_ptr<CloseFiring> firing)
{
    const std::string name = CloseActionName(state->close);
    const Clock& clock = services_.clock;
    for (int i = 1; i <= kCountdownSeconds; ++i) {
        const std::string line = CountdownText(kCountdownSeconds - i, name);
        services_.status.SetStatusPart(2, line);
        services_.status.CountdownLine(line, i == 1);
        const std::int64_t start = clock.SteadyMilliseconds();
        while (clock.SteadyMilliseconds() - start < 1000) {
            clock.SleepMilliseconds(kPollMilliseconds);
            if (stopping_) {
                // Quitting: the program ends, the machine stays as it is.
                services_.status.CountdownLine({}, false);
                return;
            }
            if (shutdownAnswered) {
                services_.status.SetStatusPart(2, CountdownStoppedText(name));
                services_.status.CountdownLine({}, false);
                return;
            }
        }
    }
    services_.status.CountdownLine({}, false);
    CloseOnce(*state, *firing);
}

}  // namespace vornix
