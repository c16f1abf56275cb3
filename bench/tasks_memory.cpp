// What the task book keeps in memory per task, against what the database
// stores per task: heap in use after loading n tasks (mallinfo2, all arenas),
// and the resident pages an import of n tasks (its file read, its records
// written on a thread of their own) leaves behind once it is over.
// The goal is printed after the runs.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchTasks.h"
#include "cli/TaskJson.h"
#include "fakes/TempDir.h"
#include "tasks/TaskBook.h"
#include "tasks/TaskDatabase.h"

namespace {

using namespace vornix;
namespace fs = std::filesystem;

constexpr int kTasks = 75'000;
constexpr int kImportTasks = 25'000;  // near the largest import file
constexpr double kGoalBytes = 400;

double HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

double ResidentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

std::vector<TimeTask> Tasks(int n)
{
    std::vector<TimeTask> tasks;
    tasks.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        tasks.push_back(bench::MakeTask(i));
    return tasks;
}

const fs::path& Dir()
{
    static const test::TempDir dir("vornix-bench");
    return dir.Dir();
}

double g_loadedBytes = 0;

// Loading a list of n tasks at start: the book's heap per task, and the
// database's bytes per task for comparison.
void BM_LoadedBytesPerTask(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const fs::path path = Dir() / ("load-" + std::to_string(n) + ".edb");
    TaskDatabase db;
    if (!db.Create(path, TaskFieldDefs(), "") || !db.AppendTasks(Tasks(n))) {
        state.SkipWithError(db.LastErrorText().c_str());
        return;
    }
    double perTask = 0;
    for (auto _ : state) {
        TaskBook book(db);
        const double before = HeapInUse();
        if (!book.Load() || book.Count() != n) {
            state.SkipWithError("the book did not load");
            return;
        }
        perTask = (HeapInUse() - before) / n;
    }
    db.Close();
    g_loadedBytes = perTask;
    state.counters["heap_per_task"] = perTask;
    state.counters["stored_per_task"] = static_cast<double>(fs::file_size(path)) / n;
}

double g_importResident = 0;
double g_importHeap = 0;
double g_importTrimmable = 0;
double g_lastStepMs = 0;

// An import of n tasks into an empty book, written on its own thread as the
// program does: what stays resident once it is over, against the heap the
// new rows hold.
void BM_ImportLeavesResident(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const fs::path path = Dir() / "import.edb";
        fs::remove(path);
        TaskDatabase db;
        if (!db.Create(path, TaskFieldDefs(), "")) {
            state.SkipWithError(db.LastErrorText().c_str());
            return;
        }
        TaskBook book(db);
        book.Load();
        const double heapBefore = HeapInUse();
        const double residentBefore = ResidentBytes();
        ImportReading reading = ReadExportJson(ExportToJson(Tasks(n)));
        if (!reading.ok) {
            state.SkipWithError(reading.error.c_str());
            return;
        }
        auto job = book.StartAdding(std::move(reading.tasks));
        std::thread writer([job] { job->Write(); });
        writer.join();
        TaskBook::Adding step = TaskBook::Adding::More;
        while (step == TaskBook::Adding::More) {
            // The last step, on the book's thread, also gives the import's heap back.
            const auto t0 = std::chrono::steady_clock::now();
            step = book.ContinueAdding(*job);
            g_lastStepMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        }
        job.reset();
        if (step != TaskBook::Adding::Done || book.Count() != n) {
            state.SkipWithError("the import failed");
            return;
        }
        g_importHeap = (HeapInUse() - heapBefore) / n;
        g_importResident = (ResidentBytes() - residentBefore) / n;
        // What a trim now would still give back: the import's leftovers.
        malloc_trim(0);
        g_importTrimmable = g_importResident - (ResidentBytes() - residentBefore) / n;
        db.Close();
    }
    state.counters["heap_per_task"] = g_importHeap;
    state.counters["resident_per_task"] = g_importResident;
    state.counters["trimmable_per_task"] = g_importTrimmable;
    state.counters["last_step_ms"] = g_lastStepMs;
}

BENCHMARK(BM_LoadedBytesPerTask)->Arg(kTasks)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportLeavesResident)->Arg(kImportTasks)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("loaded: %.0f heap bytes per task (goal <= %.0f)\n", g_loadedBytes, kGoalBytes);
    std::printf("import: %.0f resident bytes per task left, %.0f of them heap in use, %.0f freed but kept\n",
                g_importResident, g_importHeap, g_importTrimmable);
    std::printf("goal %s\n", g_loadedBytes > 0 && g_loadedBytes <= kGoalBytes ? "met" : "missed");
    return 0;
}
