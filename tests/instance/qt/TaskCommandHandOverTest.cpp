/*
 * Tests a later start that hands task commands to the running copy on the same data folder. The
 * fixture starts the application, takes the folder's lock and listens with the command answerer;
 * `LaterStart` then runs a second claim on a worker thread while this thread turns the event loop,
 * so the running copy can answer. Each test checks the reply and the running copy's model,
 * scheduler and database, which must agree at once. One test calls the answerer directly to show
 * that long commands are answered only after the event loop turns.
 */
#include <QHeaderView>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QTimer>

#include <fstream>
#include <future>

#include "app/TaskListModel.h"
#include "app/TaskListView.h"
#include "app/qt/AppHarness.h"
#include "cli/TaskJson.h"
#include "instance/qt/HandOverAnswer.h"
#include "instance/qt/SingleCopy.h"

namespace vornix {
namespace {

using Args = std::vector<std::string>;

// A later start on the same data folder, as main() makes it: it claims the
// folder, finds the running copy and hands its arguments over. Its side runs
// on another thread while this one (the running copy's) turns its event loop.
class RunningCopy : public ::testing::Test {
protected:
    // The order matters: the harness must exist before the folder is locked, and the lock must be
    // held before listening, so a later start finds this copy as the owner.
    void SetUp() override
    {
        ASSERT_TRUE(h_.Start());
        running_ = std::make_unique<SingleCopy>(AppDirectory());
        ASSERT_TRUE(running_->TryLock());
        ASSERT_TRUE(running_->ListenDeferred(LaterStartAnswer(*h_.app)));
    }

    // Blocks until the running copy answers or ten seconds pass, and expects the later start to
    // hand its request over rather than take the folder itself.
    CommandOutcome LaterStart(const Args& arguments, std::optional<std::string> input = std::nullopt)
    {
        SingleCopy later(AppDirectory());
        const HandOverRequest request{h_.home.Dir().string(), arguments, std::move(input)};
        // `later` and `request` are captured by reference; the worker cannot outlive them because
        // `get()` waits for it before this function returns.
        auto result = std::async(std::launch::async, [&] { return ClaimDataFolder(later, request, 5000); });
        QElapsedTimer timer;
        timer.start();
        // The reply is made on this thread, so events must be processed here while the worker
        // waits, or the claim would only time out.
        while (result.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready && timer.elapsed() < 10000)
            QCoreApplication::processEvents();
        const ClaimResult claim = result.get();
        EXPECT_EQ(claim.role, ClaimResult::Role::HandedOver);
        return claim.reply;
    }

    // Reads the database afresh, so it shows what was really stored, not what the model holds.
    std::vector<TimeTask> Stored() { return h_.app->Database().ReadAllTasks(); }
    TaskListModel& Model() { return *h_.Window()->Model(); }
    std::string Cell(int row, int column)
    {
        return Model().data(Model().index(row, column)).toString().toStdString();
    }

    test::AppHarness h_;
    std::unique_ptr<SingleCopy> running_;
};

TEST_F(RunningCopy, AddedTaskIsInTheWindowsListAtOnce)
{
    // The reply's output is the number of the new row, 1 in an empty list.
    const CommandOutcome reply = LaterStart({"--add", "--every-day", "08:30", "--popup", "开会"});
    EXPECT_EQ(reply.exitCode, 0) << reply.err;
    EXPECT_EQ(reply.out, "1\n");
    // No further event processing: the model already has the row.
    ASSERT_EQ(Model().rowCount(), 1);
    // Column 2 shows the schedule, column 3 the popup text and column 0's check state whether the
    // task is started.
    EXPECT_EQ(Cell(0, 2), "每天 08:30:00");
    EXPECT_EQ(Cell(0, 3), "开会");
    EXPECT_EQ(Model().data(Model().index(0, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    // The scheduler sees it too.
    ASSERT_EQ(h_.app->Book().Count(), 1);
    EXPECT_EQ(h_.app->Book().State(0).kind, ScheduleKind::EveryDay);
    ASSERT_EQ(Stored().size(), 1u);
}

// Cells changed through a hand-over are shown whole: the columns are fitted
// again as after a change made in the window.
TEST_F(RunningCopy, ColumnsAreFittedAfterAHandOverChange)
{
    // Text this long forces the popup column wider than its first fit.
    const CommandOutcome reply = LaterStart({"--add", "--every-day", "08:30", "--popup",
                                            "一个很长很长的提醒文字，列宽应当随之变宽以便完整显示"});
    ASSERT_EQ(reply.exitCode, 0) << reply.err;
    QHeaderView* header = h_.Window()->List()->header();
    std::vector<int> widths;
    for (int c = 0; c < header->count(); ++c)
        widths.push_back(header->sectionSize(c));
    // If the hand-over had not fitted the columns, fitting them now would change some widths and
    // the comparison below would fail.
    h_.Window()->FitColumns();
    for (int c = 0; c < header->count(); ++c)
        EXPECT_EQ(widths[static_cast<std::size_t>(c)], header->sectionSize(c)) << "column " << c;
}

TEST_F(RunningCopy, StopStartRemoveAndListGoThroughTheRunningCopy)
{
    // Three countdowns, 10, 20 and 30 minutes, become rows 1 to 3.
    for (const char* in : {"10m", "20m", "30m"})
        ASSERT_EQ(LaterStart({"--add", "--in", in}).exitCode, 0);
    // Stopping rows 1 and 3 unchecks rows 0 and 2 in the model and leaves row 1 running.
    EXPECT_EQ(LaterStart({"--stop", "1", "3"}).exitCode, 0);
    EXPECT_EQ(Model().data(Model().index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(Model().data(Model().index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(h_.app->Book().State(2).started);

    // Removing rows 1 and 2 leaves only the 30-minute task: 30 × 60 = 1800 seconds.
    EXPECT_EQ(LaterStart({"--remove", "1", "2"}).exitCode, 0);
    ASSERT_EQ(Model().rowCount(), 1);
    EXPECT_EQ(Cell(0, 2), "倒计时 1800 (30 分)");

    const CommandOutcome list = LaterStart({"--list"});
    // The one task left is now row 1; its popup is empty, so the line ends in a tab.
    EXPECT_EQ(list.out, "1\t0\t倒计时 1800 (30 分)\t\n");
}

TEST_F(RunningCopy, ImportAppendsRowsTheModelWasToldAbout)
{
    // The tester aborts the test if an import changes rows without the matching insert signals.
    QAbstractItemModelTester tester(&Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(LaterStart({"--add", "--every-day", "08:30", "--popup", "开会"}).exitCode, 0);
    ASSERT_EQ(LaterStart({"--add", "--in", "90m"}).exitCode, 0);
    // The relative file name is resolved in the requesting folder, the home given with the
    // request.
    ASSERT_EQ(LaterStart({"--export", "tasks.json"}).exitCode, 0);
    const CommandOutcome reply = LaterStart({"--import", "tasks.json"});
    // The two exported tasks are appended after the two already there, as rows 3 and 4; 90 minutes
    // is 5400 seconds, shown as 1.5 hours.
    EXPECT_EQ(reply.out, "导入了 2 个任务（第 3 至 4 行）\n") << reply.err;
    ASSERT_EQ(Model().rowCount(), 4);
    EXPECT_EQ(Cell(2, 3), "开会");
    EXPECT_EQ(Cell(3, 2), "倒计时 5400 (1.5 时)");
    EXPECT_EQ(h_.app->Book().State(3).totalSeconds, 5400);
}

// The caller's standard input comes with the request, up to the biggest
// import there may be.
TEST_F(RunningCopy, ImportFromStandardInputGoesThroughTheRunningCopy)
{
    ASSERT_EQ(LaterStart({"--add", "--every-day", "08:30", "--popup", "开会"}).exitCode, 0);
    ASSERT_EQ(LaterStart({"--add", "--in", "90m"}).exitCode, 0);
    const CommandOutcome exported = LaterStart({"--export", "-"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    std::string input = exported.out;
    ASSERT_LT(input.size(), kMaxImportBytes);
    // Padding with spaces brings the input to exactly the limit, which must still be accepted.
    input.resize(kMaxImportBytes, ' ');

    const CommandOutcome reply = LaterStart({"--import", "-"}, input);
    EXPECT_EQ(reply.out, "导入了 2 个任务（第 3 至 4 行）\n") << reply.err;
    ASSERT_EQ(Model().rowCount(), 4);
    EXPECT_EQ(Cell(2, 3), "开会");
    EXPECT_EQ(Cell(3, 2), "倒计时 5400 (1.5 时)");
}

// Reading an import, writing an export or a calendar feed and formatting the
// list happen off the GUI thread: the answer comes after the event loop has
// turned, and the tasks changed meanwhile by the window are kept.
TEST_F(RunningCopy, LongCommandsAnswerAfterTheEventLoopTurns)
{
    ASSERT_EQ(LaterStart({"--add", "--every-day", "08:30", "--popup", "开会"}).exitCode, 0);
    ASSERT_EQ(LaterStart({"--export", "tasks.json"}).exitCode, 0);
    const std::vector<Args> commands = {{"--import", "tasks.json"}, {"--export", "again.json"},
                                        {"--export-ics", "feed.ics"},  {"--list"},
                                        {"--list", "--json"},          {"--export", "-"}};
    // Calling the answerer directly, rather than through the lock, lets the test see whether the
    // reply arrives inside the call.
    auto handler = LaterStartAnswer(*h_.app);
    for (const Args& command : commands) {
        std::optional<CommandOutcome> reply;
        handler({h_.home.Dir().string(), command}, [&reply](CommandOutcome r) { reply = std::move(r); });
        // A reply already set here means the work ran during the call, on the GUI thread.
        EXPECT_FALSE(reply) << command.front() << " was carried out on the GUI thread";
        QElapsedTimer timer;
        timer.start();
        while (!reply && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(reply) << command.front();
        EXPECT_EQ(reply->exitCode, 0) << reply->err;
    }
    // The list holds the first task and its one imported copy.
    ASSERT_EQ(Model().rowCount(), 2);
    EXPECT_EQ(Cell(1, 3), "开会");
    EXPECT_TRUE(std::filesystem::exists(h_.home.Dir() / "again.json"));
    EXPECT_TRUE(std::filesystem::exists(h_.home.Dir() / "feed.ics"));
}

// A big import reaches the list a slice at a time, each slice in a turn of
// the event loop of its own, and its caller gets one answer at the end.
TEST_F(RunningCopy, BigImportComesInSlicesBetweenTurnsOfTheEventLoop)
{
    ASSERT_EQ(LaterStart({"--add", "--every-day", "08:30", "--popup", "开会"}).exitCode, 0);
    // 5000 copies of the first task; only the last differs, so it can be found after the import.
    std::vector<TimeTask> tasks(5000, Stored().front());
    tasks.back().popup = "最后";
    std::ofstream(h_.home.Dir() / "big.json", std::ios::binary) << ExportToJson(tasks);
    QAbstractItemModelTester tester(&Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<int> runs;
    int turns = 0;  // turns of the event loop seen between the runs
    // A zero-interval timer fires once for each turn of the event loop, so `turns` counts turns.
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&turns] { ++turns; });
    turn.start(0);
    std::vector<int> turnsAtRun;
    // Each insert signal is one slice; its size and the turn it came in are recorded.
    QObject::connect(&Model(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        runs.push_back(last - first + 1);
        turnsAtRun.push_back(turns);
    });

    const CommandOutcome reply = LaterStart({"--import", "big.json"});
    EXPECT_EQ(reply.out, "导入了 5000 个任务（第 2 至 5001 行）\n") << reply.err;
    // With at most 2000 rows a slice, 5000 rows need at least three: 2000, 2000 and 1000.
    ASSERT_GE(runs.size(), 3u);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_LE(runs[i], 2000) << "run " << i;
        if (i > 0) {
            // Each slice must arrive in a later turn than the one before it, never two in the same
            // turn.
            EXPECT_GT(turnsAtRun[i], turnsAtRun[i - 1]) << "run " << i << " came in the same turn";
        }
    }
    ASSERT_EQ(Model().rowCount(), 5001);
    EXPECT_EQ(Cell(5000, 3), "最后");
    EXPECT_EQ(Stored().size(), 5001u);
}

TEST_F(RunningCopy, ATaskCommandLeavesTheWindowAsItIs)
{
    // A task command must not bring a hidden window back.
    h_.Window()->hide();
    EXPECT_EQ(LaterStart({"--list"}).exitCode, 0);
    EXPECT_FALSE(h_.Window()->isVisible());
}

// A refused command and text its one-line error must contain.
struct Bad {
    Args args;
    const char* says;
};

class RunningCopyRefuses : public RunningCopy, public ::testing::WithParamInterface<Bad> {};

// The first task is added before each case, so commands naming row 2 refer to a row that does not
// exist.
TEST_P(RunningCopyRefuses, OneLineExitOneListAndDatabaseUnchanged)
{
    ASSERT_EQ(LaterStart({"--add", "--every-day", "08:30", "--popup", "开会"}).exitCode, 0);
    const auto before = Stored();
    const CommandOutcome reply = LaterStart(GetParam().args);
    EXPECT_EQ(reply.exitCode, 1);
    EXPECT_EQ(reply.out, "");
    // The first newline must be the last character. An empty `err` would also pass, because `npos`
    // equals `size() - 1` wrapped round, so the next check is needed to rule it out.
    EXPECT_EQ(reply.err.find('\n'), reply.err.size() - 1) << reply.err;
    EXPECT_NE(reply.err.find(GetParam().says), std::string::npos) << reply.err;
    // A refused command changes nothing: `--start 1 2` fails on row 2 and does not start row 1
    // either.
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(Model().rowCount(), 1);
    EXPECT_EQ(Cell(0, 3), "开会");
}

// The cases are a 513-character popup, one second past 2147483647, a time string in a foreign
// format, a missing row for remove and for start, and a standard-input import sent with no input.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunningCopyRefuses,
    ::testing::Values(Bad{{"--add", "--in", "5m", "--popup", std::string(513, 'x')}, "提示"},
                      Bad{{"--add", "--in", "2147483648s"}, "2147483647"},
                      Bad{{"--add", "--time", "每日 08:30:00"}, "不是程序的格式"},
                      Bad{{"--remove", "2"}, "没有第 2 行"},
                      Bad{{"--start", "1", "2"}, "没有第 2 行"},
                      Bad{{"--import", "-"}, "标准输入"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace vornix
