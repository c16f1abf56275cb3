// What the tick's thread spends when 50,000 tasks come due at once (a wake-up
// after a long sleep): every task fires and its firing is queued for the
// runner's few threads, against an ordinary tick over the same tasks in which
// none fires. Prints firing / ordinary (cpu of the tick's thread); the goal is
// at most 50, a few tens of milliseconds here, where a thread and a box per
// firing took seconds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RunTimes.h"
#include "fakes/FakePower.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSound.h"
#include "fakes/ScriptedMessageBoxes.h"
#include "platform/Log.h"
#include "scheduler/ActionRunner.h"
#include "scheduler/Scheduler.h"
#include "tasks/DateValue.h"
#include "tasks/TaskRecord.h"

namespace {

using namespace vornix;

constexpr std::int64_t kNow = 1706531696;  // 2024-01-29 12:34:56 (no zone)
constexpr double kEpochDay = 25569.0;
constexpr int kTasks = 50000;

class SetClock final : public Clock {
public:
    std::int64_t wall = kNow;
    LocalTime LocalNow() const override { return LocalAt(wall); }
    std::int64_t SteadyMilliseconds() const override { return wall * 1000; }
    void SleepMilliseconds(int) const override {}
    std::int64_t BootMilliseconds() const override { return wall * 1000; }
    std::int64_t WallSeconds() const override { return wall; }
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
    void SetStatusPart(int, const std::string&) override {}
};

class NoStatus final : public StatusSink {
public:
    void SetStatusPart(int, const std::string&) override {}
};

// Daily tasks with a reminder and a file, all due at `second` of the day.
std::vector<TaskState> DailyTasks(int n, int second)
{
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
    std::vector<TaskState> states;
    states.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        TimeTask task;
        task.started = true;
        task.fixedPoint = true;
        task.loop = true;
        task.time = std::string("每天 ") + clock;
        task.popup = "提醒 " + std::to_string(i);
        task.open = "file" + std::to_string(i);
        states.push_back(ParseRecord(task));
    }
    return states;
}

// One tick over the tasks, with every firing handed to a runner; `due`:
// whether the tasks are due at that tick. Only the tick is timed; the runner
// works its queue off untimed.
void Tick(benchmark::State& state, bool due)
{
    SetLogSink([](LogArea, std::string_view) {});
    const LocalTime now = SetClock().LocalNow();
    const int second = now.hour * 3600 + now.minute * 60 + now.second;
    const std::vector<TaskState> tasks = DailyTasks(kTasks, due ? second : (second + 3600) % 86400);
    test::FakeSound sound;
    test::FakeShell shell;
    test::ScriptedMessageBoxes boxes;
    test::FakePower power;
    NoStatus status;
    SetClock clock;
    VectorList list;
    for (auto _ : state) {
        state.PauseTiming();
        list.states = tasks;
        ActionRunner runner(ActionServices{sound, shell, boxes, power, status, clock});
        Scheduler scheduler(list, clock);
        scheduler.SetBatchLauncher([&runner](std::vector<Firing> firings) { runner.LaunchBatch(std::move(firings)); });
        state.ResumeTiming();
        scheduler.Tick();
        state.PauseTiming();
        runner.WaitAll();
        state.ResumeTiming();
    }
    SetLogSink({});
    state.SetItemsProcessed(state.iterations() * kTasks);
}

void BM_OrdinaryTick(benchmark::State& state)
{
    Tick(state, false);
}

void BM_TickFiringAll(benchmark::State& state)
{
    Tick(state, true);
}

BENCHMARK(BM_OrdinaryTick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickFiringAll)->Unit(benchmark::kMillisecond);

void PrintRatio(const bench::RunTimes& times)
{
    const bench::RunTime* ordinary = times.FindFunction("BM_OrdinaryTick");
    const bench::RunTime* firing = times.FindFunction("BM_TickFiringAll");
    if (!ordinary || !firing || ordinary->cpuSeconds <= 0)
        return;
    std::printf("\ntick firing %d tasks / ordinary tick (cpu, tick thread): %.2f (goal <= 50)\n", kTasks,
                firing->cpuSeconds / ordinary->cpuSeconds);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    PrintRatio(times);
    benchmark::Shutdown();
    return 0;
}
