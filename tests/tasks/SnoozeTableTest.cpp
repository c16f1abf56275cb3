/*
 * Checks the snooze table kept next to the task records in TaskDatabase. Each row holds a due day
 * value, minutes and three texts. AddSnooze assigns an id, ReadSnoozes returns rows earliest due
 * first, and rows survive a reopen, a purge and a clear of the records. Out-of-range fields and
 * adding beyond kSnoozeMaxRows are refused without storing anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tasks/SnoozeRow.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskDatabaseFiles.h"
#include "tasks/TaskDatabaseStartup.h"

namespace vornix {
namespace {

// Notes are derived from the text, so rows with different texts differ in two fields; the audio
// path is the same for every row.
SnoozeRow Row(double due, const std::string& text, int minutes = 5)
{
    SnoozeRow row;
    row.due = due;
    row.minutes = minutes;
    row.text = text;
    row.audio = "/tmp/铃声.mp3";
    row.notes = "备注 " + text;
    return row;
}

class SnoozeTable : public ::testing::Test {
protected:
    fs::path DbPath() const { return dir_.Dir() / "Vornix时间.edb"; }

    TempDir dir_;
};

// Snoozes live beside the records: they survive a reopen, and what is done to
// the records (purge, clear) leaves them, while the record table and its field
// list read exactly as before.
TEST_F(SnoozeTable, SurvivesReopenBesideUnchangedRecords)
{
    SnoozeRow first = Row(45300.5, "喝水");
    // Added second but due earlier (0.25 against 0.5 of the same day), so it is read back first.
    SnoozeRow second = Row(45300.25, "开会", 30);
    {
        TaskDatabase db;
        ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey)) << db.LastErrorText();
        ASSERT_TRUE(db.AppendTasks({Sample(1), Sample(2)})) << db.LastErrorText();
        // AddSnooze writes the new id into the row it is given. The later comparisons against
        // first and second therefore include the ids.
        ASSERT_TRUE(db.AddSnooze(first)) << db.LastErrorText();
        ASSERT_TRUE(db.AddSnooze(second)) << db.LastErrorText();
        EXPECT_NE(first.id, 0);
        EXPECT_NE(first.id, second.id);
        // Removing and purging a record leaves both snoozes, which are not tied to any record.
        ASSERT_TRUE(db.DeleteRecords({1}));
        ASSERT_TRUE(db.Purge());
    }
    TaskDatabase db;
    ASSERT_TRUE(db.Open(DbPath(), kKey)) << db.LastErrorText();
    EXPECT_EQ(db.Fields(), TaskFieldDefs());
    EXPECT_EQ(db.ReadAllTasks(), std::vector<TimeTask>{Sample(2)});
    std::vector<SnoozeRow> rows;
    ASSERT_TRUE(db.ReadSnoozes(rows)) << db.LastErrorText();
    // Earliest first.
    EXPECT_EQ(rows, (std::vector<SnoozeRow>{second, first}));

    // Clear empties only the records. Both snoozes remain until RemoveSnooze takes the second one
    // out by id.
    ASSERT_TRUE(db.Clear());
    ASSERT_TRUE(db.RemoveSnooze(second.id)) << db.LastErrorText();
    ASSERT_TRUE(db.ReadSnoozes(rows));
    EXPECT_EQ(rows, std::vector<SnoozeRow>{first});
}

TEST_F(SnoozeTable, FileWithoutSnoozesReadsNone)
{
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey)) << db.LastErrorText();
    // Filled beforehand to show that ReadSnoozes replaces the vector's contents.
    std::vector<SnoozeRow> rows{Row(1.0, "stale")};
    ASSERT_TRUE(db.ReadSnoozes(rows)) << db.LastErrorText();
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(db.RemoveSnooze(42)) << "nothing to remove is no failure";
}

struct RefusedCase {
    const char* label;
    SnoozeRow row;
};

// Lets gtest print a case by its label instead of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const RefusedCase& c)
{
    return os << c.label;
}

// Takes a copy, changes one field and returns it, so a captureless lambda, which converts to this
// function pointer, can alter a row inside a case list.
SnoozeRow With(SnoozeRow row, void (*change)(SnoozeRow&))
{
    change(row);
    return row;
}

class RefusedSnooze : public SnoozeTable, public ::testing::WithParamInterface<RefusedCase> {};

// A refused add must leave an error text and store nothing.
TEST_P(RefusedSnooze, StoresNothing)
{
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey)) << db.LastErrorText();
    SnoozeRow row = GetParam().row;
    EXPECT_FALSE(db.AddSnooze(row));
    EXPECT_FALSE(db.LastErrorText().empty());
    std::vector<SnoozeRow> rows;
    ASSERT_TRUE(db.ReadSnoozes(rows));
    EXPECT_TRUE(rows.empty());
}

// The due must be finite, minutes must be at least 1 and at most kSnoozeMaxMinutes, and each of
// the three texts may hold at most kSnoozeTextMaxBytes bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSnooze,
    ::testing::Values(
        RefusedCase{"NotANumber", With(Row(0, "a"), [](SnoozeRow& r) { r.due = std::nan(""); })},
        RefusedCase{"Infinite", With(Row(0, "a"), [](SnoozeRow& r) {
                        r.due = std::numeric_limits<double>::infinity();
                    })},
        RefusedCase{"NoMinutes", Row(45300.0, "a", 0)},
        RefusedCase{"MoreThanADay", Row(45300.0, "a", kSnoozeMaxMinutes + 1)},
        RefusedCase{"LongText", Row(45300.0, std::string(kSnoozeTextMaxBytes + 1, 'x'))},
        RefusedCase{"LongNotes", With(Row(45300.0, "a"), [](SnoozeRow& r) {
                        r.notes.assign(kSnoozeTextMaxBytes + 1, 'n');
                    })},
        RefusedCase{"LongAudio", With(Row(45300.0, "a"), [](SnoozeRow& r) {
                        r.audio.assign(kSnoozeTextMaxBytes + 1, 'a');
                    })}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SnoozeTable, RefusesMoreThanItKeeps)
{
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey)) << db.LastErrorText();
    for (int i = 0; i < kSnoozeMaxRows; ++i) {
        SnoozeRow row = Row(45300.0 + i, "r");
        ASSERT_TRUE(db.AddSnooze(row)) << i << db.LastErrorText();
    }
    // Due earlier than every stored row, yet still refused: the table stays at exactly
    // kSnoozeMaxRows.
    SnoozeRow extra = Row(45000.0, "one too many");
    EXPECT_FALSE(db.AddSnooze(extra));
    std::vector<SnoozeRow> rows;
    ASSERT_TRUE(db.ReadSnoozes(rows));
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kSnoozeMaxRows));
}

}  // namespace
}  // namespace vornix
