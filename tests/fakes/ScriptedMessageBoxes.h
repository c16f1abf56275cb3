#pragma once
// Answers message boxes from a script and records every box asked.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/MessageBoxes.h"

namespace vornix::test {

class ScriptedMessageBoxes final : public MessageBoxes {
public:
    // Answer given when the script is empty.
    explicit ScriptedMessageBoxes(BoxAnswer fallback = BoxAnswer::Ok) : fallback_(fallback) {}

    BoxAnswer Ask(const BoxRequest& request) override
    {
        if (whileOpen_) {
            // Once, as if it happened while the box was on screen.
            auto happen = std::move(whileOpen_);
            whileOpen_ = nullptr;
            happen();
        }
        std::unique_lock lock(mutex_);
        asked_.push_back(request);
        changed_.notify_all();
        // A held box can still be taken down by its closer.
        const auto takenDown = [&] { return request.closer && request.closer->Closed(); };
        while (holdAnswers_ && !takenDown())
            changed_.wait_for(lock, std::chrono::milliseconds(10));
        if (takenDown())
            return request.buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
        if (script_.empty())
            return request.buttons == BoxButtons::Ok ? BoxAnswer::Ok : fallback_;
        BoxAnswer answer = script_.front();
        script_.pop_front();
        return answer;
    }

    // Runs once inside the next Ask(), before it answers (same thread).
    void WhileNextBoxIsOpen(std::function<void()> happen) { whileOpen_ = std::move(happen); }

    // A reminder is recorded as its box too; it is answered with the next
    // queued snooze length (0: closed as done), else as done.
    int AskReminder(const ReminderRequest& request) override
    {
        {
            std::lock_guard lock(mutex_);
            reminders_.push_back(request);
        }
        Ask(request.box);
        std::lock_guard lock(mutex_);
        if (snoozes_.empty())
            return 0;
        const int minutes = snoozes_.front();
        snoozes_.pop_front();
        return minutes;
    }
    void QueueSnooze(int minutes)
    {
        std::lock_guard lock(mutex_);
        snoozes_.push_back(minutes);
    }
    std::vector<ReminderRequest> Reminders() const
    {
        std::lock_guard lock(mutex_);
        return reminders_;
    }

    void Queue(BoxAnswer answer)
    {
        std::lock_guard lock(mutex_);
        script_.push_back(answer);
    }
    // While held, Ask() blocks (a box left open on screen) until answered or
    // taken down.
    void Hold(bool hold)
    {
        std::lock_guard lock(mutex_);
        holdAnswers_ = hold;
        changed_.notify_all();
    }
    // Waits until at least n boxes were asked; false on time-out.
    bool WaitForCount(std::size_t n, int timeoutMs = 5000)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return asked_.size() >= n; });
    }
    std::vector<BoxRequest> Asked() const
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<BoxAnswer> script_;
    std::vector<BoxRequest> asked_;
    std::function<void()> whileOpen_;
    std::deque<int> snoozes_;
    std::vector<ReminderRequest> reminders_;
    BoxAnswer fallback_;
    bool holdAnswers_ = false;
};

}  // namespace vornix::test
