// One tick after a 24-hour gap (every task looked up through the next-due
// rule) against one ordinary tick, both over the same 100,000 started tasks.
// Prints catch-up / ordinary; the goal is at most 5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RunTimes.h"
#include "platform/Log.h"
#include "scheduler/Scheduler.h"
#include "tasks/DateValue.h"
#include "tasks/TaskRecord.h"

namespace {

using namespace vornix;

constexpr std::int64_t kNow = 1706531696;  // 2024-01-29 12:34:56 (no zone)
constexpr double kEpochDay = 25569.0;

// Wall seconds the benchmark sets; local time is the same without a zone.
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
    int FirstSelectedRow() override { return 7; }
    TaskState& State(int row) override { return states[static_cast<std::size_t>(row)]; }
    TaskState* StateArray() override { return states.data(); }
    void SwitchOff(int row) override { states[static_cast<std::size_t>(row)].started = false; }
    void SetStatusPart(int, const std::string& text) override { shown = text; }
    std::string shown;
};

// Started tasks of every kind at times spread over the day, so after the gap
// some are within the window (they fire), most are reported as missed.
std::vector<TaskState> MixedTasks(int n)
{
    static const char* const kDays[] = {"每天", "仅一次", "星期一三五", "星期一二三四五六日", "2024年1月29日",
                                        "系统计时"};
    std::vector<TaskState> states;
    states.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int kind = i % 8;
        TimeTask task;
        task.started = true;
        task.loop = true;
        task.popup = "提醒";
        if (kind < 6) {
            const int second = (i * 7919) % 86400;
            char clock[16];
            std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
            task.fixedPoint = kind < 5;
            task.time = std::string(kDays[kind]) + " " + clock;
        } else {
            task.time = kind == 6 ? "倒计时 2000000000 (63.41958097 年)" : "正计时 2000000000 (63.41958097 年)";
        }
        states.push_back(ParseRecord(task));
    }
    return states;
}

// One tick `gap` seconds after the one before, on fresh copies of the tasks.
void TickAfter(benchmark::State& state, std::int64_t gap)
{
    const int n = static_cast<int>(state.range(0));
    SetLogSink([](LogArea, std::string_view) {});
    const std::vector<TaskState> tasks = MixedTasks(n);
    VectorList list;
    SetClock clock;
    std::size_t fired = 0;
    std::size_t missed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        list.states = tasks;
        Scheduler scheduler(list, clock);
        scheduler.SetActionLauncher([&](int, const TaskState&) { ++fired; });
        scheduler.SetMissedSink([&](const MissedReport& m) { missed += m.total; });
        clock.wall = kNow - gap;
        scheduler.Tick();
        clock.wall = kNow;
        state.ResumeTiming();
        scheduler.Tick();
    }
    SetLogSink({});
    // What one tick did: fired within the window, reported as missed.
    const double n_ = static_cast<double>(state.iterations());
    state.counters["fired"] = static_cast<double>(fired) / n_;
    state.counters["missed"] = static_cast<double>(missed) / n_;
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_OrdinaryTick(benchmark::State& state)
{
    TickAfter(state, 1);
}

void BM_TickAfterDayGap(benchmark::State& state)
{
    TickAfter(state, 86400);
}

BENCHMARK(BM_OrdinaryTick)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickAfterDayGap)->Arg(100000)->Unit(benchmark::kMicrosecond);

void PrintRatio(const bench::RunTimes& times)
{
    const bench::RunTime* ordinary = times.Find("BM_OrdinaryTick/100000");
    const bench::RunTime* gap = times.Find("BM_TickAfterDayGap/100000");
    if (!ordinary || !gap || ordinary->cpuSeconds <= 0)
        return;
    std::printf("\ntick after a 24 h gap / ordinary tick (cpu, 100000 tasks): %.2f (goal <= 5)\n",
                gap->cpuSeconds / ordinary->cpuSeconds);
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
