#include "scheduler/SchedulerTick.h"

#include "scheduler/Schedule.h"

namespace vornix {

namespace {

// Count and state storage as the port has them now; refreshed after every
// call into the port, the only place where the list can change.
struct ListView {
    TaskListPort& list;
    int count = 0;
    TaskState* array = nullptr;

    void Refresh()
    {
        count = list.TaskCount();
        array = list.StateArray();
    }
    TaskState& State(int row) { return array ? array[row] : list.State(row); }
};

}  // namespace

LocalTime RunSchedulerTick(TaskListPort& list, const Clock& clock, const ActionLauncher& launch, ClockShifts* shifts)
{
    // One reading for every task of this tick, so two tasks set to the same
    // second cannot straddle a second boundary.
    TickMoment moment = MomentOf(clock.LocalNow(), clock.BootMilliseconds());
    if (shifts)
        shifts->Mark(moment, clock, clock.WallSeconds());
    const int selected = list.FirstSelectedRow();
    ListView view{list};
    view.Refresh();
    for (int p = 1; p <= view.count; ++p) {
        const int r = p - 1;
        const bool wantText = r == selected;
        TaskState& state = view.State(r);
        if (EvaluateTask(state, wantText, moment)) {
            state.elapsedSeconds = 0;
            state.countBaseBootMs = moment.bootMs;
            if (FiresOnlyOnce(state)) {
                list.SwitchOff(r);
                view.Refresh();
                if (r >= view.count)
                    break;
            }
            if (launch) {
                launch(p, view.State(r));
                view.Refresh();
                if (r >= view.count)
                    break;
            }
        }
        if (wantText) {
            list.SetStatusPart(1, view.State(r).statusText);
            view.Refresh();
        }
    }
    return moment.now;
}

}  // namespace vornix
