#pragma once
// Message boxes that stay open until the test answers each one by its number
// (or, in auto mode, answer at once). Records every request, in order.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "fakes/EventLog.h"
#include "platform/MessageBoxes.h"

namespace vornix::test {

class ManualMessageBoxes final : public MessageBoxes {
public:
    explicit ManualMessageBoxes(EventLog* log = nullptr) : log_(log) {}

    BoxAnswer Ask(const BoxRequest& request) override
    {
        std::unique_lock lock(mutex_);
        const std::size_t index = asked_.size();
        asked_.push_back(request);
        answers_.emplace_back();
        if (log_)
            log_->Add("box:" + request.text);
        changed_.notify_all();
        if (autoAnswer_)
            return request.buttons == BoxButtons::Ok ? BoxAnswer::Ok : *autoAnswer_;
        changed_.wait(lock, [&] { return answers_[index].has_value(); });
        return *answers_[index];
    }

    // Answers every box from now on (Yes/No boxes with `answer`, OK boxes with OK).
    void AutoAnswer(BoxAnswer answer)
    {
        std::lock_guard lock(mutex_);
        autoAnswer_ = answer;
    }
    // Answers every open box and every later one (test clean-up).
    void AnswerAll(BoxAnswer answer)
    {
        std::lock_guard lock(mutex_);
        autoAnswer_ = answer;
        for (std::size_t i = 0; i < answers_.size(); ++i)
            if (!answers_[i])
                answers_[i] = asked_[i].buttons == BoxButtons::Ok ? BoxAnswer::Ok : answer;
        changed_.notify_all();
    }
    void Answer(std::size_t index, BoxAnswer answer)
    {
        std::lock_guard lock(mutex_);
        answers_.at(index) = answer;
        changed_.notify_all();
    }
    bool WaitForCount(std::size_t n, int timeoutMs = 5000)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return asked_.size() >= n; });
    }
    std::vector<BoxRequest> Asked() const
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    // Boxes still waiting for an answer.
    std::size_t OpenCount() const
    {
        std::lock_guard lock(mutex_);
        std::size_t open = 0;
        for (const auto& a : answers_)
            open += a.has_value() ? 0 : 1;
        return open;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<BoxRequest> asked_;
    std::vector<std::optional<BoxAnswer>> answers_;
    std::optional<BoxAnswer> autoAnswer_;
    EventLog* log_;
};

}  // namespace vornix::test
