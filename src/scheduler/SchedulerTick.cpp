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

// Evaluates rows first .. end - 1 of the array, none of them selected, and
// returns the first that is due, or end. The tick spends nearly all its time
// here, so it is kept apart from the firing, which needs many registers, and
// has the evaluation inlined.
[[gnu::noinline, gnu::flatten]] int QuietRowsUntilDue(TaskState* states, int first, int end,
                                                       const TickMoment& moment)
{
    for (int r = first; r < end; ++r) {
        if (EvaluateTask(states[r], false, moment))
            return r;
    }
    return end;
}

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
    for (int r = 0; r < view.count; ++r) {
        const bool wantText = r == selected;
        bool due = false;
        if (!wantText && view.array) {
            // The run of rows up to the selected one (or the end), in one pass.
            const int end = selected > r && selected < view.count ? selected : view.count;
            const int hit = QuietRowsUntilDue(view.array, r, end, moment);
            if (hit == end) {
                r = end - 1;
                continue;
            }
            r = hit;
            due = true;
        } else {
            due = EvaluateTask(view.State(r), wantText, moment);
        }
        if (due) {
            TaskState& state = view.State(r);
            state.elapsedSeconds = 0;
            state.countBaseBootMs = moment.bootMs;
            if (FiresOnlyOnce(state)) {
                list.SwitchOff(r);
                view.Refresh();
                if (r >= view.count)
                    break;
            }
            if (launch) {
                launch(r + 1, view.State(r));  // positions count from 1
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
