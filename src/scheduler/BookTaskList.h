#pragma once
// The task book as the scheduler sees it: rows, states, the selected row (a
// number the view hands in) and the status texts (out through a callback).
#include <functional>
#include <string>

#include "scheduler/SchedulerTick.h"
#include "tasks/TaskBook.h"

namespace vornix {

class BookTaskList final : public TaskListPort {
public:
    using StatusOut = std::function<void(int part, const std::string& text)>;

    explicit BookTaskList(TaskBook& book) : book_(book) {}

    // Where the view's selection is read from before each tick (-1: none).
    void SetSelectedRowSource(std::function<int()> source) { selected_ = std::move(source); }
    void SetStatusOut(StatusOut out) { status_ = std::move(out); }

    // Rows of an import still coming in join all at once, when the last is in.
    int TaskCount() override { return book_.ScheduledCount(); }
    int FirstSelectedRow() override { return selected_ ? selected_() : -1; }
    TaskState& State(int row) override { return book_.State(row); }
    TaskState* StateArray() override { return book_.States().data(); }
    void SwitchOff(int row) override;
    void SetStatusPart(int part, const std::string& text) override;

private:
    TaskBook& book_;
    std::function<int()> selected_;
    StatusOut status_;
};

}  // namespace vornix
