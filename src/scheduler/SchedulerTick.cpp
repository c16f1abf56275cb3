#include "scheduler/SchedulerTick.h"

#include "scheduler/Schedule.h"

namespace vornix {

LocalTime RunSchedulerTick(TaskListPort& list, const Clock& clock, const ActionLauncher& launch)
{
    // One reading for every task of this tick, so two tasks set to the same
    // second cannot straddle a second boundary.
    const LocalTime now = clock.LocalNow();
    const int selected = list.FirstSelectedRow();
    for (int p = 1; p <= list.TaskCount(); ++p) {
        const int r = p - 1;
        const bool wantText = r == selected;
        TaskState& state = list.State(r);
        if (EvaluateTask(state, wantText, now)) {
            state.elapsedSeconds = 0;
            if (FiresOnlyOnce(state))
                list.SwitchOff(r);
            if (launch)
                launch(p, list.State(r));
        }
        if (wantText)
            list.SetStatusPart(1, list.State(r).statusText);
    }
    return now;
}

}  // namespace vornix
