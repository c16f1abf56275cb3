#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

#include "tasks/NumberText.h"
#include "tasks/TaskRecord.h"

namespace vornix {
namespace {

// The C library switched to a locale that writes "1,5", as QCoreApplication
// does from the environment of a German desktop.
class DecimalCommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "locale de_DE.UTF-8 missing: scripts/setup.sh generates it";
    }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
};

TEST_F(DecimalCommaLocale, NumbersAreWrittenWithAPoint)
{
    EXPECT_EQ(NumberText(1.5), "1.5");
    EXPECT_EQ(NumberText(-0.25), "-0.25");
    EXPECT_EQ(NumberText(1234567.125), "1234567.125");
    EXPECT_EQ(NumberText(1e20), "1e+20");
    EXPECT_EQ(NumberText(2.0 / 3.0), "0.6666666666667");
    EXPECT_EQ(DurationText(5400), "1.5 时");
    EXPECT_EQ(ComposeTimerTime(false, 5400), "倒计时 5400 (1.5 时)");
}

TEST_F(DecimalCommaLocale, NumbersAreReadWithAPoint)
{
    EXPECT_DOUBLE_EQ(ReadNumber("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(ReadNumber(" -2.75 时"), -2.75);
    EXPECT_DOUBLE_EQ(ReadNumber("+3.5e2"), 350.0);
    // A comma is no decimal mark here, whatever the locale says.
    EXPECT_DOUBLE_EQ(ReadNumber("1,5"), 1.0);
    // Out of range as the C library reads it: too large infinite, too small zero.
    EXPECT_EQ(ReadNumber("-1e400"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(ReadNumber("1e-400"), 0.0);
}

TEST_F(DecimalCommaLocale, StoredTimerReadsBackItsLength)
{
    TimeTask task;
    task.time = ComposeTimerTime(true, 5400);
    const TaskState state = ParseRecord(task);
    EXPECT_EQ(state.kind, ScheduleKind::CountUp);
    EXPECT_EQ(state.totalSeconds, 5400);
}

}  // namespace
}  // namespace vornix
