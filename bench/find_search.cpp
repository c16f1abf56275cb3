// A regular-expression search over all columns of 10,000 task rows, against a
// bare PCRE2 loop over the same joined row texts. The search finds nothing, so
// it reads and tests every row; the ratios (CPU time) are printed after the run.
// The same search over rows handed out already joined, and the row reads alone,
// show where the time goes.
#include <benchmark/benchmark.h>

// Builds one database of 10,000 generated tasks on first use and times four ways of going over its
// rows, each run once per pattern index 0 to 2 through DenseRange. The fixture's task book feeds
// the program's search through TaskBookRows, and the fixture's joined row texts feed both the
// JoinedRows adapter and the bare PCRE2 loop, so those sides match the same strings. main passes
// RunTimes as the reporter, then divides each search's CPU time by the bare loop's for the same
// pattern index and prints one line per pattern, ending with whether every search/bare ratio
// stayed at or under 2.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <shared_mutex>
#include <memory>
#include <string>
#include <vector>

#include "RunTimes.h"
#include "fakes/TempDir.h"
#include "find/FindService.h"
#include "find/TaskBookRows.h"
#include "tasks/TaskBook.h"
#include "tasks/TaskDatabase.h"

namespace {

using namespace vornix;

// Sets the rows built, the loop bounds and the item counts reported per iteration.
constexpr int kRows = 10'000;

class SilentBoxes final : public MessageBoxes {
public:
    // Keeps only the text of the latest box, which BM_ListSearch compares with kNotFoundText after
    // its loop, and answers Ok to every box.
    BoxAnswer Ask(const BoxRequest& request) override
    {
        last = request.text;
        return BoxAnswer::Ok;
    }
    std::string last;
};

// The values cycle with i, so each field varies across rows; for example, i = 7 gives a started
// timer task with time "正计时 7 秒" and the close text, because 7 % 7 == 0.
TimeTask MakeTask(int i)
{
    const std::string n = std::to_string(i);
    TimeTask t;
    t.started = i % 3 != 0;
    t.fixedPoint = i % 2 == 0;
    t.loop = i % 5 == 0;
    // The minute is 10 + i % 50, which is always 10 to 59 and so two digits; i = 4 gives "每天
    // 08:14:00".
    t.time = i % 2 == 0 ? "每天 08:" + std::to_string(10 + i % 50) + ":00" : "正计时 " + n + " 秒";
    t.popup = "提醒喝水 第" + n + "次，记得休息眼睛";
    t.audio = "/home/user/Music/alarm" + n + ".wav";
    t.open = "/home/user/Documents/report" + n + ".odt";
    t.visit = "http://example.com/page/" + n;
    t.close = i % 7 == 0 ? "关闭显示器" : "";
    t.notes = "备注 " + n;
    return t;
}

// One database and book for every benchmark of the run.
struct Fixture {
    // Runs inside the first benchmark that calls TheFixture, before its timed loop. The process
    // exits on a failed build, since no benchmark can run without the rows.
    Fixture()
    {
        const auto path = dir / "bench.edb";
        std::vector<TimeTask> tasks;
        for (int i = 0; i < kRows; ++i)
            tasks.push_back(MakeTask(i));
        if (!db.Create(path, TaskFieldDefs(), "") || !db.AppendTasks(tasks)) {
            std::fprintf(stderr, "cannot build the benchmark database: %s\n", db.LastErrorText().c_str());
            std::exit(1);
        }
        book.Load();
        rows = std::make_shared<TaskBookRows>(book);
        for (int r = 0; r < kRows; ++r)
            joined.push_back(RowSearchText(*rows, r));
    }
    ~Fixture() { db.Close(); }
    // Members are built in declaration order: the directory exists before the database opens in
    // it, and db comes before book, which holds it.
    vornix::test::TempDir dir{"vornix-bench"};
    TaskDatabase db;
    TaskBook book{db};
    std::shared_ptr<TaskBookRows> rows;
    std::vector<std::string> joined;
};

Fixture& TheFixture()
{
    // A single instance, built on first call and shared by every benchmark and pattern index; it
    // is destroyed at exit, after the database has been closed in the destructor.
    static Fixture fixture;
    return fixture;
}

// Patterns a user might type; none occurs in the rows.
const char* const kPatterns[] = {
    "会议.*\\d{2}:\\d{2}",
    "alarm\\d+\\.mp3",
    "(喝茶|吃药).*第\\d+次",
};


void BM_ListSearch(benchmark::State& state)
{
    Fixture& f = TheFixture();
    // range(0) is 0, 1 or 2 from DenseRange and indexes kPatterns.
    const char* pattern = kPatterns[state.range(0)];
    FindSettings settings;
    settings.engine = kFindRegex;
    settings.column = -1;
    settings.keyword = pattern;
    SilentBoxes boxes;
    FindService search(boxes);
    search.SetSettings(settings);
    search.SetList(f.rows, nullptr);
    for (auto _ : state) {
        search.RunListSearch();
        // Reading the box text keeps the search's outcome observable to the compiler.
        benchmark::DoNotOptimize(boxes.last.data());
    }
    // No pattern occurs in the rows, so any other last text marks the run as an error; RunTimes
    // drops errored runs, and main then reads 0 for that pattern.
    if (boxes.last != kNotFoundText)
        state.SkipWithError("the pattern was found");
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetLabel(pattern);
}

class JoinedRows final : public SearchRows {
public:
    // Holds a reference to the fixture's vector, which outlives every search because the fixture
    // is static.
    explicit JoinedRows(const std::vector<std::string>& rows) : rows_(rows) {}
    int RowCount() const override { return static_cast<int>(rows_.size()); }
    int ColumnCount() const override { return 9; }
    // Cells are empty; only AppendRowText hands out text, taken from the already joined rows.
    std::string CellText(int, int) const override { return {}; }
    void AppendRowText(int row, std::string& out) const override { out += rows_[static_cast<std::size_t>(row)]; }
private:
    const std::vector<std::string>& rows_;
};

void BM_SearchJoinedRows(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const char* pattern = kPatterns[state.range(0)];
    FindSettings settings;
    settings.engine = kFindRegex;
    settings.column = -1;
    settings.keyword = pattern;
    SilentBoxes boxes;
    FindService search(boxes);
    search.SetSettings(settings);
    search.SetList(std::make_shared<JoinedRows>(f.joined), nullptr);
    for (auto _ : state)
        search.RunListSearch();
}
BENCHMARK(BM_SearchJoinedRows)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// What a row read under one shared lock, appending straight from the stored
// task, would cost: the same search over such rows.
class LockedTaskRows final : public SearchRows {
public:
    // Takes its own copy of the tasks; every read then takes the shared lock, so each row costs
    // one lock and appends with no copies.
    explicit LockedTaskRows(std::vector<TimeTask> tasks) : tasks_(std::move(tasks)) {}
    int RowCount() const override
    {
        std::shared_lock lock(mutex_);
        return static_cast<int>(tasks_.size());
    }
    int ColumnCount() const override { return kTaskColumnCount; }
    std::string CellText(int row, int column) const override
    {
        std::shared_lock lock(mutex_);
        return TaskCellText(tasks_[static_cast<std::size_t>(row)], column);
    }
    void AppendRowText(int row, std::string& out) const override
    {
        std::shared_lock lock(mutex_);
        // Rows outside the list append nothing.
        if (row < 0 || row >= static_cast<int>(tasks_.size()))
            return;
        const TimeTask& t = tasks_[static_cast<std::size_t>(row)];
        // The two flags become fixed words ahead of the seven text fields.
        out += t.fixedPoint ? "固定点" : "定时器";
        out += t.loop ? "是" : "否";
        for (const std::string* field : {&t.time, &t.popup, &t.audio, &t.open, &t.visit, &t.close, &t.notes})
            out += *field;
    }

private:
    mutable std::shared_mutex mutex_;
    std::vector<TimeTask> tasks_;
};

void BM_SearchLockedRows(benchmark::State& state)
{
    Fixture& f = TheFixture();
    std::vector<TimeTask> tasks;
    // Copying the tasks out of the book happens before the loop and is not timed.
    for (int r = 0; r < kRows; ++r)
        tasks.push_back(f.book.Task(r));
    const char* pattern = kPatterns[state.range(0)];
    FindSettings settings;
    settings.engine = kFindRegex;
    settings.column = -1;
    settings.keyword = pattern;
    SilentBoxes boxes;
    FindService search(boxes);
    search.SetSettings(settings);
    search.SetList(std::make_shared<LockedTaskRows>(std::move(tasks)), nullptr);
    for (auto _ : state)
        search.RunListSearch();
}
BENCHMARK(BM_SearchLockedRows)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Only the row reads of one search through the task book.

void BM_ReadRowsOnly(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        for (int r = 0; r < kRows; ++r) {
            std::string t = RowSearchText(*f.rows, r);
            benchmark::DoNotOptimize(t.data());
        }
    }
}
BENCHMARK(BM_ReadRowsOnly)->Unit(benchmark::kMicrosecond);


void BM_BarePcre2(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const char* pattern = kPatterns[state.range(0)];
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The same compile options and JIT as the program's matcher.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                     PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C
                                         | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS
                                         | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY,
                                     &error, &offset, nullptr);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    // Room for one match pair, since only whether a row matches is counted.
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    int found = 0;
    for (auto _ : state) {
        for (const std::string& text : f.joined) {
            // A negative result, either no match or an error, is not counted.
            if (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data,
                            nullptr) >= 0)
                ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetLabel(pattern);
}

}  // namespace

BENCHMARK(BM_ListSearch)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePcre2)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    // Family keys are the argument strings "0", "1" and "2", matching those of BM_BarePcre2.
    const auto ours = times.Family("BM_ListSearch");          // search over the task book
    const auto joined = times.Family("BM_SearchJoinedRows");  // over rows handed out already joined
    const auto locked = times.Family("BM_SearchLockedRows");  // over rows read under one lock each
    bool withinGoal = true;
    for (const auto& [arg, bare] : times.Family("BM_BarePcre2")) {
        // A bare run with no CPU time is skipped, so that no ratio divides by zero.
        if (bare.cpuSeconds <= 0)
            continue;
        // The init-captures name the structured bindings for the lambda. A side with no run for
        // this argument gives 0; for example, 1.2 ms of search CPU against 0.8 ms bare gives 1.5,
        // which is within the goal.
        const auto against = [&, &arg = arg, &bare = bare](const std::map<std::string, bench::RunTime>& side) {
            const auto it = side.find(arg);
            return it == side.end() ? 0 : it->second.cpuSeconds / bare.cpuSeconds;
        };
        const double ratio = against(ours);
        const double loopOnly = against(joined);
        const double oneLock = against(locked);
        withinGoal = withinGoal && ratio <= 2.0;
        std::printf("%-28s search/bare %.2f (goal <= 2); rows read under one lock without copies %.2f;"
                    " rows already joined %.2f\n",
                    kPatterns[std::stoi(arg)], ratio, oneLock, loopOnly);
    }
    std::printf("goal %s\n", withinGoal ? "met" : "missed");
    // The exit status is 0 whether the goal was met or missed.
    return 0;
}
