// Reading an import file against a plain JSON parse of the same text, the
// reference: both must grow with the input alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchTasks.h"
#include "cli/TaskJson.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times the import reader and the reference parse in turn within each
// iteration, so a busy machine slows both alike.
void RunAgainstParse(benchmark::State& state, const std::string& text, bool expectOk)
{
    double importNs = 0, parseNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const vornix::ImportReading r = vornix::ReadExportJson(text);
        const auto t1 = Clock::now();
        auto parsed = nlohmann::ordered_json::parse(text);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(parsed);
        if (r.ok != expectOk) {
            state.SkipWithError(("unexpected answer: " + r.error).c_str());
            return;
        }
        importNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        parseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["import_ms"] = importNs / n / 1e6;
    state.counters["parse_ms"] = parseNs / n / 1e6;
    state.counters["import/parse"] = parseNs > 0 ? importNs / parseNs : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// An export file of n real tasks, read in full (25,000 come near the 16 MiB limit).
void BM_ImportTasks(benchmark::State& state)
{
    std::vector<vornix::TimeTask> tasks;
    for (int i = 0; i < state.range(0); ++i)
        tasks.push_back(vornix::bench::MakeTask(i));
    RunAgainstParse(state, vornix::ExportToJson(tasks), true);
}

// n empty objects in a list: valid JSON that is refused as a whole.
void BM_RefuseEmptyObjects(benchmark::State& state)
{
    std::string text = "[";
    for (int i = 0; i < state.range(0); ++i)
        text += i ? ",{}" : "{}";
    text += "]";
    RunAgainstParse(state, text, false);
}

// The same objects as the file's tasks: refused at the first task.
void BM_RefuseEmptyTasks(benchmark::State& state)
{
    std::string text = R"({"format":"Vornix时间任务","version":1,"tasks":[)";
    for (int i = 0; i < state.range(0); ++i)
        text += i ? ",{}" : "{}";
    text += "]}";
    RunAgainstParse(state, text, false);
}

BENCHMARK(BM_ImportTasks)->Arg(10000)->Arg(25000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RefuseEmptyObjects)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RefuseEmptyTasks)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
