/*
 * Checks RowBlocks, a sequence stored in blocks of kBlockRows elements, against a plain
 * std::vector used as the reference. The tests erase runs inside one block, across borders, and of
 * whole blocks, and thin a list out until its small blocks join. They binary-search rising values
 * with PartitionPoint, build from a vector, and scan with FindFrom across block borders.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tasks/RowBlocks.h"

namespace vornix {
namespace {

// The block size is taken from the int instantiation and used for the string and integer lists
// below as well.
constexpr int kBlock = static_cast<int>(RowBlocks<int>::kBlockRows);

// Every element of the blocks, in order, against a plain vector.
void ExpectSame(const RowBlocks<std::string>& blocks, const std::vector<std::string>& expected)
{
    ASSERT_EQ(blocks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(blocks[i], expected[i]) << "index " << i;
}

struct Span {
    int first;
    int last;  // past the end
};

struct EraseCase {
    const char* name;
    int count;
    std::vector<Span> runs;  // erased one after the other
};

class RowBlocksErase : public ::testing::TestWithParam<EraseCase> {};

// Compares after every erase, then appends kBlock + 5 elements so that new rows must land after
// whatever blocks the erase left.
TEST_P(RowBlocksErase, KeepsTheOrderOfWhatIsLeftAndAppendsAfterIt)
{
    RowBlocks<std::string> blocks;
    std::vector<std::string> expected;
    for (int i = 0; i < GetParam().count; ++i) {
        blocks.push_back("r" + std::to_string(i));
        expected.push_back("r" + std::to_string(i));
    }
    for (const Span& run : GetParam().runs) {
        blocks.erase(static_cast<std::size_t>(run.first), static_cast<std::size_t>(run.last));
        expected.erase(expected.begin() + run.first, expected.begin() + run.last);
        ExpectSame(blocks, expected);
    }
    for (int i = 0; i < kBlock + 5; ++i) {
        blocks.push_back("n" + std::to_string(i));
        expected.push_back("n" + std::to_string(i));
    }
    ExpectSame(blocks, expected);
}

// Cases around block borders: kBlock - 3 to kBlock + 3 straddles the first border, and kBlock - 1
// to 2 * kBlock + 1 spans a whole block plus one row on each side. The two erases at kBlock - 1
// remove the last row there and then the row that moved into its place.
INSTANTIATE_TEST_SUITE_P(
    Runs, RowBlocksErase,
    ::testing::Values(EraseCase{"InsideOneBlock", 3000, {{10, 20}}},
                      EraseCase{"AcrossABorder", 3000, {{kBlock - 3, kBlock + 3}}},
                      EraseCase{"WholeBlockAndParts", 4000, {{kBlock - 1, 2 * kBlock + 1}}},
                      EraseCase{"ExactlyOneBlock", 3000, {{kBlock, 2 * kBlock}}},
                      EraseCase{"FromTheStart", 3000, {{0, 1500}}},
                      EraseCase{"ToTheEnd", 3000, {{1500, 3000}}},
                      EraseCase{"Everything", 3000, {{0, 3000}}},
                      EraseCase{"LastThenFirstOfABlock", 3000, {{kBlock - 1, kBlock}, {kBlock - 1, kBlock}}},
                      EraseCase{"SmallList", 5, {{1, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Erasing most of every block leaves small blocks that join up again.
TEST(RowBlocks, ThinnedOutListKeepsOrderAndFewBlocks)
{
    RowBlocks<std::string> blocks;
    std::vector<std::string> expected;
    for (int i = 0; i < 10 * kBlock; ++i) {
        blocks.push_back(std::to_string(i));
        expected.push_back(std::to_string(i));
    }
    // Erasing from the back keeps the indexes still to visit unshifted. Only every hundredth row
    // survives, about kBlock / 10 in all.
    for (int i = static_cast<int>(expected.size()) - 1; i >= 0; --i) {
        if (i % 100 == 0)
            continue;
        blocks.erase(static_cast<std::size_t>(i), static_cast<std::size_t>(i) + 1);
        expected.erase(expected.begin() + i);
    }
    ExpectSame(blocks, expected);
    // With so few rows left, the thinned blocks must have joined into at most two.
    EXPECT_LE(blocks.BlockCount(), 2u);
}

TEST(RowBlocks, PartitionPointFindsRisingValuesAcrossBlocks)
{
    RowBlocks<std::uint64_t> blocks;
    for (std::uint64_t i = 1; i <= 3000; ++i)
        blocks.push_back(i * 2);
    // Indexes 1000 to 1099 go, and those held the values 2002 to 2200.
    blocks.erase(1000, 1100);  // 2002 .. 2200 gone
    const auto below = [](std::uint64_t limit) { return [limit](std::uint64_t v) { return v < limit; }; };
    EXPECT_EQ(blocks.PartitionPoint(below(0)), 0u);
    EXPECT_EQ(blocks.PartitionPoint(below(2)), 0u);
    // Only the value 2 is below 3, so the point is 1.
    EXPECT_EQ(blocks.PartitionPoint(below(3)), 1u);
    // The 1000 values 2 to 2000 are below 2048, and with 2002 to 2200 gone the next element, 2202,
    // sits at index 1000.
    EXPECT_EQ(blocks.PartitionPoint(below(2048)), 1000u);
    EXPECT_EQ(blocks.PartitionPoint(below(2202)), 1000u);
    EXPECT_EQ(blocks[1000], 2202u);
    // Of the original 3000 values, 2999 are below 6000; minus the 100 erased that leaves 2899.
    // Raising the limit to 6001 takes in 6000 as well, giving 2900, the full size.
    EXPECT_EQ(blocks.PartitionPoint(below(6000)), 2899u);
    EXPECT_EQ(blocks.PartitionPoint(below(6001)), 2900u);
    EXPECT_EQ(blocks.PartitionPoint(below(7000)), 2900u);
}

TEST(RowBlocks, MadeFromAVectorHoldsItInOrder)
{
    std::vector<std::string> items;
    for (int i = 0; i < 2 * kBlock + 7; ++i)
        items.push_back(std::to_string(i));
    const std::vector<std::string> copy = items;
    // 2 * kBlock + 7 elements make two full blocks and one of 7. After clear, a push_back must
    // still work.
    RowBlocks<std::string> blocks(std::move(items));
    ExpectSame(blocks, copy);
    EXPECT_EQ(blocks.BlockCount(), 3u);
    blocks.clear();
    EXPECT_TRUE(blocks.empty());
    blocks.push_back("x");
    ExpectSame(blocks, {"x"});
}

// FindFrom visits first .. end - 1 in order, block after block, and stops at the first hit.
TEST(RowBlocks, FindFromScansAcrossBlocksInOrder)
{
    RowBlocks<int> blocks;
    for (int i = 0; i < 3 * kBlock; ++i)
        blocks.push_back(i);
    // Values 10 to 19 are gone, so value 9 is followed by 20, and index i holds value i + 10 from
    // index 10 on.
    blocks.erase(10, 20);  // a short first block after joining is possible; order must hold
    const auto at = [&](std::size_t first, std::size_t end, int wanted) {
        std::vector<int> seen;
        const std::size_t hit = blocks.FindFrom(first, end, [&](int v) {
            seen.push_back(v);
            return v == wanted;
        });
        for (std::size_t k = 1; k < seen.size(); ++k)
            EXPECT_EQ(seen[k], seen[k - 1] == 9 ? 20 : seen[k - 1] + 1);
        if (!seen.empty()) {
            // The scan starts at the value stored at index first.
            EXPECT_EQ(static_cast<std::size_t>(seen.front()), first < 10 ? first : first + 10);
        }
        return hit;
    };
    const std::size_t n = blocks.size();
    struct Case {
        std::size_t first;
        std::size_t end;
        int wanted;
        std::size_t expected;
    };
    // Value kBlock + 5 sits at index kBlock - 5 after the erase. With no hit, FindFrom returns
    // end, even when the range lies past the size and nothing is scanned.
    const Case cases[] = {
        {0, n, 0, 0},
        {0, n, 20, 10},
        {0, n, kBlock + 5, static_cast<std::size_t>(kBlock - 5)},
        {kBlock - 12, n, 3 * kBlock - 1, n - 1},
        {0, n, -1, n},             // no hit: end
        {0, 100, 500, 100},        // the hit lies past end
        {n, n, 0, n},              // nothing to scan
        {n + 5, n + 9, 0, n + 9},  // out of range: nothing scanned
    };
    for (const Case& c : cases)
        EXPECT_EQ(at(c.first, c.end, c.wanted), c.expected) << c.first << ".." << c.end << " for " << c.wanted;
}

}  // namespace
}  // namespace vornix
