// A task record as read from the database, then one tick of the scheduler on
// a fake clock. Input lines: flags ("111" = started, fixed point, loop; a
// fourth '1' selects the row), schedule text, close text, the clock as a
// date-time value, popup text.
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "fakes/FakeClock.h"
#include "scheduler/Schedule.h"
#include "scheduler/SchedulerTick.h"
#include "tasks/NumberText.h"
#include "tasks/TaskRecord.h"

using namespace vornix;

namespace {

class OneRowList final : public TaskListPort {
public:
    TaskStateList states;
    bool selected = false;
    int switchedOff = 0;
    std::string status;

    int TaskCount() override { return static_cast<int>(states.size()); }
    int FirstSelectedRow() override { return selected ? 0 : -1; }
    TaskState& State(int row) override { return states.at(static_cast<std::size_t>(row)); }
    TaskState* StateArray() override { return states.data(); }
    void SwitchOff(int row) override
    {
        ++switchedOff;
        states.at(static_cast<std::size_t>(row)).started = false;
    }
    void SetStatusPart(int, const std::string& text) override { status = text; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    std::string_view in = fuzz::AsText(data, size);
    const std::string_view flags = fuzz::TakeUntil(in, '\n');
    auto flag = [&](std::size_t i) { return flags.size() > i && flags[i] == '1'; };
    TimeTask task;
    task.started = flag(0);
    task.fixedPoint = flag(1);
    task.loop = flag(2);
    task.time = fuzz::TakeUntil(in, '\n');
    task.close = fuzz::TakeUntil(in, '\n');
    const double now = ReadNumber(fuzz::TakeUntil(in, '\n'));
    task.popup = in;

    const TaskState state = ParseRecord(task);
    FUZZ_CHECK(state.close >= CloseAction::None && state.close <= CloseAction::MonitorOff);
    FUZZ_CHECK(IsFixedPoint(state.kind) == task.fixedPoint);
    // What the editor writes back for a record reads back as the same schedule.
    const std::string composed = ComposeScheduleText(state);
    TimeTask again = task;
    again.time = composed;
    FUZZ_CHECK(ComposeScheduleText(ParseRecord(again)) == composed);

    OneRowList list;
    list.states.push_back(state);
    list.selected = flag(3);
    test::FakeClock clock(now);
    int launched = 0;
    RunSchedulerTick(list, clock, [&](int position, TaskState copy) {
        FUZZ_CHECK(position == 1);
        FUZZ_CHECK(copy.popup == task.popup);
        ++launched;
    });
    FUZZ_CHECK(launched <= 1);
    FUZZ_CHECK(list.switchedOff == (launched == 1 && FiresOnlyOnce(state) ? 1 : 0));
    if (list.selected)
        FUZZ_CHECK(!list.status.empty());
    if (!task.started)
        FUZZ_CHECK(launched == 0);
    return 0;
}
