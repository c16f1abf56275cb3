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
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex_);
            index = asked_.size();
            asked_.push_back(request);
            answers_.emplace_back();
            takenDown_.push_back(false);
            if (log_)
                log_->Add("box:" + request.text);
            changed_.notify_all();
            if (autoAnswer_)
                return request.buttons == BoxButtons::Ok ? BoxAnswer::Ok : *autoAnswer_;
        }
        // A box the program takes down counts as closed without a button.
        if (request.closer)
            request.closer->OnClose([this, index, &request] {
                std::lock_guard lock(mutex_);
                if (!answers_[index]) {
                    answers_[index] = request.buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
                    takenDown_[index] = true;
                    changed_.notify_all();
                }
            });
        BoxAnswer answer;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return answers_[index].has_value(); });
            answer = *answers_[index];
        }
        if (request.closer)
            request.closer->OnClose(nullptr);
        return answer;
    }
    // The box was taken down by the program, not answered.
    bool TakenDown(std::size_t index) const
    {
        std::lock_guard lock(mutex_);
        return takenDown_.at(index);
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
        if (answers_.at(index))
            return;  // answered or taken down already: a late click is no answer
        answers_[index] = answer;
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
    std::vector<bool> takenDown_;
    std::optional<BoxAnswer> autoAnswer_;
    EventLog* log_;
};

}  // namespace vornix::test
