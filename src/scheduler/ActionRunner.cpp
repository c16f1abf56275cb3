#include "scheduler/ActionRunner.h"

#include <exception>
#include <filesystem>
#include <string_view>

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

// Opens every "|"-separated item in order; an empty item opens nothing.
void OpenEach(ShellOpener& shell, std::string_view list)
{
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t bar = list.find('|', start);
        if (bar == std::string_view::npos)
            bar = list.size();
        if (bar > start) {
            try {
                shell.Open(std::string(list.substr(start, bar - start)));
            } catch (const std::exception&) {
                // One item that cannot be opened costs neither the others
                // nor the steps after them.
            }
        }
        start = bar + 1;
    }
}

}  // namespace

std::string CloseActionName(int closeChoice)
{
    static const char* const kNames[5] = {"关机", "重启", "注销", "休眠", "冬眠"};
    if (closeChoice < 0 || closeChoice > 4)
        return {};
    return kNames[closeChoice];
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

BoxAnswer ShowReminderBox(MessageBoxes& boxes, const std::string& text, bool yesNo)
{
    return boxes.Ask(TimeUpBox(text, yesNo));
}

ReminderRequest ReminderOf(const std::string& text, const std::string& notes,
                           std::vector<int> snoozeMinutes)
{
    return ReminderRequest{TimeUpBox(text, false), notes, std::move(snoozeMinutes)};
}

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

void ActionRunner::Start(std::function<void()> body)
{
    std::lock_guard lock(mutex_);
    ReapFinished();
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

    if (FileExists(s.audio)) {
        if (!services_.sound.PlayMusic(s.audio, true))
            services_.sound.PlayMp3(s.audio, true);
    }

    if (!s.open.empty())
        OpenEach(services_.shell, s.open);
    if (!s.visit.empty())
        OpenEach(services_.shell, s.visit);

    if (s.closeChoice == 5) {
        services_.power.MonitorOff();
    } else if (s.closeChoice >= 0 && s.closeChoice <= 4) {
        shutdownAnswered = false;
        Start([this, position, state] { ShutdownCountdown(position, state); });
        const BoxAnswer answer =
            ShowReminderBox(services_.boxes, CloseConfirmText(CloseActionName(s.closeChoice)), true);
        shutdownAnswered = true;
        if (answer == BoxAnswer::Yes)
            services_.power.CloseSystem(s.closeChoice + 1, s.forced);
    }

    if (!s.popup.empty()) {
        if (!services_.snoozes) {
            ShowReminderBox(services_.boxes, s.popup, false);
            return;
        }
        const int minutes =
            services_.boxes.AskReminder(ReminderOf(s.popup, s.notes, services_.snoozes->Choices()));
        if (minutes > 0)
            services_.snoozes->Add(s.popup, s.audio, s.notes, minutes,
                                   DateValueOf(services_.clock.LocalNow()));
    }
}

void ActionRunner::ShutdownCountdown(int /*position*/, std::shared_ptr<const TaskState> state)
{
    const std::string name = CloseActionName(state->closeChoice);
    const Clock& clock = services_.clock;
    for (int i = 1; i <= kCountdownSeconds; ++i) {
        services_.status.SetStatusPart(2, CountdownText(kCountdownSeconds - i, name));
        const std::int64_t start = clock.SteadyMilliseconds();
        while (clock.SteadyMilliseconds() - start < 1000) {
            clock.SleepMilliseconds(kPollMilliseconds);
            if (shutdownAnswered) {
                services_.status.SetStatusPart(2, CountdownStoppedText(name));
                return;
            }
        }
    }
    services_.power.CloseSystem(state->closeChoice + 1, state->forced);
}

}  // namespace vornix
