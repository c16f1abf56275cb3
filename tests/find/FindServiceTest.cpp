/*
 * Tests FindService's list search against in-memory fakes. FakeRows supplies a six-row,
 * three-column table, FakeView records which rows the service reveals, and ScriptedMessageBoxes
 * captures every box shown. Each RunListSearch scans from the kept position and shows one
 * exclamation box with the hit or a complaint. It then sets position to the 1-based hit row, or to
 * 0 when nothing further matches. Cases cover the plain, wildcard and regex engines, one column
 * versus all columns (-1), whole-cell matching, keyword edits, shrinking lists, bad patterns and
 * presses from two threads.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/ScriptedMessageBoxes.h"
#include "find/FindService.h"

namespace vornix {
namespace {

using Row = std::vector<std::string>;

// Rows sit behind a mutex because searches in some tests run on other threads while the test
// thread calls Truncate.
class FakeRows final : public SearchRows {
public:
    explicit FakeRows(std::vector<Row> rows) : rows_(std::move(rows)) {}

    int RowCount() const override
    {
        // The hook runs before the lock is taken, so it may read the rows itself without
        // deadlocking on the non-recursive mutex. It lets a test act mid-scan, when the service
        // asks for the count.
        if (onCount)
            onCount();
        std::lock_guard lock(mutex_);
        return static_cast<int>(rows_.size());
    }
    // Fixed at 3 whatever the rows hold; a cell a row lacks reads as empty through CellText.
    int ColumnCount() const override { return 3; }
    std::string CellText(int row, int column) const override
    {
        std::lock_guard lock(mutex_);
        // Rows removed by Truncate while a search is running, and any other out-of-range index,
        // give an empty string rather than undefined access.
        if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0
            || column >= static_cast<int>(rows_[static_cast<std::size_t>(row)].size()))
            return {};
        return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }
    void Truncate(std::size_t count)
    {
        std::lock_guard lock(mutex_);
        // Shrinking drops rows from the end; growing would add rows with no cells, which read as
        // empty.
        rows_.resize(count);
    }

    std::function<void()> onCount;

private:
    mutable std::mutex mutex_;
    std::vector<Row> rows_;
};

// Keeps the 0-based indexes passed to RevealRow in call order; Revealed returns a copy taken under
// the lock.
class FakeView final : public SearchView {
public:
    void RevealRow(int row) override
    {
        std::lock_guard lock(mutex_);
        revealed_.push_back(row);
    }
    std::vector<int> Revealed() const
    {
        std::lock_guard lock(mutex_);
        return revealed_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> revealed_;
};

// Six rows; only rows 2 and 5 (1-based) hold "apple", in column 1 and in the
// border between columns 1 and 2 respectively.
std::vector<Row> SixRows()
{
    // Row 4 splits "apricot" as "ap" and "ricot", so it only matches when a row's cells are
    // joined.
    return {
        {"固定点", "pear", "x"},
        {"定时器", "green APPLE", "y"},
        {"固定点", "plum", "z"},
        {"定时器", "ap", "ricot"},
        {"固定点", "an apple", "pie"},
        {"定时器", "kiwi", "w"},
    };
}

class FindServiceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts from fresh rows and view; SetList gives the service shared ownership
        // of both.
        rows = std::make_shared<FakeRows>(SixRows());
        view = std::make_shared<FakeView>();
        search.SetList(rows, view);
    }

    // Presses the button once and returns the text of the box it showed.
    std::string Press()
    {
        const std::size_t before = boxes.Asked().size();
        search.RunListSearch();
        const auto asked = boxes.Asked();
        // Exactly one new box per press; the checks below apply to that newest box.
        EXPECT_EQ(asked.size(), before + 1);
        EXPECT_EQ(asked.back().icon, BoxIcon::Exclamation);
        EXPECT_EQ(asked.back().buttons, BoxButtons::Ok);
        EXPECT_EQ(asked.back().caption, "信息：");
        return asked.back().text;
    }

    // As if a hit had been kept at row position.
    void KeepPosition(int position)
    {
        // SetKeyword clears position, so this writes a position back through SetSettings after
        // such an edit.
        FindSettings kept = search.Settings();
        kept.position = position;
        search.SetSettings(kept);
    }

    test::ScriptedMessageBoxes boxes;
    FindService search{boxes};
    std::shared_ptr<FakeRows> rows;
    std::shared_ptr<FakeView> view;
};

// Expected hit text: the keyword, the 1-based row, and that row's first cell, separated by CRLF
// pairs.
std::string Found(const std::string& keyword, int row, const std::string& first)
{
    return "查找关键字为：" + keyword + "  已经找到\r\n\r\n位于第 " + std::to_string(row) + " 条：" + first
        + "\r\n\r\n继续则查找下一条...";
}

struct WalkCase {
    const char* name;
    std::string keyword;
    int engine;
    int column;
    bool ignoreCase;
    bool wholeWord;
};

void PrintTo(const WalkCase& c, std::ostream* os)
{
    *os << c.name;
}

class FindServiceWalkTest : public FindServiceFixture, public ::testing::WithParamInterface<WalkCase> {};

// Hits at rows 2 and 5, then a not-found press that resets position to 0, so the fourth press
// starts over at row 2. The view gets 0-based indexes 1, 4, 1; the not-found press reveals
// nothing.
TEST_P(FindServiceWalkTest, WalksThroughBothHitsThenStartsOver)
{
    const WalkCase& c = GetParam();
    search.SetEngine(c.engine);
    search.SetColumn(c.column);
    search.SetIgnoreCase(c.ignoreCase);
    search.SetWholeWord(c.wholeWord);
    search.SetKeyword(c.keyword);

    EXPECT_EQ(Press(), Found(c.keyword, 2, "定时器"));
    EXPECT_EQ(search.Settings().position, 2);
    EXPECT_EQ(Press(), Found(c.keyword, 5, "固定点"));
    EXPECT_EQ(search.Settings().position, 5);
    EXPECT_EQ(Press(), kNotFoundText);
    EXPECT_EQ(search.Settings().position, 0);
    EXPECT_EQ(Press(), Found(c.keyword, 2, "定时器"));
    EXPECT_EQ(view->Revealed(), (std::vector<int>{1, 4, 1}));
}

// In WildcardWholeCell, "*app*" must cover the whole cell, so "green APPLE" (row 2) and "an apple"
// (row 5) match and "ap" (row 4) does not.
INSTANTIATE_TEST_SUITE_P(Modes, FindServiceWalkTest,
    ::testing::Values(
        WalkCase{"PlainColumn", "apple", kFindPlain, 1, true, false},
        WalkCase{"PlainAllColumns", "apple", kFindPlain, -1, true, false},
        WalkCase{"WildcardColumn", "a?p*e", kFindWildcard, 1, true, false},
        WalkCase{"WildcardWholeCell", "*app*", kFindWildcard, 1, true, true},
        WalkCase{"RegexAllColumns", "p{2}le", kFindRegex, -1, true, false},
        WalkCase{"RegexWholeCell", "^[a-z ]+apple$", kFindRegex, 1, true, true}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// Case is not ignored by default, so "green APPLE" in row 2 is passed over and the first hit is
// row 5.
TEST_F(FindServiceFixture, PlainCaseMattersWithoutIgnoreCase)
{
    search.SetKeyword("apple");
    search.SetColumn(1);
    EXPECT_EQ(Press(), Found("apple", 5, "固定点"));
}

// With all columns, row 4 joins into "...apricot", so the keyword is found; column 1 alone holds
// only "ap".
TEST_F(FindServiceFixture, AllColumnsMatchAcrossCellBorder)
{
    search.SetKeyword("apricot");
    search.SetColumn(-1);
    EXPECT_EQ(Press(), Found("apricot", 4, "定时器"));
    search.SetColumn(1);
    search.SetKeyword("apricot");
    EXPECT_EQ(Press(), kNotFoundText);
}

// Whole match over all columns compares against the cells joined with no separator: row 5 becomes
// "固定点an applepie". The keyword lacking "pie" fails, and the full text matches only once case is
// ignored.
TEST_F(FindServiceFixture, PlainWholeRowNeedsAllCellsJoined)
{
    search.SetColumn(-1);
    search.SetWholeWord(true);
    search.SetKeyword("固定点an apple");
    EXPECT_EQ(Press(), kNotFoundText);
    search.SetKeyword("固定点AN APPLEPIE");
    EXPECT_EQ(Press(), kNotFoundText);
    search.SetIgnoreCase(true);
    EXPECT_EQ(Press(), Found("固定点AN APPLEPIE", 5, "固定点"));
}

// A changed keyword sets position to 0 at once, so the next press scans from row 1 and finds row 2
// again.
TEST_F(FindServiceFixture, EditedKeywordRestartsAtTop)
{
    search.SetColumn(1);
    search.SetIgnoreCase(true);
    search.SetKeyword("apple");
    EXPECT_EQ(Press(), Found("apple", 2, "定时器"));
    search.SetKeyword("appl");
    EXPECT_EQ(search.Settings().position, 0);
    EXPECT_EQ(Press(), Found("appl", 2, "定时器"));
}

// Engine, column and whole-word setters keep position 2, so the next press continues to row 5
// under the new options.
TEST_F(FindServiceFixture, ChangedOptionsKeepThePosition)
{
    search.SetColumn(1);
    search.SetIgnoreCase(true);
    search.SetKeyword("apple");
    EXPECT_EQ(Press(), Found("apple", 2, "定时器"));
    search.SetEngine(kFindRegex);
    search.SetColumn(-1);
    search.SetWholeWord(false);
    EXPECT_EQ(search.Settings().position, 2);
    EXPECT_EQ(Press(), Found("apple", 5, "固定点"));
}

// Each press follows the engine current at that moment. The not-found press also resets position
// from 3 to 0, which is why the third press finds row 3 again.
TEST_F(FindServiceFixture, ChangedModeTakesEffectWithSameKeyword)
{
    search.SetColumn(1);
    search.SetKeyword("p.um");
    search.SetEngine(kFindRegex);
    EXPECT_EQ(Press(), Found("p.um", 3, "固定点"));
    search.SetEngine(kFindWildcard);  // the dot is literal now
    EXPECT_EQ(Press(), kNotFoundText);
    search.SetEngine(kFindRegex);
    EXPECT_EQ(Press(), Found("p.um", 3, "固定点"));
}

struct ShrinkCase {
    const char* name;
    std::size_t rowsLeft;
    std::string expected;
};

void PrintTo(const ShrinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class FindServiceShrinkTest : public FindServiceFixture, public ::testing::WithParamInterface<ShrinkCase> {};

// The first two presses leave position at 5; the list is then cut to rowsLeft before the third
// press.
TEST_P(FindServiceShrinkTest, RowsDeletedAfterAHit)
{
    search.SetColumn(1);
    search.SetIgnoreCase(true);
    search.SetKeyword("apple");
    Press();
    EXPECT_EQ(Press(), Found("apple", 5, "固定点"));
    rows->Truncate(GetParam().rowsLeft);
    EXPECT_EQ(Press(), GetParam().expected);
}

// With 3 rows, position 5 lies past the end and the scan restarts at row 1, finding row 2. With 1
// row only "pear" is left, so the restart finds nothing.
INSTANTIATE_TEST_SUITE_P(Table, FindServiceShrinkTest,
    ::testing::Values(
        // shorter than the last hit: back to the top
        ShrinkCase{"BelowPosition", 3, Found("apple", 2, "定时器")},
        ShrinkCase{"BelowPositionNoHit", 1, kNotFoundText},
        // exactly the last hit left: nothing after it
        ShrinkCase{"AtPosition", 5, kNotFoundText}),
    [](const ::testing::TestParamInfo<ShrinkCase>& info) { return std::string(info.param.name); });

// Position 2 and the single reveal from the first press are both unchanged by the empty-keyword
// press.
TEST_F(FindServiceFixture, EmptyKeywordOnlyComplains)
{
    search.SetColumn(1);
    search.SetIgnoreCase(true);
    search.SetKeyword("apple");
    Press();
    search.SetKeyword("");
    KeepPosition(2);
    EXPECT_EQ(Press(), kEmptyKeywordText);
    EXPECT_EQ(search.Settings().position, 2);
    EXPECT_EQ(view->Revealed(), std::vector<int>{1});
}

// The empty-list complaint comes even though a keyword is set, and no row is revealed.
TEST_F(FindServiceFixture, EmptyListComplains)
{
    search.SetKeyword("apple");
    rows->Truncate(0);
    EXPECT_EQ(Press(), kEmptyListText);
    EXPECT_TRUE(view->Revealed().empty());
}

TEST(FindServiceTest, NoListIsAnEmptyList)
{
    test::ScriptedMessageBoxes boxes;
    FindService search(boxes);
    search.SetKeyword("x");
    search.RunListSearch();
    ASSERT_EQ(boxes.Asked().size(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, kEmptyListText);
}

// "(" and "[a" do not compile. "(a+)+$" against 60 'a's and a '!' is a known case of exponential
// backtracking. Each must end in the ordinary not-found box.
TEST_F(FindServiceFixture, InvalidOrRunawayPatternFindsNothing)
{
    const std::string patterns[] = {"(", "[a", "(a+)+$"};
    rows->Truncate(0);
    rows = std::make_shared<FakeRows>(std::vector<Row>{{"a", std::string(60, 'a') + "!", "("}});
    search.SetList(rows, view);
    search.SetColumn(1);
    search.SetEngine(kFindRegex);
    for (const std::string& pattern : patterns) {
        search.SetKeyword(pattern);
        EXPECT_EQ(Press(), kNotFoundText) << pattern;
    }
}

// Hold keeps the first RunListSearch blocked inside its box. The second press, started meanwhile,
// finds row 5, so position 2 was stored before the first box was shown.
TEST_F(FindServiceFixture, SecondPressWhileFirstBoxOpenContinuesAfterFirstHit)
{
    search.SetColumn(1);
    search.SetIgnoreCase(true);
    search.SetKeyword("apple");
    boxes.Hold(true);
    std::thread first([&] { search.RunListSearch(); });
    ASSERT_TRUE(boxes.WaitForCount(1));
    std::thread second([&] { search.RunListSearch(); });
    ASSERT_TRUE(boxes.WaitForCount(2));
    // Releasing lets both blocked boxes return so the joins can finish.
    boxes.Hold(false);
    first.join();
    second.join();
    const auto asked = boxes.Asked();
    EXPECT_EQ(asked[0].text, Found("apple", 2, "定时器"));
    EXPECT_EQ(asked[1].text, Found("apple", 5, "固定点"));
}

// The hook changes the keyword on the first RowCount of the first press. That scan still reports
// its "apple" hit, but the edit leaves position at 0, so the next press searches "kiwi" from the
// top and finds row 6.
TEST_F(FindServiceFixture, KeywordEditedDuringScanWinsOverTheHit)
{
    search.SetColumn(1);
    search.SetIgnoreCase(true);
    search.SetKeyword("apple");
    bool edited = false;
    rows->onCount = [&] {
        if (!edited) {
            edited = true;
            search.SetKeyword("kiwi");
        }
    };
    EXPECT_EQ(Press(), Found("apple", 2, "定时器"));
    EXPECT_EQ(search.Settings().position, 0);
    EXPECT_EQ(Press(), Found("kiwi", 6, "定时器"));
}

}  // namespace
}  // namespace vornix
