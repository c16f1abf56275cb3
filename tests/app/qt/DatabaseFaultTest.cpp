// The program when the task file fails it: a record read that fails at
// start-up ends the program with the file left alone, and a task that fires
// once stops for the run even when the file refuses to record it.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "app/MainWindow.h"
#include "app/TaskListModel.h"
#include "app/qt/AppHarness.h"
#include "fakes/TempDir.h"

namespace vornix::test {
namespace {

namespace fs = std::filesystem;

// While it lives, every write to a file fails as on a full disk (the file
// size limit is 0; the signal that comes with it is ignored).
class FullDisk {
public:
    FullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

TEST(StartupFailure, RecordsThatCannotBeReadEndStartUpAndLeaveTheFile)
{
    AppHarness h;
    // Enough records for many pages; the last page is part of the record
    // table, which the open does not read.
    std::vector<TimeTask> tasks;
    for (int i = 0; i < 300; ++i)
        tasks.push_back(MakeTask(true, true, true, "每天 08:30:00", std::string(300, 'a' + i % 26)));
    h.Seed(tasks);
    const fs::path file = TaskDatabasePath();
    std::string bytes = ReadFileBytes(file);
    ASSERT_GT(bytes.size(), 64u * 1024);
    bytes[bytes.size() - 600] ^= 0x55;
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; }
    const auto entries = FolderEntries(h.home.Dir());

    EXPECT_FALSE(h.Start());
    const auto asked = h.boxes.Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].icon, BoxIcon::Exclamation);
    EXPECT_FALSE(asked[0].text.empty());
    EXPECT_EQ(h.app->Window(), nullptr);
    EXPECT_FALSE(h.tray.Installed());
    EXPECT_EQ(h.app->Book().Count(), 0);
    EXPECT_EQ(ReadFileBytes(file), bytes) << "the file is left as it was";
    EXPECT_EQ(FolderEntries(h.home.Dir()), entries) << "nothing moved aside or created";
}

struct RefusedCase {
    const char* name;
    TimeTask task;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedSwitchOff : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSwitchOff, TaskThatFiresOnceFiresNoSecondTime)
{
    AppHarness h;
    h.Seed({GetParam().task});
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    TaskBook& book = h.app->Book();
    {
        FullDisk full;
        // Two days of the first ten seconds after eight.
        for (int day = 0; day < 2; ++day) {
            for (int i = 0; i < 10; ++i) {
                h.clock.AdvanceSeconds(1);
                w->Tick();
            }
            h.clock.AdvanceSeconds(86400 - 10);
        }
        h.app->WaitForActions();
    }
    EXPECT_EQ(h.boxes.Asked().size(), 1u);
    EXPECT_FALSE(book.State(0).started);
    EXPECT_FALSE(book.Task(0).started);
    EXPECT_EQ(w->Model()->data(w->Model()->index(0, 0), Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Unchecked);
    EXPECT_NE(w->StatusText(2).indexOf(QStringLiteral("没能写入数据库")), -1) << w->StatusText(2).toStdString();

    // The record kept its mark, so the next run starts the task again.
    ASSERT_TRUE(h.Restart());
    EXPECT_TRUE(h.app->Book().State(0).started);
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, RefusedSwitchOff,
    ::testing::Values(RefusedCase{"CountDown", MakeTask(true, false, false, "倒计时 3 (3 秒)", "喝水")},
                      RefusedCase{"CountUp", MakeTask(true, false, false, "正计时 3 (3 秒)", "喝水")},
                      RefusedCase{"OnceAtATime", MakeTask(true, true, false, "仅一次 08:00:03", "喝水")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix::test
