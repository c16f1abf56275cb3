// ParseRecord throughput over a mix of every schedule form.
#include <benchmark/benchmark.h>

#include <vector>

#include "tasks/TaskRecord.h"

namespace {

std::vector<vornix::TimeTask> Mix()
{
    using vornix::TimeTask;
    // Seven tasks, one for each schedule form, with different mixes of empty and filled text
    // fields.
    std::vector<TimeTask> tasks = {
        {true, true, true, "每天 07:00:00", "起床", "/home/a/闹钟.mp3", "", "", "", "每天早上"},
        {true, true, false, "仅一次 23:30:00", "睡觉", "", "", "", "关机(停止Windows的工作)", ""},
        {true, true, true, "星期一三五 08:30:00 周限一三五", "开会", "", "/usr/bin/x|/tmp/y", "", "", "例会"},
        {false, true, false, "2010年7月6日 12:00:00", "生日", "", "", "https://example.org", "", ""},
        {true, false, true, "系统计时 01:30:00", "", "", "", "", "休眠(让系统处于随时可恢复状态)(强制执行)", ""},
        {true, false, true, "倒计时 5400 (1.5 时)", "休息一下", "/a.wav", "", "", "", "番茄钟"},
        {true, false, false, "正计时 3630 (1.00833333 时)", "", "", "", "", "关灯(关闭显示器以省电)", ""},
    };
    return tasks;
}

void BM_ParseRecord(benchmark::State& state)
{
    const auto tasks = Mix();
    std::size_t i = 0;
    for (auto _ : state) {
        vornix::TaskState st = vornix::ParseRecord(tasks[i]);
        benchmark::DoNotOptimize(st);
        // Cycles 0 to 6 without a division: the index wraps to 0 after the last task.
        i = i + 1 == tasks.size() ? 0 : i + 1;
    }
    // One parsed record per iteration.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseRecord);

void BM_DurationText(benchmark::State& state)
{
    double x = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vornix::DurationText(x));
        // x grows by 1.7 per call and resets once it is above 1e9. 1.7^40 ≈ 1.65e9 is the first
        // value past that, so 41 values from 1 upward repeat.
        x = x > 1e9 ? 1 : x * 1.7;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DurationText);

}  // namespace

BENCHMARK_MAIN();
