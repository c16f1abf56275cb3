#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/TempDir.h"
#include "tasks/TaskBook.h"
#include "tasks/TaskDatabaseStartup.h"
#include "tasks/TaskRecord.h"

namespace vornix {
namespace {

constexpr const char* kKey = "测试用的任务库密码ab!";
constexpr std::int64_t kNone = INT64_MIN;

TimeTask Daily(const std::string& clock)
{
    TimeTask t;
    t.started = true;
    t.fixedPoint = true;
    t.time = "每天 " + clock;
    t.popup = clock;
    return t;
}

// A hold set through the book reaches the scheduler's state and the file;
// the book read again finds it on the same task. What an edit and a removal
// do to it, row by row.
TEST(TaskBookHold, ReachesStateAndFileAndFollowsItsTask)
{
    test::TempDir dir;
    const auto path = dir.Dir() / "Vornix时间.edb";
    struct Row {
        const char* clock;
        std::int64_t skipped;
        std::int64_t paused;
    };
    const Row rows[] = {{"08:00:00", 100, kNone}, {"09:00:00", kNone, 200}, {"10:00:00", 300, 400}};
    {
        TaskDatabase db;
        ASSERT_TRUE(OpenTaskDatabase(db, path, kKey)) << db.LastErrorText();
        TaskBook book(db);
        ASSERT_TRUE(book.Load());
        for (const Row& r : rows)
            ASSERT_GE(book.Add(Daily(r.clock)), 0);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(book.SetHold(i, rows[i].skipped, rows[i].paused)) << book.LastErrorText();
            EXPECT_EQ(book.State(i).skippedThroughLocalSecond, rows[i].skipped);
            EXPECT_EQ(book.State(i).pausedUntilLocalSecond, rows[i].paused);
        }
    }
    TaskDatabase db;
    ASSERT_TRUE(db.Open(path, kKey)) << db.LastErrorText();
    TaskBook book(db);
    ASSERT_TRUE(book.Load());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(book.State(i).skippedThroughLocalSecond, rows[i].skipped) << i;
        EXPECT_EQ(book.State(i).pausedUntilLocalSecond, rows[i].paused) << i;
    }
    // An edit that keeps the schedule keeps the hold; one that changes it drops it.
    TimeTask same = Daily("08:00:00");
    same.popup = "改了提示";
    ASSERT_TRUE(book.Replace(0, same));
    EXPECT_EQ(book.State(0).skippedThroughLocalSecond, 100);
    ASSERT_TRUE(book.Replace(1, Daily("09:30:00")));
    EXPECT_EQ(book.State(1).pausedUntilLocalSecond, kNone);
    // The removed task's hold goes with it; a task added later starts free.
    ASSERT_TRUE(book.Remove({2}));
    ASSERT_GE(book.Add(Daily("11:00:00")), 0);
    ASSERT_TRUE(book.Load());
    ASSERT_EQ(book.Count(), 3);
    EXPECT_EQ(book.State(0).skippedThroughLocalSecond, 100);
    EXPECT_EQ(book.State(1).pausedUntilLocalSecond, kNone);
    EXPECT_EQ(book.State(2).skippedThroughLocalSecond, kNone);
    EXPECT_EQ(book.State(2).pausedUntilLocalSecond, kNone);
    // Clearing both ends the hold.
    ASSERT_TRUE(book.SetHold(0, kNone, kNone));
    ASSERT_TRUE(book.Load());
    EXPECT_EQ(book.State(0).skippedThroughLocalSecond, kNone);
    EXPECT_FALSE(book.SetHold(7, 1, kNone));
}

}  // namespace
}  // namespace vornix
