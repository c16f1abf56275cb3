// An import handed to the running copy is written off the GUI thread and
// added a slice per step, while the tick goes on between the steps.
#include <gtest/gtest.h>

#include <thread>

#include "cli/CliTestSupport.h"
#include "cli/TaskCommandRunner.h"
#include "cli/TaskJson.h"
#include "fakes/FakeClock.h"
#include "scheduler/BookTaskList.h"
#include "scheduler/Scheduler.h"
#include "tasks/TaskRecord.h"

namespace vornix {
namespace {

// Rows announced to the list, counted per step.
class RowCounter : public TaskBook::Listener {
public:
    void AboutToReset() override {}
    void Reset() override {}
    void AboutToInsert(int first, int last) override { rows += last - first + 1; }
    void Inserted() override {}
    void AboutToRemove(int first, int last) override { rows -= last - first + 1; }
    void Removed() override {}
    void RowChanged(int) override {}
    void StartedChanged(int) override {}

    int rows = 0;
};

TimeTask Daily(const std::string& time, const std::string& popup)
{
    TimeTask t;
    t.started = true;
    t.fixedPoint = true;
    t.loop = true;
    t.time = "每天 " + time;
    t.popup = popup;
    return t;
}

class ImportSteps : public test::CommandFolder {
protected:
    // An import file of n tasks in the folder.
    void WriteImport(const std::vector<TimeTask>& tasks)
    {
        WriteFile(dir_ / "in.json", ExportToJson(tasks));
    }
    CommandSteps Steps()
    {
        CommandContext context;
        context.workingDirectory = dir_;
        const ParsedCommand parsed = ParseTaskCommand({"--import", "in.json"});
        EXPECT_TRUE(parsed.command) << parsed.error;
        std::optional<CommandSteps> steps = LongCommandSteps(book_, *parsed.command, context);
        EXPECT_TRUE(steps) << "an import is a long command";
        return steps ? std::move(*steps) : CommandSteps::Done({});
    }
};

TEST_F(ImportSteps, NoBookStepTakesMoreThanASlice)
{
    ASSERT_GE(book_.Add(Daily("07:00:00", "已有")), 0);
    const std::vector<TimeTask> tasks(5 * TaskBook::kAddingSlice + 17, Daily("09:00:00", "新"));
    WriteImport(tasks);
    RowCounter counter;
    book_.SetListener(&counter);

    CommandSteps steps = Steps();
    std::vector<int> rowsPerStep;
    while (!steps.outcome) {
        ASSERT_TRUE(steps.next);
        if (steps.work)
            steps.work();
        counter.rows = 0;
        steps = steps.next(book_);
        rowsPerStep.push_back(counter.rows);
        ASSERT_LT(rowsPerStep.size(), 100u);
    }
    book_.SetListener(nullptr);

    for (std::size_t i = 0; i < rowsPerStep.size(); ++i)
        EXPECT_LE(rowsPerStep[i], TaskBook::kAddingSlice) << "step " << i;
    int total = 0;
    for (int n : rowsPerStep)
        total += n;
    EXPECT_EQ(total, static_cast<int>(tasks.size()));
    EXPECT_EQ(steps.outcome->exitCode, 0) << steps.outcome->err;
    EXPECT_EQ(steps.outcome->out, "导入了 10017 个任务（第 2 至 10018 行）\n");
    EXPECT_EQ(book_.Count(), 10018);
    EXPECT_EQ(Stored().size(), 10018u);
}

// An import while another one is written is refused in one answer that
// says why, and changes nothing; the first one goes on as before.
TEST_F(ImportSteps, SecondImportWhileOneIsWrittenIsRefused)
{
    const std::vector<TimeTask> first(3000, Daily("09:00:00", "先"));
    const auto job = book_.StartAdding(first);
    ASSERT_TRUE(job);
    WriteImport(std::vector<TimeTask>(10, Daily("10:00:00", "后")));
    const CommandOutcome done = RunCommandSteps(book_, Steps());
    EXPECT_EQ(done.exitCode, kCommandFailed);
    EXPECT_EQ(done.err, std::string("没有导入：") + kReservedText + "\n");
    EXPECT_EQ(book_.Count(), 0);

    job->Write();
    while (book_.ContinueAdding(*job) == TaskBook::Adding::More) {
    }
    ASSERT_EQ(book_.Count(), 3000);
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 3000u);
    EXPECT_EQ(stored.back().popup, "先");
}

// A listing or an export asked for while an import is being added shows
// the list as it was before the import, never part of it; once the import
// is in, every row.
struct ListingCase {
    const char* label;
    std::vector<std::string> arguments;
};

std::ostream& operator<<(std::ostream& os, const ListingCase& c)
{
    return os << c.label;
}

class ListingDuringImport : public ImportSteps, public ::testing::WithParamInterface<ListingCase> {
protected:
    // Run at once, and in steps as a later start or a D-Bus call runs it.
    std::vector<CommandOutcome> BothWays()
    {
        CommandContext context;
        context.workingDirectory = dir_;
        const ParsedCommand parsed = ParseTaskCommand(GetParam().arguments);
        EXPECT_TRUE(parsed.command) << parsed.error;
        std::vector<CommandOutcome> outcomes{RunTaskCommand(book_, *parsed.command, context)};
        if (auto steps = LongCommandSteps(book_, *parsed.command, context))
            outcomes.push_back(RunCommandSteps(book_, std::move(*steps)));
        return outcomes;
    }
};

TEST_P(ListingDuringImport, ShowsTheListBeforeTheImportOrAfterIt)
{
    ASSERT_GE(book_.Add(Daily("07:00:00", "已有")), 0);
    ASSERT_GE(book_.Add(Daily("07:30:00", "也有")), 0);
    const std::vector<CommandOutcome> before = BothWays();
    ASSERT_EQ(before.front().exitCode, 0) << before.front().err;

    const int n = 2 * TaskBook::kAddingSlice + 5;
    WriteImport(std::vector<TimeTask>(static_cast<std::size_t>(n), Daily("09:00:00", "新")));
    CommandSteps steps = Steps();
    steps.work();  // reading the file
    steps = steps.next(book_);
    ASSERT_TRUE(steps.work);
    steps.work();  // writing the records
    steps = steps.next(book_);  // the first slice
    ASSERT_FALSE(steps.outcome);
    ASSERT_GT(book_.Count(), 2);
    ASSERT_LT(book_.Count(), 2 + n);

    for (const CommandOutcome& during : BothWays())
        EXPECT_TRUE(during == before.front()) << during.out.size() << " bytes shown, " << before.front().out.size()
                                              << " before the import";

    steps = CommandSteps::Done(RunCommandSteps(book_, std::move(steps)));
    ASSERT_EQ(steps.outcome->exitCode, 0) << steps.outcome->err;
    const std::vector<CommandOutcome> after = BothWays();
    EXPECT_GT(after.front().out.size(), before.front().out.size() + static_cast<std::size_t>(n));
    EXPECT_TRUE(after.back() == after.front());
}

INSTANTIATE_TEST_SUITE_P(Commands, ListingDuringImport,
                         ::testing::Values(ListingCase{"List", {"--list"}}, ListingCase{"ListJson", {"--list", "--json"}},
                                           ListingCase{"Export", {"--export", "-"}}),
                         [](const auto& info) { return std::string(info.param.label); });

// The tick goes on while the records are written and between the slices: a
// task already in the book fires on time (its stop is stored once the import
// is in), and the imported rows join the schedule together.
using ImportWhileTicking = ImportSteps;

TEST_F(ImportWhileTicking, DueTaskFiresWhileTheRecordsAreWrittenAndNewRowsFireTogether)
{
    test::FakeClock clock(DateValueOf(2024, 1, 1, 8, 0, 0));
    BookTaskList list(book_);
    Scheduler scheduler(list, clock);
    std::vector<std::vector<int>> firedPerTick;
    scheduler.SetActionLauncher([&](int position, const TaskState&) { firedPerTick.back().push_back(position); });
    const auto tick = [&] {
        clock.AdvanceSeconds(1);
        firedPerTick.emplace_back();
        scheduler.Tick();
    };
    TimeTask timer;  // fires once, two seconds after the first tick
    timer.started = true;
    timer.time = ComposeTimerTime(false, 2);
    timer.popup = "已有";
    ASSERT_EQ(book_.Add(timer), 0);
    firedPerTick.emplace_back();
    scheduler.Tick();  // 08:00:00

    const int n = 2 * TaskBook::kAddingSlice + 500;
    WriteImport(std::vector<TimeTask>(static_cast<std::size_t>(n), Daily("08:00:07", "新")));
    CommandSteps steps = Steps();
    steps.work();  // reading the file
    steps = steps.next(book_);
    ASSERT_FALSE(steps.outcome);
    ASSERT_TRUE(steps.work);
    {
        std::thread writer(steps.work);
        for (int i = 0; i < 3; ++i)
            tick();  // 08:00:01 .. 08:00:03
        writer.join();
    }
    const auto firedSoFar = [&] {
        std::vector<int> all;
        for (const auto& t : firedPerTick)
            all.insert(all.end(), t.begin(), t.end());
        return all;
    };
    EXPECT_EQ(firedSoFar(), std::vector<int>{1}) << "the timer fired while the records were written";
    EXPECT_FALSE(book_.State(0).started);

    while (!steps.outcome) {
        steps = steps.next(book_);
        EXPECT_EQ(list.TaskCount(), steps.outcome ? 1 + n : 1) << "the new rows join all at once";
        tick();  // 08:00:04 .. 08:00:06
    }
    EXPECT_EQ(steps.outcome->out, "导入了 4500 个任务（第 2 至 4501 行）\n");
    EXPECT_EQ(firedSoFar(), std::vector<int>{1});
    tick();  // 08:00:07
    ASSERT_EQ(firedPerTick.back().size(), static_cast<std::size_t>(n)) << "every new row in the same tick";
    EXPECT_EQ(firedPerTick.back().front(), 2);
    EXPECT_EQ(firedPerTick.back().back(), 1 + n);

    const auto stored = Stored();
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(1 + n));
    EXPECT_FALSE(stored[0].started) << "the fired timer's stop was written after the import";
}

}  // namespace
}  // namespace vornix
