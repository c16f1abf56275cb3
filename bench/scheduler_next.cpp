// The next reminder over 50,000 started weekday tasks that name no weekday
// (stored by older versions; the tick never fires them) against the same over
// 50,000 daily tasks, one daily task after them either way. Prints
// no-weekday / daily; the goal is at most 2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RunTimes.h"
#include "scheduler/Scheduler.h"
#include "tasks/DateValue.h"
#include "tasks/TaskRecord.h"

namespace {

using namespace vornix;

// kNow / 86400 is 19751 days with 45296 seconds over, and 45296 s is 12:34:56, the time of day
// every reading here reports.
constexpr std::int64_t kNow = 1706531696;  // 2024-01-29 12:34:56 (no zone)
constexpr double kEpochDay = 25569.0;

// Stands still at kNow: every reading, steady or wall, comes from that one constant, so each Next
// call sees the same moment.
class SetClock final : public Clock {
public:
    LocalTime LocalNow() const override { return LocalAt(kNow); }
    std::int64_t SteadyMilliseconds() const override { return kNow * 1000; }
    void SleepMilliseconds(int) const override {}
    std::int64_t WallSeconds() const override { return kNow; }
    // Turns wall seconds into a day value by adding whole and fractional days to kEpochDay, so
    // kNow becomes 25569 + 19751.524 ≈ 45320.524.
    LocalTime LocalAt(std::int64_t w) const override
    {
        return LocalTimeOf(kEpochDay + static_cast<double>(w) / 86400.0);
    }
};

class VectorList final : public TaskListPort {
public:
    std::vector<TaskState> states;
    int TaskCount() override { return static_cast<int>(states.size()); }
    int FirstSelectedRow() override { return -1; }
    TaskState& State(int row) override { return states[static_cast<std::size_t>(row)]; }
    TaskState* StateArray() override { return states.data(); }
    void SwitchOff(int row) override { states[static_cast<std::size_t>(row)].started = false; }
    // Status text is dropped, since nothing in this benchmark reads it.
    void SetStatusPart(int, const std::string&) override {}
};

// Builds a started fixed-point task with a popup from one time text and parses it, so NextOver can
// copy the resulting state n times.
TaskState Started(const std::string& time)
{
    TimeTask task;
    task.started = true;
    task.fixedPoint = true;
    task.time = time;
    task.popup = "提醒";
    return ParseRecord(task);
}

void NextOver(benchmark::State& state, const char* time)
{
    const int n = static_cast<int>(state.range(0));
    VectorList list;
    // The n identical states come first and the one daily task sits last, at index n, so any pass
    // that reaches it goes past all n.
    list.states.assign(static_cast<std::size_t>(n), Started(time));
    list.states.push_back(Started("每天 08:00:00"));
    SetClock clock;
    // Built once outside the loop, so each iteration times only Next, on the same list every time.
    Scheduler scheduler(list, clock);
    for (auto _ : state)
        benchmark::DoNotOptimize(scheduler.Next());
    // Items count the n tasks only, not the extra daily one.
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_NextOverDailyTasks(benchmark::State& state)
{
    NextOver(state, "每天 09:00:00");
}

void BM_NextOverNoWeekdayTasks(benchmark::State& state)
{
    NextOver(state, "星期 08:00:00");
}

BENCHMARK(BM_NextOverDailyTasks)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextOverNoWeekdayTasks)->Arg(50000)->Unit(benchmark::kMillisecond);

void PrintRatio(const bench::RunTimes& times)
{
    const bench::RunTime* daily = times.Find("BM_NextOverDailyTasks/50000");
    const bench::RunTime* none = times.Find("BM_NextOverNoWeekdayTasks/50000");
    // Prints nothing when either run was filtered out, or when the daily time is not positive and
    // the ratio would divide by zero.
    if (!daily || !none || daily->cpuSeconds <= 0)
        return;
    std::printf("\nnext reminder, no-weekday / daily tasks (cpu, 50000 tasks): %.2f (goal <= 2)\n",
                none->cpuSeconds / daily->cpuSeconds);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RunTimes times;
    // times is handed in as the display reporter, so it collects the runs that PrintRatio reads
    // afterwards.
    benchmark::RunSpecifiedBenchmarks(&times);
    PrintRatio(times);
    benchmark::Shutdown();
    return 0;
}
