// Start-up of the whole window with 10,000 tasks against its two parts done
// bare (the database open + read + parse, and an empty Qt window shown), and
// a one-row add or removal with the column fitting at 10,000 rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/TaskListView.h"
#include "platform/AppPaths.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskDatabasePassword.h"
#include "tasks/TaskDatabaseStartup.h"
#include "tasks/TaskRecord.h"

#include "BenchTasks.h"
#include "fakes/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTasks = 10000;

class NoBoxes final : public vornix::MessageBoxes {
public:
    vornix::BoxAnswer Ask(const vornix::BoxRequest&) override { return vornix::BoxAnswer::No; }
};
class NoSound final : public vornix::SoundPlayer {
public:
    bool PlayMusic(const std::string&, bool) override { return true; }
    bool PlayMp3(const std::string&, bool) override { return true; }
    void StopAll() override {}
};
class NoShell final : public vornix::ShellOpener {
public:
    void Open(const std::string&) override {}
};
class NoPower final : public vornix::PowerControl {
public:
    int CloseSystem(vornix::CloseAction, bool) override { return 0; }
    void MonitorOff() override {}
};
class NoTray final : public vornix::TrayIcon {
public:
    void Install(const QIcon&, const std::string&, std::function<void(vornix::TrayMouse)>) override {}
    void ShowBalloon(const std::string&, const std::string&, int) override {}
    void Remove() override {}
    bool Installed() const override { return false; }
    bool HostAvailable() const override { return true; }
};

using vornix::bench::MakeTask;

// A program directory holding a database of kTasks tasks, made once.
const fs::path& Home()
{
    // In memory when the machine has it: the list is measured, not the disk's flushes.
    static const vornix::test::TempDir dir(
        "vornix-qtbench", fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
    [[maybe_unused]] static const bool filled = [] {
        setenv("VORNIX_HOME", dir.Dir().c_str(), 1);
        vornix::TaskDatabase db;
        if (!vornix::OpenTaskDatabase(db, vornix::TaskDatabasePath(),
                                      vornix::TaskDatabasePassword(vornix::SettingsFilePath()))) {
            std::cerr << db.LastErrorText() << "\n";
            std::exit(1);
        }
        std::vector<vornix::TimeTask> tasks;
        for (int i = 0; i < kTasks; ++i)
            tasks.push_back(MakeTask(i));
        if (!db.AppendTasks(tasks)) {
            std::cerr << db.LastErrorText() << "\n";
            std::exit(1);
        }
        return true;
    }();
    return dir.Dir();
}

struct Fakes {
    NoBoxes boxes;
    NoSound sound;
    NoShell shell;
    NoPower power;
    NoTray tray;
    vornix::AppServices Services()
    {
        return {boxes, vornix::SystemClock::Instance(), sound, shell, power, tray,
                [] { return false; }, [](bool) { return true; }};
    }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Processor time of the process in ms: the machine may be shared, and waiting
// for other programs' work should not count against ours.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Cost {
    double wall = 0;
    double cpu = 0;
    Cost& operator+=(const Cost& o)
    {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

template <typename F>
Cost Measure(F&& f)
{
    const double c0 = CpuMs();
    const auto t0 = Clock::now();
    f();
    return {Ms(Clock::now() - t0), CpuMs() - c0};
}

void ShowAndSettle(QWidget& w)
{
    w.show();
    QApplication::processEvents();
}

Cost CoreOpenReadParse()
{
    return Measure([] {
        vornix::TaskDatabase db;
        vornix::OpenTaskDatabase(db, vornix::TaskDatabasePath(),
                                 vornix::TaskDatabasePassword(vornix::SettingsFilePath()));
        db.Purge();
        const auto tasks = db.ReadAllTasks();
        vornix::TaskStateList states;
        states.reserve(tasks.size());
        for (const auto& t : tasks)
            states.push_back(vornix::ParseRecord(t));
        benchmark::DoNotOptimize(states.data());
    });
}

Cost BareWindow()
{
    return Measure([] {
        QMainWindow w;
        w.setGeometry(50, 50, 672, 422);
        ShowAndSettle(w);
    });
}

Cost FullStartup()
{
    Fakes fakes;
    return Measure([&] {
        vornix::Application app(fakes.Services());
        app.Start({QStringLiteral("Vornix时间")});
        app.Show();
        QApplication::processEvents();
    });
}

// Start-up to a shown, filled window, against the database part plus a bare
// window, each measured in the same iteration. The ratio goal is at most 1.5.
void BM_StartupAgainstParts(benchmark::State& state)
{
    Home();
    Cost core, bare, full;
    for (auto _ : state) {
        core += CoreOpenReadParse();
        bare += BareWindow();
        const Cost f = FullStartup();
        full += f;
        state.SetIterationTime(f.wall / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["core_ms"] = core.wall / n;
    state.counters["bare_window_ms"] = bare.wall / n;
    state.counters["startup_ms"] = full.wall / n;
    state.counters["ratio"] = full.wall / (core.wall + bare.wall);
    state.counters["cpu_ratio"] = full.cpu / (core.cpu + bare.cpu);
    std::cout << "start-up " << full.wall / n << " ms (cpu " << full.cpu / n << "), database " << core.wall / n
              << " ms (cpu " << core.cpu / n << ") + bare window " << bare.wall / n << " ms (cpu " << bare.cpu / n
              << "); ratio " << full.wall / (core.wall + bare.wall) << ", by cpu "
              << full.cpu / (core.cpu + bare.cpu) << " (goal <= 1.5)\n";
}
BENCHMARK(BM_StartupAgainstParts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One row appended and then removed again, each with the column fitting, at
// 10,000 rows. The database writes (each committed to disk) are included.
void BM_OneRowChange(benchmark::State& state)
{
    Home();
    Fakes fakes;
    vornix::Application app(fakes.Services());
    app.Start({QStringLiteral("Vornix时间")});
    app.Show();
    QApplication::processEvents();
    vornix::MainWindow* w = app.Window();
    const bool add = state.range(0) == 1;
    Cost change, fit, paint;
    for (auto _ : state) {
        // The book's change: record, state and row, the view told of it.
        const Cost c = Measure([&] {
            if (add)
                app.Book().Add(MakeTask(kTasks + 1));
            else
                app.Book().Remove({app.Book().Count() - 1});
        });
        // The columns fitted and the view's layout brought up to date.
        const Cost f = Measure([&] {
            w->FitColumns();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        });
        // The repaint of the visible rows, the same for ten rows or ten thousand.
        const Cost p = Measure([] { QApplication::processEvents(); });
        change += c;
        fit += f;
        paint += p;
        state.SetIterationTime((c.wall + f.wall) / 1000.0);
        // Put the count back outside the measured time.
        state.PauseTiming();
        if (add)
            app.Book().Remove({app.Book().Count() - 1});
        else
            app.Book().Add(MakeTask(kTasks + 1));
        w->FitColumns();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["change_and_fit_ms"] = (change.wall + fit.wall) / n;
    state.counters["change_and_fit_cpu_ms"] = (change.cpu + fit.cpu) / n;
    state.counters["fit_ms"] = fit.wall / n;
    state.counters["repaint_ms"] = paint.wall / n;
    state.counters["rows"] = app.Book().Count();
    std::cout << (add ? "add" : "remove") << " one row at " << app.Book().Count() << " rows with FitColumns: "
              << (change.wall + fit.wall) / n << " ms (cpu " << (change.cpu + fit.cpu) / n << "; goal <= 5 ms); "
              << "of which fitting " << fit.wall / n << " ms; then the repaint of the visible rows "
              << paint.wall / n << " ms (cpu " << paint.cpu / n << ")\n";
}
BENCHMARK(BM_OneRowChange)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
