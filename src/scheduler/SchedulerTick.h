#pragma once
// The once-a-second walk over the task list.
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "scheduler/ClockShifts.h"
#include "tasks/TaskState.h"

namespace vornix {

// What the tick needs from the task list; the main window implements it.
class TaskListPort {
public:
    virtual ~TaskListPort() = default;
    // Read again before each step: an action may not, but a port may change it.
    virtual int TaskCount() = 0;
    // Lowest selected row, or -1 when nothing is selected.
    virtual int FirstSelectedRow() = 0;
    virtual TaskState& State(int row) = 0;
    // Optional: the states of rows 0 .. TaskCount() - 1 side by side in memory
    // (a TaskStateList's data()), so the tick needs no call per row. Asked
    // again after every other port call.
    virtual TaskState* StateArray() { return nullptr; }
    // Clears the row's check box and writes started = false to record and
    // state. The row stops even when the write is refused.
    virtual void SwitchOff(int row) = 0;
    // Status bar field 1 shows the selected task's progress, field 2 hints and the countdown.
    virtual void SetStatusPart(int part, const std::string& text) = 0;
};

// Starts the action sequence of a fired task (1-based position) on a thread of
// its own, working on the given copy of its state. Must not wait.
using ActionLauncher = std::function<void(int position, TaskState copy)>;

// A fired task: its 1-based position and the copy its actions work on.
struct Firing {
    int position = 0;
    TaskState copy;
};
// Starts the actions of everything one tick fired, in list order. Must not wait.
using BatchLauncher = std::function<void(std::vector<Firing> firings)>;

// One tick: evaluates every task in list order against one clock reading,
// switches off one-shot tasks that fired, launches the actions of every due
// task and shows the selected task's status text. Returns the reading, for
// the caption.
// With `shifts`, the clock's changes of offset are read as the scheduler
// reads them (the clock's WallSeconds must then follow its local time).
LocalTime RunSchedulerTick(TaskListPort& list, const Clock& clock, const ActionLauncher& launch,
                           ClockShifts* shifts = nullptr);

}  // namespace vornix
