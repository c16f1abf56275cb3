/*
 * Tests TaskBookRows, the SearchRows view of a TaskBook held in a task database in a temporary
 * directory. Each task gives nine cells, and RowSearchText joins a row's cells in column order
 * with no separator. The last test runs FindService over the book with no view attached.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fakes/ScriptedMessageBoxes.h"
#include "fakes/TempDir.h"
#include "find/FindService.h"
#include "find/TaskBookRows.h"
#include "tasks/TaskBook.h"
#include "tasks/TaskDatabaseStartup.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

// Only the type, loop, time, popup and notes vary. The expected row texts show fixedPoint read as
// 固定点/定时器 and loop as 是/否.
TimeTask MakeTask(bool fixedPoint, bool loop, std::string time, std::string popup, std::string notes)
{
    TimeTask t;
    t.fixedPoint = fixedPoint;
    t.loop = loop;
    t.time = std::move(time);
    t.popup = std::move(popup);
    t.audio = "/music/a.wav";
    t.open = "";
    t.visit = "http://example.com";
    t.close = "";
    t.notes = std::move(notes);
    return t;
}

class TaskBookRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body runs; LastErrorText is printed to
        // explain the failure.
        ASSERT_TRUE(OpenTaskDatabase(db_, dir_ / "Vornix时间.edb", "key")) << db_.LastErrorText();
        book_.Load();
        // Add returns the new task's row index, 0 and then 1.
        ASSERT_EQ(book_.Add(MakeTask(true, true, "每天 08:30:00", "喝水", "早")), 0);
        ASSERT_EQ(book_.Add(MakeTask(false, false, "正计时 1 时", "休息", "Notes")), 1);
    }
    void TearDown() override { db_.Close(); }

    test::TempDir temp_{"vornix-find"};
    const fs::path dir_ = temp_.Dir();
    TaskDatabase db_;
    TaskBook book_{db_};
    TaskBookRows rows_{book_};
};

TEST_F(TaskBookRowsTest, RowTextIsEveryCellInColumnOrder)
{
    ASSERT_EQ(rows_.RowCount(), 2);
    EXPECT_EQ(rows_.ColumnCount(), 9);
    EXPECT_EQ(RowSearchText(rows_, 0), "固定点是每天 08:30:00喝水/music/a.wavhttp://example.com早");
    EXPECT_EQ(RowSearchText(rows_, 1), "定时器否正计时 1 时休息/music/a.wavhttp://example.comNotes");
    for (int row = 0; row < 2; ++row) {
        std::string cells;
        for (int column = 0; column < 9; ++column)
            cells += rows_.CellText(row, column);
        EXPECT_EQ(RowSearchText(rows_, row), cells);
    }
}

// Rows past either end, and a row whose task was removed, give empty text.
TEST_F(TaskBookRowsTest, RowGoneGivesNoText)
{
    EXPECT_EQ(RowSearchText(rows_, 2), "");
    EXPECT_EQ(RowSearchText(rows_, -1), "");
    ASSERT_TRUE(book_.Remove({1}));
    EXPECT_EQ(RowSearchText(rows_, 1), "");
}

TEST_F(TaskBookRowsTest, SearchOverTheBookFindsAcrossCellBorders)
{
    test::ScriptedMessageBoxes boxes;
    FindService search(boxes);
    // A null view means hits are reported by box only, with nothing revealed.
    search.SetList(std::make_shared<TaskBookRows>(book_), nullptr);
    search.SetColumn(-1);
    // "时休息" spans the time cell "正计时 1 时" and the popup cell "休息" of row 2, found only in the
    // joined text.
    search.SetKeyword("时休息");
    search.RunListSearch();
    search.SetEngine(kFindRegex);
    // The anchors apply to the whole joined row, from its type cell to its notes.
    search.SetKeyword("^固定点是.*早$");
    search.RunListSearch();
    search.SetColumn(3);
    search.SetKeyword("休息");
    search.RunListSearch();
    const auto asked = boxes.Asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].text, FoundText("时休息", 2, "定时器"));
    EXPECT_EQ(asked[1].text, FoundText("^固定点是.*早$", 1, "固定点"));
    EXPECT_EQ(asked[2].text, FoundText("休息", 2, "定时器"));
}

}  // namespace
}  // namespace vornix
