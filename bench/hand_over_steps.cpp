// What a long handed-over command leaves on the GUI thread with 100,000
// tasks: the copy of the list an export takes against the whole command run
// there at once (the reference), and the longest GUI step of an import of the
// biggest file, into an empty book and into one of 100,000 tasks, against an
// ordinary tick over 100,000 tasks. The goal for a GUI step is about 50 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

#include "cli/TaskCommand.h"
#include "cli/TaskCommandRunner.h"
#include "cli/TaskJson.h"
#include "scheduler/BookTaskList.h"
#include "scheduler/Scheduler.h"
#include "tasks/TaskBook.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskDatabasePassword.h"
#include "tasks/TaskDatabaseStartup.h"

#include "BenchTasks.h"
#include "fakes/FakeClock.h"
#include "fakes/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
constexpr int kTasks = 100000;

const fs::path& Dir()
{
    static const vornix::test::TempDir dir("vornix-bench");
    return dir.Dir();
}

std::vector<vornix::TimeTask> Tasks()
{
    std::vector<vornix::TimeTask> tasks;
    for (int i = 0; i < kTasks; ++i)
        tasks.push_back(vornix::bench::MakeTask(i));
    return tasks;
}

// A book over a new database, holding `tasks`.
struct Book {
    explicit Book(const std::vector<vornix::TimeTask>& tasks)
    {
        static int n = 0;
        const fs::path path = Dir() / ("book-" + std::to_string(n++) + ".edb");
        if (!vornix::OpenTaskDatabase(db, path, vornix::TaskDatabasePassword(Dir() / "none.ini")) ||
            book.AddAll(tasks) < 0) {
            std::cerr << db.LastErrorText() << "\n";
            std::exit(1);
        }
    }
    vornix::TaskDatabase db;
    vornix::TaskBook book{db};
};

vornix::TaskCommand Command(const std::vector<std::string>& arguments)
{
    auto parsed = vornix::ParseTaskCommand(arguments);
    if (!parsed.command) {
        std::cerr << parsed.error << "\n";
        std::exit(1);
    }
    return *parsed.command;
}

vornix::CommandContext Context()
{
    vornix::CommandContext context;
    context.workingDirectory = Dir();
    return context;
}

void BM_ExportWholeCommand(benchmark::State& state)
{
    Book b(Tasks());
    const auto command = Command({"--export", "out.json"});
    for (auto _ : state)
        benchmark::DoNotOptimize(vornix::RunTaskCommand(b.book, command, Context()));
}

void BM_ExportGuiStep(benchmark::State& state)
{
    Book b(Tasks());
    const auto command = Command({"--export", "out.json"});
    for (auto _ : state)
        benchmark::DoNotOptimize(vornix::LongCommandSteps(b.book, command, Context()));
}

void WriteImportFile()
{
    static bool written = false;
    if (!written) {
        std::FILE* f = std::fopen((Dir() / "in.json").c_str(), "wb");
        // As many tasks as the biggest import file holds.
        std::vector<vornix::TimeTask> tasks = Tasks();
        std::string text = vornix::ExportToJson(tasks);
        while (text.size() > vornix::kMaxImportBytes) {
            tasks.resize(tasks.size() * 9 / 10);
            text = vornix::ExportToJson(tasks);
        }
        std::cerr << "import file: " << tasks.size() << " tasks, " << text.size() << " bytes\n";
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        written = true;
    }
}

void BM_ImportWholeCommand(benchmark::State& state)
{
    WriteImportFile();
    const auto command = Command({"--import", "in.json"});
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<Book>(std::vector<vornix::TimeTask>{});
        state.ResumeTiming();
        const auto done = vornix::RunTaskCommand(b->book, command, Context());
        if (done.exitCode != 0)
            state.SkipWithError(done.err.c_str());
    }
}

// One ordinary tick of the scheduler over the book, the yardstick for a GUI step.
double TickMs(vornix::TaskBook& book, vornix::test::FakeClock& clock, double& nextMs)
{
    vornix::BookTaskList list(book);
    vornix::Scheduler scheduler(list, clock);
    scheduler.SetActionLauncher([](int, const vornix::TaskState&) {});
    scheduler.Tick();
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        clock.AdvanceSeconds(1);
        const auto t0 = Steady::now();
        scheduler.Tick();
        ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    // The next reminder is worked out again after every change of the list
    // (each slice of an import too): shown beside the tick.
    const auto t0 = Steady::now();
    benchmark::DoNotOptimize(scheduler.Next());
    nextMs = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
    return ms[ms.size() / 2];
}

// The longest step an import of the biggest file takes on the GUI thread
// (the work steps run between them, untimed, as a worker runs them), against
// an ordinary tick over a book of 100,000 tasks in the same iteration.
void ImportLongestStep(benchmark::State& state, int tasksBefore)
{
    WriteImportFile();
    const auto command = Command({"--import", "in.json"});
    const std::vector<vornix::TimeTask> before = Tasks();
    double longestMs = 0, tickMs = 0, nextMs = 0;
    int steps = 0;
    for (auto _ : state) {
        auto b = std::make_unique<Book>(std::vector<vornix::TimeTask>(before.begin(), before.begin() + tasksBefore));
        auto next = vornix::LongCommandSteps(b->book, command, Context());
        double longest = 0;
        steps = 0;
        while (!next->outcome) {
            if (next->work)
                next->work();
            const auto t0 = Steady::now();
            vornix::CommandSteps after = next->next(b->book);
            const double stepMs = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
            longest = std::max(longest, stepMs);
            *next = std::move(after);
            ++steps;
        }
        if (next->outcome->exitCode != 0)
            state.SkipWithError(next->outcome->err.c_str());
        auto ticked = std::make_unique<Book>(before);
        vornix::test::FakeClock clock;
        tickMs = TickMs(ticked->book, clock, nextMs);
        longestMs = longest;
        state.SetIterationTime(longest / 1000);
    }
    state.counters["longest_step_ms"] = longestMs;
    state.counters["tick_100k_ms"] = tickMs;
    state.counters["step/tick"] = tickMs > 0 ? longestMs / tickMs : 0;
    state.counters["gui_steps"] = steps;
    state.counters["next_100k_ms"] = nextMs;
}

void BM_ImportLongestStepIntoEmptyBook(benchmark::State& state)
{
    ImportLongestStep(state, 0);
}

void BM_ImportLongestStepInto100kBook(benchmark::State& state)
{
    ImportLongestStep(state, kTasks);
}

BENCHMARK(BM_ExportWholeCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportGuiStep)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportWholeCommand)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportLongestStepIntoEmptyBook)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ImportLongestStepInto100kBook)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
