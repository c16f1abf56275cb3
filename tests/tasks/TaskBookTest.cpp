/*
 * Checks TaskBook, which keeps its rows, one TaskState per row and the encrypted task file in
 * step, and announces each change to a Listener. RecordingListener checks that announcements are
 * bracketed and never nested, and that row counts change as announced. The fixture opens one
 * TaskDatabase that the book uses. ExpectInStep closes it, reads the file with a separate
 * TaskDatabase, then reopens the same object so the book carries on with it. The tests cover load,
 * add, replace, start, switch-off, remove and clear, the find scan, and sliced background imports:
 * their failure, cancellation and the writes refused meanwhile with kReservedText. Logging and
 * PackedTask are checked last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fakes/TempDir.h"
#include "fakes/LogCapture.h"
#include "tasks/TaskBook.h"
#include "tasks/TaskDatabaseStartup.h"
#include "tasks/TaskRecord.h"
#include "tasks/SnoozeRow.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "测试用的任务库密码ab!";

// Fields vary with n: started when odd, loop when even, and fixedPoint unless n is a multiple of
// 3. Fixed tasks get a daily time from the last digit of n, the others a countdown of n minutes;
// only task 4 has a close text. For example, Task(3) is started, not fixed and not looping, with a
// 180-second countdown.
TimeTask Task(int n)
{
    TimeTask t;
    t.started = n % 2 == 1;
    t.fixedPoint = n % 3 != 0;
    t.loop = n % 2 == 0;
    t.time = t.fixedPoint ? "每天 0" + std::to_string(n % 10) + ":00:00"
                          : ComposeTimerTime(false, n * 60);
    t.popup = "提示" + std::to_string(n);
    t.notes = "n" + std::to_string(n);
    t.close = n == 4 ? "关灯(关闭显示器以省电)(强制执行)" : "";
    return t;
}

// first and last are an inclusive row range. Single-row events repeat the row, and a reset uses 0,
// 0.
struct Event {
    std::string kind;
    int first = 0;
    int last = 0;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << e.kind << "(" << e.first << "," << e.last << ")";
}

// Records the announced changes and checks the book keeps its side of each:
// the old rows while a change is announced, the new ones once it is done.
class RecordingListener : public TaskBook::Listener {
public:
    explicit RecordingListener(const TaskBook& book) : book_(book) {}

    void AboutToReset() override { Begin({"reset", 0, 0}); }
    void Reset() override { End("reset"); }
    void AboutToInsert(int first, int last) override { Begin({"insert", first, last}); }
    void Inserted() override { End("insert"); }
    void AboutToRemove(int first, int last) override { Begin({"remove", first, last}); }
    void Removed() override { End("remove"); }
    void RowChanged(int row) override { Single({"change", row, row}); }
    void StartedChanged(int row) override { Single({"started", row, row}); }

    std::vector<Event> events;

private:
    // A second announcement before the first ends fails the test. For a removal, it keeps the task
    // just after the run, so End can check that this task moved up into the first removed row.
    void Begin(const Event& e)
    {
        EXPECT_TRUE(open_.kind.empty()) << "announced inside " << open_;
        open_ = e;
        countBefore_ = book_.Count();
        // The row after a removed run, as the views still see it.
        after_ = e.kind == "remove" ? book_.Task(e.last + 1) : TimeTask{};
        events.push_back(e);
    }
    void End(const std::string& kind)
    {
        EXPECT_EQ(open_.kind, kind);
        // Inclusive range: an insert of rows 2 to 4 must add 3 rows.
        const int n = open_.last - open_.first + 1;
        if (kind == "insert") {
            EXPECT_EQ(book_.Count(), countBefore_ + n);
        }
        if (kind == "remove") {
            EXPECT_EQ(book_.Count(), countBefore_ - n);
            EXPECT_EQ(book_.Task(open_.first), after_) << "the rows after a removal move up";
        }
        open_ = {};
    }
    void Single(const Event& e)
    {
        // A single-row change must come outside any bracket and name an existing row.
        EXPECT_TRUE(open_.kind.empty()) << e << " inside " << open_;
        EXPECT_LT(e.first, book_.Count());
        events.push_back(e);
    }

    const TaskBook& book_;
    Event open_;
    int countBefore_ = 0;
    TimeTask after_;
};

class TaskBookFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // OpenTaskDatabase is what creates the file in the fresh temporary directory.
        ASSERT_TRUE(OpenTaskDatabase(db_, Path(), kKey)) << db_.LastErrorText();
    }
    void TearDown() override { db_.Close(); }
    fs::path Path() const { return dir_ / "Vornix时间.edb"; }

    // Rows, records (as a fresh reader of the file sees them) and states agree.
    void ExpectInStep(const TaskBook& book, const std::vector<TimeTask>& expected)
    {
        ASSERT_EQ(book.Count(), static_cast<int>(expected.size()));
        // The book's database holds the file for itself: read it in between.
        db_.Close();
        {
            TaskDatabase reader;
            ASSERT_TRUE(reader.Open(Path(), kKey)) << reader.LastErrorText();
            EXPECT_EQ(reader.ReadAllTasks(), expected);
        }
        // Reopened into the same object the book refers to, so the book keeps working after the
        // check.
        ASSERT_TRUE(db_.Open(Path(), kKey)) << db_.LastErrorText();
        for (int i = 0; i < book.Count(); ++i) {
            const auto& want = expected[static_cast<std::size_t>(i)];
            EXPECT_EQ(book.Task(i), want) << "row " << i;
            // Column 2 is the target time column.
            EXPECT_EQ(book.CellText(i, 2), want.time);
            // The search text a find scan reads follows every change of the row.
            std::string joined;
            for (int c = 0; c < kTaskColumnCount; ++c)
                joined += TaskCellText(want, c);
            std::string searched;
            EXPECT_TRUE(book.AppendRowText(i, searched));
            EXPECT_EQ(searched, joined) << "row " << i;
            // Compared field by field with a fresh parse of the expected task. Runtime fields such
            // as elapsedSeconds are left out because the book keeps them across some changes.
            const TaskState parsed = ParseRecord(want);
            const TaskState& st = book.State(i);
            EXPECT_EQ(st.started, parsed.started) << "row " << i;
            EXPECT_EQ(st.totalSeconds, parsed.totalSeconds) << "row " << i;
            EXPECT_EQ(st.kind, parsed.kind) << "row " << i;
            EXPECT_EQ(st.hour, parsed.hour) << "row " << i;
            EXPECT_EQ(st.notes, parsed.notes) << "row " << i;
            EXPECT_EQ(st.close, parsed.close) << "row " << i;
        }
    }

    std::vector<TimeTask> Fill(TaskBook& book, int n)
    {
        std::vector<TimeTask> tasks;
        for (int i = 0; i < n; ++i) {
            tasks.push_back(Task(i));
            // Each Add returns the index of the new row, which is i for a book that starts empty.
            EXPECT_EQ(book.Add(tasks.back()), i);
        }
        return tasks;
    }

    // Members are built in declaration order, so the temporary directory exists before dir_ reads
    // it. db_ is destroyed first, before the directory is removed.
    test::TempDir temp_{"vornix-book"};
    const fs::path dir_ = temp_.Dir();
    TaskDatabase db_;
};

TEST_F(TaskBookFile, LoadReadsRecordsAndDropsLeftoverMarks)
{
    ASSERT_TRUE(db_.AppendTasks({Task(1), Task(2), Task(3)}));
    // Records are numbered from 1, so this marks Task(2) deleted. Load must drop it and keep
    // Task(1) and Task(3).
    ASSERT_TRUE(db_.GoTo(2));
    ASSERT_TRUE(db_.Delete());  // as if the program died between mark and purge
    TaskBook book(db_);
    RecordingListener listener(book);
    book.SetListener(&listener);
    ASSERT_TRUE(book.Load());
    ExpectInStep(book, {Task(1), Task(3)});
    EXPECT_EQ(listener.events, (std::vector<Event>{{"reset", 0, 0}}));
}

TEST_F(TaskBookFile, AddReplaceAndStartKeepAllThreeInStep)
{
    TaskBook book(db_);
    RecordingListener listener(book);
    book.SetListener(&listener);
    auto tasks = Fill(book, 3);
    ExpectInStep(book, tasks);

    // State hands back a mutable reference, so a test can plant a counter value.
    book.State(1).elapsedSeconds = 40;
    ASSERT_TRUE(book.SetStarted(1, !tasks[1].started));
    tasks[1].started = !tasks[1].started;
    EXPECT_EQ(book.State(1).elapsedSeconds, 40) << "switching keeps the counter";
    ExpectInStep(book, tasks);

    // Replace announces a row change and resets the counter, whereas SetStarted announces only a
    // started change and keeps it.
    ASSERT_TRUE(book.Replace(1, Task(9)));
    tasks[1] = Task(9);
    EXPECT_EQ(book.State(1).elapsedSeconds, 0) << "a changed task starts counting anew";
    ExpectInStep(book, tasks);

    EXPECT_EQ(listener.events,
              (std::vector<Event>{{"insert", 0, 0}, {"insert", 1, 1}, {"insert", 2, 2},
                                  {"started", 1, 1}, {"change", 1, 1}}));
}

// An import appends its tasks in one step, announced as one run of rows, or not at all.
TEST_F(TaskBookFile, AddAllAppendsEveryTaskOrNone)
{
    TaskBook book(db_);
    RecordingListener listener(book);
    book.SetListener(&listener);
    auto tasks = Fill(book, 2);
    listener.events.clear();

    // Returns the row of the first task added, here 2, announced as one run from 2 to 4.
    EXPECT_EQ(book.AddAll({Task(5), Task(6), Task(7)}), 2);
    tasks.insert(tasks.end(), {Task(5), Task(6), Task(7)});
    ExpectInStep(book, tasks);
    EXPECT_EQ(listener.events, (std::vector<Event>{{"insert", 2, 4}}));

    // The database refuses the second one (too wide): none is added.
    TimeTask wide = Task(8);
    wide.notes = std::string(600, 'x');
    // The database refuses the 600-byte notes, so the whole call returns -1, adds nothing and
    // announces nothing.
    EXPECT_EQ(book.AddAll({Task(8), wide}), -1);
    ExpectInStep(book, tasks);
    EXPECT_EQ(listener.events.size(), 1u);
}

TEST_F(TaskBookFile, RefusedWritesChangeNothing)
{
    TaskBook book(db_);
    auto tasks = Fill(book, 2);
    RecordingListener listener(book);
    book.SetListener(&listener);
    TimeTask tooLong = Task(5);
    // A close text of 51 bytes is refused; the error names the close column.
    tooLong.close = std::string(51, 'x');

    EXPECT_EQ(book.Add(tooLong), -1);
    EXPECT_NE(book.LastErrorText().find("关闭"), std::string::npos) << book.LastErrorText();
    EXPECT_FALSE(book.Replace(0, tooLong));
    // Row 2 does not exist in a book of two rows, and neither does row -1. Both are refused like
    // the too-long task.
    EXPECT_FALSE(book.Replace(2, Task(5)));
    EXPECT_FALSE(book.Replace(-1, Task(5)));
    EXPECT_FALSE(book.SetStarted(7, true));
    ExpectInStep(book, tasks);
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(TaskBookFile, FailedLoadKeepsWhatTheBookHeld)
{
    TaskBook book(db_);
    const auto tasks = Fill(book, 2);
    RecordingListener listener(book);
    book.SetListener(&listener);
    // With the database closed, Load fails but the book keeps its rows and states and announces no
    // reset.
    db_.Close();  // every read fails from here on
    EXPECT_FALSE(book.Load());
    EXPECT_FALSE(book.LastErrorText().empty());
    ASSERT_EQ(book.Count(), 2);
    EXPECT_EQ(book.Task(1), tasks[1]);
    EXPECT_EQ(book.States().size(), 2u);
    EXPECT_TRUE(listener.events.empty());
}

// A task that fired once is stopped for the rest of the run whether or not
// the database takes the write.
class SwitchOffFired : public TaskBookFile, public ::testing::WithParamInterface<bool> {};

TEST_P(SwitchOffFired, StopsTheRowEvenWhenTheWriteIsRefused)
{
    const bool refused = GetParam();
    TaskBook book(db_);
    auto tasks = Fill(book, 3);
    ASSERT_TRUE(tasks[1].started);
    book.State(1).elapsedSeconds = 30;
    RecordingListener listener(book);
    book.SetListener(&listener);
    if (refused)
        db_.Close();

    // The return tells whether the write reached the file. The row and state stop either way, and
    // the counter is kept.
    EXPECT_EQ(book.SwitchOffFired(1), !refused);
    EXPECT_FALSE(book.Task(1).started);
    EXPECT_FALSE(book.State(1).started);
    EXPECT_EQ(book.State(1).elapsedSeconds, 30);
    EXPECT_EQ(listener.events, (std::vector<Event>{{"started", 1, 1}}));
    if (refused) {
        EXPECT_FALSE(book.LastErrorText().empty());
        TaskDatabase reader;
        // Only in the refused case is db_ already closed, so this reader can open the file
        // directly.
        ASSERT_TRUE(reader.Open(Path(), kKey));
        EXPECT_EQ(reader.ReadAllTasks(), tasks) << "the record keeps its mark";
    } else {
        tasks[1].started = false;
        ExpectInStep(book, tasks);
    }
}

INSTANTIATE_TEST_SUITE_P(Write, SwitchOffFired, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Refused" : "Written"; });

struct RemoveCase {
    std::vector<int> rows;
    std::vector<int> remaining;  // task numbers left
    std::vector<Event> events;
};

class TaskBookRemove : public TaskBookFile, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(TaskBookRemove, RowsRecordsAndStatesLeaveTogether)
{
    TaskBook book(db_);
    Fill(book, 6);
    for (int i = 0; i < 6; ++i)
        book.State(i).elapsedSeconds = 100 + i;  // tells the states apart
    RecordingListener listener(book);
    book.SetListener(&listener);

    ASSERT_TRUE(book.Remove(GetParam().rows));
    std::vector<TimeTask> expected;
    for (int n : GetParam().remaining)
        expected.push_back(Task(n));
    ExpectInStep(book, expected);
    for (std::size_t i = 0; i < GetParam().remaining.size(); ++i)
        EXPECT_EQ(book.State(static_cast<int>(i)).elapsedSeconds, 100 + GetParam().remaining[i]);
    EXPECT_EQ(listener.events, GetParam().events);
}

// Selections may come in any order, repeat a row or name rows out of range (9, -1), which are
// dropped. Adjacent rows merge into one run, so {2, 3, 3, 1} removes rows 1 to 3 at once. Runs are
// announced from the bottom up so the lower indexes still hold when each is removed. An empty
// selection announces nothing.
INSTANTIATE_TEST_SUITE_P(
    Selections, TaskBookRemove,
    ::testing::Values(
        RemoveCase{{1}, {0, 2, 3, 4, 5}, {{"remove", 1, 1}}},
        RemoveCase{{4, 0, 2}, {1, 3, 5}, {{"remove", 4, 4}, {"remove", 2, 2}, {"remove", 0, 0}}},
        RemoveCase{{2, 3, 3, 1}, {0, 4, 5}, {{"remove", 1, 3}}},
        RemoveCase{{5, 9, -1}, {0, 1, 2, 3, 4}, {{"remove", 5, 5}}},
        RemoveCase{{}, {0, 1, 2, 3, 4, 5}, {}},
        RemoveCase{{0, 1, 2, 3, 4, 5}, {}, {{"remove", 0, 5}}},
        RemoveCase{{0, 1, 4, 5}, {2, 3}, {{"remove", 4, 5}, {"remove", 0, 1}}}));

TEST_F(TaskBookFile, ClearEmptiesEverything)
{
    TaskBook book(db_);
    Fill(book, 3);
    ASSERT_TRUE(book.Clear());
    ExpectInStep(book, {});
    // After Clear, the next task added is row 0 again.
    EXPECT_EQ(book.Add(Task(1)), 0);
    ExpectInStep(book, {Task(1)});
}

TEST(TaskCellText, NineColumns)
{
    // Column 0 follows fixedPoint and column 1 follows loop; started appears in none of the nine
    // columns.
    const TimeTask t{true,     false,  true,   "倒计时 60 (1 分)", "提示", "音频",
                     "打开", "访问", "关闭", "备注"};
    const std::vector<std::string> expected = {"定时器", "是",   "倒计时 60 (1 分)", "提示", "音频",
                                               "打开",   "访问", "关闭",             "备注"};
    for (int c = 0; c < kTaskColumnCount; ++c)
        EXPECT_EQ(TaskCellText(t, c), expected[static_cast<std::size_t>(c)]) << c;
    TimeTask fixed;
    fixed.fixedPoint = true;
    EXPECT_EQ(TaskCellText(fixed, 0), "固定点");
    EXPECT_EQ(TaskCellText(fixed, 1), "否");
    EXPECT_EQ(TaskColumnTitles(),
              (std::vector<std::string>{"任务类型", "循环启动", "目标时间", "弹出提示", "播放音频",
                                        "打开文件", "访问网址", "关闭系统", "备注信息"}));
}


// The find scan reads rows in blocks; hits on either side of a block border,
// and a start inside a later block, must all be found.
TEST_F(TaskBookFile, FindRowCrossesBlockBorders)
{
    TaskBook book(db_);
    std::vector<TimeTask> tasks;
    for (int i = 0; i < 200; ++i) {
        TimeTask t = Task(i);
        t.notes = (i == 63 || i == 64 || i == 150) ? "命中" : "x";
        tasks.push_back(t);
    }
    ASSERT_TRUE(db_.AppendTasks(tasks));
    ASSERT_TRUE(book.Load());
    const auto hit = [](std::string_view text) { return text.find("命中") != std::string_view::npos; };
    // The hits at 63 and 64 lie on either side of a border. FindRow returns the first hit at or
    // after the start row, and -1 when there is none or the start is past the end.
    EXPECT_EQ(book.FindRow(0, hit), 63);
    EXPECT_EQ(book.FindRow(64, hit), 64);
    EXPECT_EQ(book.FindRow(65, hit), 150);
    EXPECT_EQ(book.FindRow(151, hit), -1);
    EXPECT_EQ(book.FindRow(500, hit), -1);
}


// An import's write, on a thread of its own, as the program does it.
void WriteElsewhere(TaskBook::AddJob& job)
{
    // Joined before returning, so the write has finished before the test asks the book for the
    // next slice.
    std::thread writer([&job] { job.Write(); });
    writer.join();
}

// An import's rows come into the book a slice at a time, each slice
// announced as one run; the scheduler sees them all once the last is in.
class TaskBookAdding : public TaskBookFile {
protected:
    // Cycles through Task(10) to Task(59), so long lists repeat their tasks.
    static std::vector<TimeTask> Many(int n, int from = 10)
    {
        std::vector<TimeTask> tasks;
        for (int i = 0; i < n; ++i)
            tasks.push_back(Task(from + i % 50));
        return tasks;
    }
};

TEST_F(TaskBookAdding, AppendsASliceAtATime)
{
    TaskBook book(db_);
    auto tasks = Fill(book, 2);
    RecordingListener listener(book);
    book.SetListener(&listener);
    const auto more = Many(5000);

    const auto job = book.StartAdding(more);
    ASSERT_TRUE(job) << book.LastErrorText();
    EXPECT_EQ(job->FirstRow(), 2);
    EXPECT_EQ(job->Count(), 5000);
    // Before the job's write has run, ContinueAdding reports More and adds no row.
    EXPECT_EQ(book.ContinueAdding(*job), TaskBook::Adding::More) << "nothing to add before the write";
    EXPECT_EQ(book.Count(), 2);
    WriteElsewhere(*job);
    EXPECT_EQ(book.Count(), 2) << "the write alone adds no row";
    EXPECT_TRUE(listener.events.empty());

    // Three calls cover 5000 rows, so two slices fall short of 5000 and three reach it. The last
    // run ends at row 5001, which is 2 + 5000 - 1.
    const int slice = TaskBook::kAddingSlice;
    EXPECT_EQ(book.ContinueAdding(*job), TaskBook::Adding::More);
    EXPECT_EQ(book.Count(), 2 + slice);
    EXPECT_EQ(book.ScheduledCount(), 2) << "the scheduler waits for the whole list";
    EXPECT_EQ(book.ContinueAdding(*job), TaskBook::Adding::More);
    EXPECT_EQ(book.ScheduledCount(), 2);
    EXPECT_EQ(book.ContinueAdding(*job), TaskBook::Adding::Done);
    // The scheduled count jumps from 2 to 5002 only when the last slice is in.
    EXPECT_EQ(book.ScheduledCount(), 5002);
    EXPECT_FALSE(book.IsAdding());
    EXPECT_EQ(book.ContinueAdding(*job), TaskBook::Adding::Done) << "asking again changes nothing";
    EXPECT_EQ(listener.events, (std::vector<Event>{{"insert", 2, 1 + slice},
                                                   {"insert", 2 + slice, 1 + 2 * slice},
                                                   {"insert", 2 + 2 * slice, 5001}}));
    tasks.insert(tasks.end(), more.begin(), more.end());
    ExpectInStep(book, tasks);
    // Identities keep rising across the slices.
    EXPECT_EQ(book.RowOf(book.Identity(4500)), 4500);
    // Row 5002 follows the 5002 existing rows.
    EXPECT_EQ(book.Add(Task(3)), 5002) << "the database is free again";
}

struct FailingAdd {
    const char* name;
    int count;
    int wideAt;  // the task the database refuses
};

class TaskBookAddingFails : public TaskBookAdding, public ::testing::WithParamInterface<FailingAdd> {};

TEST_P(TaskBookAddingFails, LeavesEverythingAsItWas)
{
    TaskBook book(db_);
    const auto tasks = Fill(book, 3);
    RecordingListener listener(book);
    book.SetListener(&listener);
    auto more = Many(GetParam().count);
    // One task with 600-byte notes fails the whole import. Its error names the notes column, and
    // the book, its listener and the file are left as before.
    more[static_cast<std::size_t>(GetParam().wideAt)].notes = std::string(600, 'x');

    const auto job = book.StartAdding(more);
    ASSERT_TRUE(job);
    WriteElsewhere(*job);
    EXPECT_EQ(book.ContinueAdding(*job), TaskBook::Adding::Failed);
    EXPECT_NE(job->ErrorText().find("备注"), std::string::npos) << job->ErrorText();
    EXPECT_FALSE(book.IsAdding());
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(book.ScheduledCount(), 3);
    ExpectInStep(book, tasks);
    EXPECT_EQ(book.Add(Task(4)), 3) << "the database is free again";
}

INSTANTIATE_TEST_SUITE_P(Lists, TaskBookAddingFails,
                         ::testing::Values(FailingAdd{"First", 3, 0}, FailingAdd{"Middle", 5000, 2500},
                                           FailingAdd{"Last", 5000, 4999}),
                         [](const auto& info) { return std::string(info.param.name); });

// While an import holds the database, a change from elsewhere is refused
// with a reason the user can read; a fired task's stop waits for the end.
TEST_F(TaskBookFile, WritesDuringAddingAreRefusedOrPutOff)
{
    TaskBook book(db_);
    auto tasks = Fill(book, 3);
    ASSERT_TRUE(tasks[1].started);
    // Five more than one slice, so the import takes exactly two ContinueAdding calls: More, then
    // Done.
    const std::vector<TimeTask> more(TaskBook::kAddingSlice + 5, Task(20));
    const auto job = book.StartAdding(more);
    ASSERT_TRUE(job);

    // Every way of writing through the book is refused with kReservedText while the job holds the
    // database, and so is a direct snooze read on it.
    const auto expectRefused = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(book.Add(Task(5)), -1);
        EXPECT_EQ(book.LastErrorText(), kReservedText);
        EXPECT_EQ(book.AddAll({Task(5), Task(6)}), -1);
        EXPECT_FALSE(book.Replace(0, Task(5)));
        EXPECT_FALSE(book.Remove({0}));
        EXPECT_FALSE(book.Clear());
        EXPECT_FALSE(book.SetStarted(0, !tasks[0].started));
        EXPECT_FALSE(book.Load());
        EXPECT_FALSE(book.StartAdding({Task(9)}));
        EXPECT_EQ(book.LastErrorText(), kReservedText);
        std::vector<SnoozeRow> snoozes;
        EXPECT_FALSE(db_.ReadSnoozes(snoozes));
        EXPECT_EQ(db_.LastErrorText(), kReservedText);
    };
    expectRefused("before the write");
    // Succeeds during the import: the row and state stop at once, while the file write waits until
    // the import is in.
    EXPECT_TRUE(book.SwitchOffFired(1));
    EXPECT_FALSE(book.State(1).started) << "the fired task stops at once";
    EXPECT_FALSE(book.Task(1).started);

    WriteElsewhere(*job);
    ASSERT_EQ(book.ContinueAdding(*job), TaskBook::Adding::More);
    expectRefused("between slices");
    ASSERT_EQ(book.ContinueAdding(*job), TaskBook::Adding::Done);

    // The stop reaches the file after the imported rows.
    tasks[1].started = false;  // written once the import was in
    tasks.insert(tasks.end(), more.begin(), more.end());
    ExpectInStep(book, tasks);
}

// On quit the adding is cancelled before the database closes: whatever
// point it had reached, book and file hold the same tasks after.
enum class CancelAt { BeforeTheWrite, DuringTheWrite, AfterTheFirstSlice };

class TaskBookAddingCancelled : public TaskBookAdding, public ::testing::WithParamInterface<CancelAt> {};

TEST_P(TaskBookAddingCancelled, OnQuitLeavesBookAndFileAgreeing)
{
    TaskBook book(db_);
    const auto tasks = Fill(book, 2);
    const auto more = Many(5000);
    const auto job = book.StartAdding(more);
    ASSERT_TRUE(job);
    std::thread writer;
    // Cancelling before the write makes the later Write a no-op and fails the job with a cancel
    // text. After the first slice, the rest is committed at once and the job ends Done. During the
    // write, either outcome is allowed as long as book and file agree.
    switch (GetParam()) {
    case CancelAt::BeforeTheWrite:
        book.CancelAdding();
        // The job handle is captured by value, so the thread can run after this block without
        // referring to a local.
        writer = std::thread([job] { job->Write(); });  // too late: does nothing
        break;
    case CancelAt::DuringTheWrite:
        writer = std::thread([job] { job->Write(); });
        book.CancelAdding();
        break;
    case CancelAt::AfterTheFirstSlice:
        WriteElsewhere(*job);
        ASSERT_EQ(book.ContinueAdding(*job), TaskBook::Adding::More);
        book.CancelAdding();
        break;
    }
    if (writer.joinable())
        writer.join();
    EXPECT_FALSE(book.IsAdding());
    const TaskBook::Adding end = book.ContinueAdding(*job);
    auto expected = tasks;
    if (GetParam() == CancelAt::AfterTheFirstSlice) {
        EXPECT_EQ(end, TaskBook::Adding::Done) << "committed: the rest came in at once";
    } else if (GetParam() == CancelAt::BeforeTheWrite) {
        EXPECT_EQ(end, TaskBook::Adding::Failed);
        EXPECT_EQ(job->ErrorText(), "导入已取消");
    }
    if (end == TaskBook::Adding::Done)
        expected.insert(expected.end(), more.begin(), more.end());
    ExpectInStep(book, expected);
    // Whatever the outcome, the scheduler sees every row the book holds.
    EXPECT_EQ(book.ScheduledCount(), book.Count());
}

INSTANTIATE_TEST_SUITE_P(Moments, TaskBookAddingCancelled,
                         ::testing::Values(CancelAt::BeforeTheWrite, CancelAt::DuringTheWrite,
                                           CancelAt::AfterTheFirstSlice),
                         [](const auto& info) {
                             switch (info.param) {
                             case CancelAt::BeforeTheWrite: return "BeforeTheWrite";
                             case CancelAt::DuringTheWrite: return "DuringTheWrite";
                             case CancelAt::AfterTheFirstSlice: return "AfterTheFirstSlice";
                             }
                             return "";
                         });

// Removing runs from a list of several blocks keeps every row, record and
// state in order on both sides of each block border.
TEST_F(TaskBookFile, RemoveAcrossBlocksKeepsOrder)
{
    TaskBook book(db_);
    std::vector<TimeTask> tasks;
    for (int i = 0; i < 2600; ++i) {
        TimeTask t = Task(i % 40);
        t.notes = "n" + std::to_string(i);
        tasks.push_back(t);
    }
    ASSERT_TRUE(db_.AppendTasks(tasks));
    ASSERT_TRUE(book.Load());
    for (int i = 0; i < book.Count(); ++i)
        book.State(i).elapsedSeconds = i;
    // The rows sit around the borders at 1024 and 2048 and at both ends of the list. The counters,
    // set to each row's original index, show which states moved where.
    const std::vector<int> rows = {0, 1022, 1023, 1024, 1025, 2047, 2048, 2599};
    ASSERT_TRUE(book.Remove(rows));
    std::vector<TimeTask> expected;
    std::vector<int> left;
    for (int i = 0; i < 2600; ++i) {
        if (std::find(rows.begin(), rows.end(), i) == rows.end()) {
            expected.push_back(tasks[static_cast<std::size_t>(i)]);
            left.push_back(i);
        }
    }
    ExpectInStep(book, expected);
    for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(book.State(static_cast<int>(i)).elapsedSeconds, left[i]) << i;
    EXPECT_EQ(book.RowOf(book.Identity(1500)), 1500);
}

TEST_F(TaskBookFile, RefusedWriteIsLoggedWithTheReason)
{
    TaskBook book(db_);
    Fill(book, 1);
    // Collects log entries only while it is alive, so the Fill above is not counted.
    test::LogCapture log;
    TimeTask tooLong = Task(5);
    tooLong.close = std::string(51, 'x');
    EXPECT_EQ(book.Add(tooLong), -1);
    EXPECT_FALSE(book.Replace(0, tooLong));
    const auto entries = log.In(LogArea::Database);
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries)
        EXPECT_NE(e.message.find("关闭"), std::string::npos) << e.message;
    // The replace of row 0 is logged as task 1.
    EXPECT_NE(entries[1].message.find("task 1"), std::string::npos) << entries[1].message;
}

// A task kept packed gives back every field as it was, whatever the texts
// hold, and its cells and joined text agree with the task's.
TEST(PackedTask, GivesBackEveryFieldAndCell)
{
    // Builds a task from three flags and seven texts, in the brace order of TimeTask.
    const auto task = [](bool started, bool fixedPoint, bool loop, std::vector<std::string> t) {
        return TimeTask{started, fixedPoint, loop, t[0], t[1], t[2], t[3], t[4], t[5], t[6]};
    };
    const TimeTask cases[] = {
        task(false, false, false, {"", "", "", "", "", "", ""}),
        task(true, true, true, {"每天 08:30:00", "提醒", "/a.wav", "/b.odt", "http://x", "关闭显示器", "备注"}),
        task(true, false, true, {"", "", "", "", "", "", "only notes"}),
        task(false, true, false, {"only time", "", "", "", "", "", ""}),
        // stray bytes, a NUL, a long text
        task(true, true, false,
             {std::string("a\0b", 3), "\xFF\xFE", "", std::string(70000, 'x'), "", "", "z"}),
    };
    for (const TimeTask& t : cases) {
        const PackedTask packed(t);
        EXPECT_EQ(packed.Unpack(), t) << t.time;
        std::string joined;
        // Columns -1 and kTaskColumnCount are out of range, and the packed task must answer them
        // just as TaskCellText does. Only the columns in range go into the joined text.
        for (int c = -1; c <= kTaskColumnCount; ++c) {
            EXPECT_EQ(packed.CellText(c), TaskCellText(t, c)) << "column " << c;
            if (c >= 0 && c < kTaskColumnCount)
                joined += TaskCellText(t, c);
        }
        EXPECT_EQ(packed.joined, joined);
    }
}

}  // namespace
}  // namespace vornix
