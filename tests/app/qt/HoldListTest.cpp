#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "app/MainWindow.h"
#include "app/TaskListModel.h"
#include "app/qt/AppHarness.h"
#include "tasks/DateValue.h"

namespace vornix::test {
namespace {

// The 时间 column tells a held task from a free one, and follows the hold.
TEST(HoldList, TimeColumnShowsTheHold)
{
    AppHarness h;
    h.Seed({MakeTask(true, true, true, "每天 08:30:00")});
    ASSERT_TRUE(h.Start());
    QAbstractItemModelTester tester(h.Window()->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    TaskBook& book = h.app->Book();
    const std::int64_t day = static_cast<std::int64_t>(DateValueOf(2026, 12, 16)) * 86400;
    const struct {
        std::int64_t skipped;
        std::int64_t paused;
        const char* shown;
    } rows[] = {
        {day + 8 * 3600 + 1800, INT64_MIN, "每天 08:30:00（跳过至 12月16日）"},
        {INT64_MIN, day + 20 * 86400, "每天 08:30:00（暂停至 1月5日）"},
        {INT64_MIN, INT64_MIN, "每天 08:30:00"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(book.SetHold(0, row.skipped, row.paused)) << book.LastErrorText();
        EXPECT_EQ(h.Window()->Model()->data(h.Window()->Model()->index(0, 2)).toString().toStdString(), row.shown);
    }
}

}  // namespace
}  // namespace vornix::test
