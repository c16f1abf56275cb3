// Start-up read of the task list: open the database, read every record and
// parse it, against the sqlcipher shell opening the same file with the same
// key and selecting every row. Prints the ratio per task count.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/TextCodec.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskDatabasePassword.h"
#include "tasks/TaskDatabaseStartup.h"
#include "tasks/TaskRecord.h"

#include "BenchTasks.h"
#include "RunTimes.h"
#include "fakes/TempDir.h"

// posix_spawn is given environ, so the shell runs with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* kShell = "/usr/bin/sqlcipher";

// One temporary directory for the whole process, made on the first call. Every database, script
// and output file lives in it, so a database built once is reused by later runs.
const fs::path& Dir()
{
    static const vornix::test::TempDir dir("vornix-bench");
    return dir.Dir();
}

std::string Password()
{
    return vornix::TaskDatabasePassword(Dir() / "none.ini");
}

using vornix::bench::MakeTask;

// The database with n tasks, built once.
fs::path DatabaseWith(int n)
{
    const fs::path path = Dir() / ("tasks-" + std::to_string(n) + ".edb");
    // A file left by an earlier run in this process is reused, so both benchmarks read the same
    // database for a given n, for example tasks-10000.edb.
    if (fs::exists(path))
        return path;
    vornix::TaskDatabase db;
    if (!vornix::OpenTaskDatabase(db, path, Password())) {
        std::cerr << db.LastErrorText() << "\n";
        // No benchmark can run without the file, so a failure ends the process.
        std::exit(1);
    }
    std::vector<vornix::TimeTask> tasks;
    tasks.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        tasks.push_back(MakeTask(i));
    if (!db.AppendTasks(tasks)) {
        std::cerr << db.LastErrorText() << "\n";
        std::exit(1);
    }
    return path;
}

// Runs the shell on the file with the script on stdin, its output to outFile.
int RunShell(const fs::path& db, const std::string& script, const char* outFile)
{
    const fs::path scriptFile = Dir() / "script.sql";
    // The script goes to a file first because the child reads it as stdin: descriptor 0 is opened
    // read-only on it, and descriptor 1 on the output file, truncated.
    std::ofstream(scriptFile, std::ios::binary) << script;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, scriptFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string dbName = db.string();
    char* argv[] = {const_cast<char*>(kShell), const_cast<char*>(dbName.c_str()), nullptr};
    pid_t pid;
    const int rc = posix_spawn(&pid, kShell, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // Returns -1 when spawning failed or the shell did not exit normally; otherwise returns the
    // shell's own exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string KeyPragma()
{
    // The same key bytes the program uses: the password in GBK.
    return "PRAGMA key = '" + vornix::Utf8ToGb18030(Password()) + "';\n";
}

void BM_OpenReadParse(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const fs::path path = DatabaseWith(n);
    const std::string password = Password();
    for (auto _ : state) {
        // A fresh database object in each iteration, so opening the file is timed along with
        // reading and parsing.
        vornix::TaskDatabase db;
        if (!db.Open(path, password)) {
            state.SkipWithError(db.LastErrorText().c_str());
            break;
        }
        const auto tasks = db.ReadAllTasks();
        vornix::TaskStateList states;
        states.reserve(tasks.size());
        for (const auto& t : tasks)
            states.push_back(vornix::ParseRecord(t));
        // A wrong count stops the run instead of timing a partial read.
        if (static_cast<int>(states.size()) != n) {
            state.SkipWithError("wrong record count");
            break;
        }
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// Real time is used because the shell side works in a child process whose CPU time this process's
// timer does not see, so both sides are measured the same way.
BENCHMARK(BM_OpenReadParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqlcipherShellSelect(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const fs::path path = DatabaseWith(n);
    // Check once that the shell really reads the rows with this key.
    const fs::path countFile = Dir() / "count.txt";
    if (RunShell(path, KeyPragma() + "SELECT count(*) FROM records;\n", countFile.c_str()) != 0) {
        state.SkipWithError("sqlcipher shell failed");
        return;
    }
    std::ifstream in(countFile);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    // The last non-empty output line must read n (for example, 10000), or the run stops and shows
    // what the shell counted.
    if (last != std::to_string(n)) {
        state.SkipWithError(("sqlcipher shell counted " + last).c_str());
        return;
    }
    const std::string script = KeyPragma() + "SELECT * FROM records;\n";
    for (auto _ : state) {
        // Rows go to /dev/null, so the timed work is opening, keying and selecting rather than
        // writing output.
        if (RunShell(path, script, "/dev/null") != 0) {
            state.SkipWithError("sqlcipher shell failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SqlcipherShellSelect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintRatios(const vornix::bench::RunTimes& times)
{
    for (int n : {10000, 100000}) {
        // UseRealTime adds /real_time to each run's name, for example
        // BM_OpenReadParse/10000/real_time.
        const std::string suffix = "/" + std::to_string(n) + "/real_time";
        const vornix::bench::RunTime* ours = times.Find("BM_OpenReadParse" + suffix);
        const vornix::bench::RunTime* shell = times.Find("BM_SqlcipherShellSelect" + suffix);
        if (!ours || !shell)
            continue;
        // Uses wall seconds to match the real-time runs; a ratio above 1 means the program's own
        // read is slower than the shell.
        std::printf("tasks=%d open+read+parse %.1f ms, sqlcipher shell %.1f ms, ratio %.2f\n", n,
                    ours->wallSeconds * 1e3, shell->wallSeconds * 1e3, ours->wallSeconds / shell->wallSeconds);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    vornix::bench::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    PrintRatios(times);
    benchmark::Shutdown();
    return 0;
}
