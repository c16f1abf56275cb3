/*
 * Checks the hold table kept next to the task records: one row per record number, holding the
 * record's time text plus skipped-through and paused-until seconds, where INT64_MIN means that
 * side is unset. The first test writes holds, reopens the file and then deletes, purges and clears
 * records. The second checks a file that has no holds and the writes it refuses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tasks/HoldRow.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskDatabaseFiles.h"
#include "tasks/TaskDatabaseStartup.h"

namespace vornix {
namespace {

// INT64_MIN in skipped or paused means that side of the hold is unset.
HoldRow Hold(int record, const std::string& time, std::int64_t skipped, std::int64_t paused)
{
    HoldRow h;
    h.record = record;
    h.time = time;
    h.skippedThrough = skipped;
    h.pausedUntil = paused;
    return h;
}

class HoldTable : public ::testing::Test {
protected:
    fs::path DbPath() const { return dir_.Dir() / "Vornix时间.edb"; }

    TempDir dir_;
};

// Holds live beside the records and follow them: they survive a reopen, an
// empty hold removes the row, and the hold of a removed record never passes
// to a record added later (ids are reused).
TEST_F(HoldTable, FollowsItsRecordAcrossReopenAndRemoval)
{
    {
        TaskDatabase db;
        ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey)) << db.LastErrorText();
        ASSERT_TRUE(db.AppendTasks({Sample(1), Sample(2), Sample(3)})) << db.LastErrorText();
        ASSERT_TRUE(db.WriteHold(Hold(2, Sample(2).time, 1000, INT64_MIN))) << db.LastErrorText();
        ASSERT_TRUE(db.WriteHold(Hold(3, Sample(3).time, INT64_MIN, 5000))) << db.LastErrorText();
        ASSERT_TRUE(db.WriteHold(Hold(1, Sample(1).time, 7, 8))) << db.LastErrorText();
        // Writing both sides unset removes record 1's hold, so it is missing from the rows read
        // after the reopen.
        ASSERT_TRUE(db.WriteHold(Hold(1, Sample(1).time, INT64_MIN, INT64_MIN))) << db.LastErrorText();
    }
    TaskDatabase db;
    ASSERT_TRUE(db.Open(DbPath(), kKey)) << db.LastErrorText();
    // The hold table leaves the record table's field list exactly as TaskFieldDefs gives it.
    EXPECT_EQ(db.Fields(), TaskFieldDefs());
    EXPECT_EQ(db.ReadAllTasks(), (std::vector<TimeTask>{Sample(1), Sample(2), Sample(3)}));
    std::vector<HoldRow> rows;
    ASSERT_TRUE(db.ReadHolds(rows)) << db.LastErrorText();
    EXPECT_EQ(rows, (std::vector<HoldRow>{Hold(2, Sample(2).time, 1000, INT64_MIN),
                                          Hold(3, Sample(3).time, INT64_MIN, 5000)}));

    // The last record goes, a new one takes its place.
    ASSERT_TRUE(db.DeleteRecords({3}));
    ASSERT_TRUE(db.Purge());
    // Record 3's number is reused by this task, and the test expects it to start without the
    // removed record's hold.
    ASSERT_TRUE(db.AppendTasks({Sample(4)}));
    ASSERT_TRUE(db.ReadHolds(rows));
    EXPECT_EQ(rows, (std::vector<HoldRow>{Hold(2, Sample(2).time, 1000, INT64_MIN)}));

    // Clear drops every hold, so the two records appended afterwards read none.
    ASSERT_TRUE(db.Clear());
    ASSERT_TRUE(db.AppendTasks({Sample(1), Sample(2)}));
    ASSERT_TRUE(db.ReadHolds(rows));
    EXPECT_TRUE(rows.empty());
}

TEST_F(HoldTable, FileWithoutHoldsReadsNoneAndRefusesABadRecord)
{
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey)) << db.LastErrorText();
    // The vector is filled beforehand to show that ReadHolds replaces its contents rather than
    // appending to them.
    std::vector<HoldRow> rows{Hold(1, "stale", 1, 1)};
    ASSERT_TRUE(db.ReadHolds(rows)) << db.LastErrorText();
    EXPECT_TRUE(rows.empty());
    // No record has been appended to this file, so both writes name a missing record 1. The second
    // write also exceeds kHoldTimeMaxBytes by one byte.
    EXPECT_FALSE(db.WriteHold(Hold(1, "每天 08:30:00", 1, INT64_MIN)));
    EXPECT_FALSE(db.WriteHold(Hold(1, std::string(kHoldTimeMaxBytes + 1, 'x'), 1, INT64_MIN)));
}

}  // namespace
}  // namespace vornix
