// What a long handed-over command leaves on the GUI thread with 100,000
// tasks: the copy of the list an export takes, and the adding of an import's
// tasks to the book, each against the whole command run there at once (the
// reference). The goal for a GUI step is about 50 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

#include "cli/TaskCommand.h"
#include "cli/TaskCommandRunner.h"
#include "cli/TaskJson.h"
#include "tasks/TaskBook.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskDatabasePassword.h"
#include "tasks/TaskDatabaseStartup.h"

#include "BenchTasks.h"
#include "fakes/TempDir.h"

namespace {

namespace fs = std::filesystem;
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

void BM_ImportGuiStep(benchmark::State& state)
{
    WriteImportFile();
    const auto command = Command({"--import", "in.json"});
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<Book>(std::vector<vornix::TimeTask>{});
        auto steps = vornix::LongCommandSteps(b->book, command, Context());
        steps->work();
        state.ResumeTiming();
        const auto done = steps->finish(b->book);
        if (done.exitCode != 0)
            state.SkipWithError(done.err.c_str());
    }
}

BENCHMARK(BM_ExportWholeCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportGuiStep)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportWholeCommand)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportGuiStep)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
