// One scheduler tick over many started tasks of mixed kinds, against a bare
// loop that reads the same fields of the same states. Prints tick / bare.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "RunTimes.h"
#include "scheduler/SchedulerTick.h"
#include "tasks/DateValue.h"
#include "tasks/TaskRecord.h"

namespace {

using namespace vornix;

// Always reports 12:34:56 on 2024-01-29 and a steady time of zero, so every tick sees the same
// moment and no elapsed time.
class FixedClock final : public Clock {
public:
    LocalTime LocalNow() const override { return LocalTimeOf(DateValueOf(2024, 1, 29, 12, 34, 56)); }
    std::int64_t SteadyMilliseconds() const override { return 0; }
    void SleepMilliseconds(int) const override {}
};

class VectorList final : public TaskListPort {
public:
    // selected is the row that FirstSelectedRow reports, and the states are moved in, so the list
    // owns them.
    explicit VectorList(std::vector<TaskState> states, int selected) : states_(std::move(states)), selected_(selected) {}
    int TaskCount() override { return static_cast<int>(states_.size()); }
    int FirstSelectedRow() override { return selected_; }
    TaskState& State(int row) override { return states_[static_cast<std::size_t>(row)]; }
    TaskState* StateArray() override { return states_.data(); }
    void SwitchOff(int row) override { states_[static_cast<std::size_t>(row)].started = false; }
    void SetStatusPart(int, const std::string& text) override { shown_ = text; }

private:
    std::vector<TaskState> states_;
    int selected_;
    std::string shown_;
};

// Started tasks of every kind, none of them due at the clock's moment, so
// every tick does the same work.
std::vector<TaskState> MixedTasks(int n)
{
    static const char* const kTimes[] = {
        "每天 08:30:00",          "仅一次 23:30:00",           "星期一三五 07:15:00",
        "星期一二三四五六日 06:00:00 周限一三五", "2024年1月29日 18:00:00", "系统计时 01:30:00",
        "倒计时 2000000000 (63.41958097 年)", "正计时 2000000000 (63.41958097 年)"};
    std::vector<TaskState> states;
    states.reserve(static_cast<std::size_t>(n));
    // kind = i % 8 walks kTimes in turn (for example, i = 13 gives kind 5); the first five kinds
    // are fixed-point and the last three are not.
    for (int i = 0; i < n; ++i) {
        const int kind = i % 8;
        TimeTask task;
        task.started = true;
        task.fixedPoint = kind < 5;
        task.loop = true;
        task.time = kTimes[kind];
        task.popup = "提醒";
        states.push_back(ParseRecord(task));
    }
    return states;
}

// The same reads and comparisons, written out by hand.
bool BareDue(TaskState& s, const LocalTime& now, double today)
{
    if (!s.started)
        return false;
    // The clock times in kTimes are 08:30, 23:30, 07:15, 06:00, 18:00 and 01:30, so none of them
    // matches 12:34:56.
    const bool clockMatch = now.hour == s.hour && now.minute == s.minute && now.second == s.second;
    if (IsFixedPoint(s.kind)) {
        bool blocked = false;
        // weekdays is indexed from now.weekday - 1, and weeks by week of the month: day 29 gives
        // (29 - 1) / 7 = 4, the fifth slot.
        if (s.kind == ScheduleKind::Weekdays)
            blocked = !s.weekdays[now.weekday - 1] || (s.weekLimit && !s.weeks[(now.day - 1) / 7]);
        else if (s.kind == ScheduleKind::GivenDate)
            blocked = today != s.date;
        return !blocked && clockMatch;
    }
    if (s.kind == ScheduleKind::SystemTiming)
        return clockMatch;
    // Count timers advance one second per call and come due once elapsed reaches the total, so
    // these states change on every pass, as a tick would change them. With a total of 2000000000,
    // they stay short of it here.
    s.elapsedSeconds += 1;
    return s.elapsedSeconds >= s.totalSeconds;
}

void BM_Tick(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // Row n / 2 + 7 is selected. For 10000 tasks that is row 5007, and 5007 % 8 = 7 picks the last
    // kTimes entry.
    VectorList list(MixedTasks(n), n / 2 + 7);  // a count-up: its duration text is built
    FixedClock clock;
    int fired = 0;
    // Counts launches. MixedTasks makes nothing due, so any launch means the setup went wrong, and
    // the run is reported as an error below.
    const ActionLauncher launch = [&](int, TaskState) { ++fired; };
    for (auto _ : state)
        benchmark::DoNotOptimize(RunSchedulerTick(list, clock, launch));
    if (fired != 0)
        state.SkipWithError("a task fired");
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_BareLoop(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<TaskState> states = MixedTasks(n);
    FixedClock clock;
    int due = 0;
    for (auto _ : state) {
        // The moment and today's date value are worked out inside the timed loop, as part of each
        // pass.
        const LocalTime now = clock.LocalNow();
        const double today = DateValueOf(now.year, now.month, now.day);
        for (TaskState& s : states)
            due += BareDue(s, now, today) ? 1 : 0;
        // Feeding due to DoNotOptimize keeps the loop from being dropped, since nothing else reads
        // its result.
        benchmark::DoNotOptimize(due);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Both sides taken in turns within each iteration, so a busy machine slows
// them alike; the counters give each side's time per tick and the ratio.
void BM_TickThenBare(benchmark::State& state)
{
    using Steady = std::chrono::steady_clock;
    const int n = static_cast<int>(state.range(0));
    // Each side gets its own copy of the tasks, so the tick's changes and the bare loop's counters
    // never touch each other's states.
    VectorList list(MixedTasks(n), n / 2 + 7);
    std::vector<TaskState> states = MixedTasks(n);
    FixedClock clock;
    // Launches do nothing here, so only the time of the tick itself is measured.
    const ActionLauncher launch = [](int, TaskState) {};
    double tickNs = 0;
    double bareNs = 0;
    int due = 0;
    for (auto _ : state) {
        const auto t0 = Steady::now();
        benchmark::DoNotOptimize(RunSchedulerTick(list, clock, launch));
        const auto t1 = Steady::now();
        const LocalTime now = clock.LocalNow();
        const double today = DateValueOf(now.year, now.month, now.day);
        for (TaskState& s : states)
            due += BareDue(s, now, today) ? 1 : 0;
        benchmark::DoNotOptimize(due);
        const auto t2 = Steady::now();
        tickNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bareNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["tick_us"] = tickNs / iterations / 1000;
    state.counters["bare_us"] = bareNs / iterations / 1000;
    // Both times are averaged per iteration and shown in microseconds. The ratio falls back to 0
    // when no bare time was measured.
    state.counters["tick/bare"] = bareNs > 0 ? tickNs / bareNs : 0;
}

BENCHMARK(BM_Tick)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickThenBare)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    const auto tick = times.Family("BM_Tick");
    const auto bare = times.Family("BM_BareLoop");
    if (tick.empty() || bare.empty())
        return;
    // CPU time is the fair measure on a shared machine; wall time is shown too.
    std::printf("\ntasks     tick cpu (us)  bare cpu (us)  tick/bare (cpu)  tick wall (us)  bare wall (us)\n");
    // A row is printed only for task counts that appear in both families.
    for (const auto& [tasks, t] : tick) {
        const auto b = bare.find(tasks);
        if (b == bare.end())
            continue;
        // CPU seconds become microseconds; a ratio above 1 means the tick costs more than the bare
        // loop.
        std::printf("%-9s %13.1f %14.1f %16.2f %15.1f %15.1f\n", tasks.c_str(), t.cpuSeconds * 1e6,
                    b->second.cpuSeconds * 1e6, t.cpuSeconds / b->second.cpuSeconds, t.wallSeconds * 1e6,
                    b->second.wallSeconds * 1e6);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    PrintRatios(times);
    benchmark::Shutdown();
    return 0;
}
