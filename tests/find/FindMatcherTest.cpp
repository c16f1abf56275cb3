/*
 * Tests FindMatcher::Matches under its three engines, kFindPlain, kFindWildcard and kFindRegex,
 * and PrepareRowTest, which builds one test to run on many rows. Plain search folds only ASCII
 * letters and never matches starting inside a multibyte character; with wholeWord set it compares
 * the whole text instead of searching in it. The tables also check that a row's columns joined
 * with no separator are searched as one text, that one reused matcher follows every change of
 * keyword, engine or option, and that an engine number outside the three acts as plain.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "find/FindMatcher.h"

namespace vornix {
namespace {

// expected is the plain-search answer; the same call with a trailing true must give the opposite.
struct PlainCase {
    const char* name;
    std::string keyword;
    std::string text;
    bool ignoreCase;
    bool wholeWord;
    bool expected;
};

void PrintTo(const PlainCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlainMatchTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainMatchTest, Matches)
{
    const PlainCase& c = GetParam();
    FindMatcher matcher;
    EXPECT_EQ(matcher.Matches(c.keyword, c.text, kFindPlain, c.ignoreCase, c.wholeWord), c.expected);
    // The trailing true turns the answer around for the same keyword and text, checked for every
    // row of the table.
    EXPECT_EQ(matcher.Matches(c.keyword, c.text, kFindPlain, c.ignoreCase, c.wholeWord, true),
              !c.expected);
    // Plain matching never touches the regular-expression engine.
    EXPECT_EQ(matcher.SourcePattern(), "");
}

// A keyword longer than the text is simply false, and whole comparison against empty text fails.
INSTANTIATE_TEST_SUITE_P(Table, PlainMatchTest,
    ::testing::Values(
        PlainCase{"Inside", "abc", "xxabcxx", false, false, true},
        PlainCase{"CaseMatters", "abc", "xxABCxx", false, false, false},
        PlainCase{"AsciiFolds", "abc", "xxABCxx", true, false, true},
        PlainCase{"AsciiFoldsKeyword", "aBc", "xxAbCxx", true, false, true},
        PlainCase{"AtEnd", "xyz", "abcxyz", false, false, true},
        PlainCase{"LongerThanText", "abcd", "abc", false, false, false},
        PlainCase{"Chinese", "任务", "定时器任务提示", false, false, true},
        PlainCase{"ChineseIgnoreCase", "任务a", "定时器任务A提示", true, false, true},
        // only ASCII letters fold; other scripts compare exactly
        PlainCase{"FullWidthDoesNotFold", "ａｂ", "ＡＢ", true, false, false},
        PlainCase{"AccentDoesNotFold", "ä", "Ä", true, false, false},
        PlainCase{"CyrillicDoesNotFold", "д", "Д", true, false, false},
        // 任 is E4 BB BB: its trailing byte alone is not a character of the text
        PlainCase{"NeverInsideACharacter", "\xBB", "任", false, false, false},
        PlainCase{"NeverInsideACharacterFolded", "\xBB", "任", true, false, false},
        PlainCase{"PunctuationIsLiteral", "a.*", "xa.*y", false, false, true},
        PlainCase{"PunctuationNotWildcard", "a.*", "abbb", false, false, false},
        PlainCase{"WholeEqual", "abc", "abc", false, true, true},
        PlainCase{"WholeLonger", "abc", "abcd", false, true, false},
        PlainCase{"WholeCase", "abc", "ABC", false, true, false},
        PlainCase{"WholeFolded", "abc", "ABC", true, true, true},
        PlainCase{"WholeChinese", "固定点", "固定点", true, true, true},
        PlainCase{"WholeFullWidthNoFold", "ａ", "Ａ", true, true, false},
        PlainCase{"WholeEmptyText", "a", "", false, true, false}),
    [](const ::testing::TestParamInfo<PlainCase>& info) { return std::string(info.param.name); });

// The columns of one row joined without separator, as the all-columns search sees them.
const std::string kJoinedRow =
    std::string("定时器") + "是" + "每天 08:30:00" + "喝水" + "" + "C:\\Music\\a.mp3" + "" + "" + "Notes";

// engine is one of the kFind constants, chosen per case.
struct JoinedCase {
    const char* name;
    std::string keyword;
    int engine;
    bool ignoreCase;
    bool wholeWord;
    bool expected;
};

void PrintTo(const JoinedCase& c, std::ostream* os)
{
    *os << c.name;
}

class JoinedRowTest : public ::testing::TestWithParam<JoinedCase> {};

TEST_P(JoinedRowTest, Matches)
{
    const JoinedCase& c = GetParam();
    FindMatcher matcher;
    EXPECT_EQ(matcher.Matches(c.keyword, kJoinedRow, c.engine, c.ignoreCase, c.wholeWord),
              c.expected);
}

// With wholeWord the keyword must cover all of kJoinedRow, so its first two cells alone fail. The
// whole wildcard case spans the row from the first cell to "Notes", matched through ignore case;
// the regex "每天.*" fails under whole text because its match starts after the first cells.
INSTANTIATE_TEST_SUITE_P(Table, JoinedRowTest,
    ::testing::Values(
        JoinedCase{"AcrossCellBorder", "器是每天", kFindPlain, false, false, true},
        JoinedCase{"AcrossEmptyCells", "mp3Notes", kFindPlain, false, false, true},
        JoinedCase{"AcrossBorderFolded", "MP3NOTES", kFindPlain, true, false, true},
        JoinedCase{"WholeNeedsAllCells", "定时器是", kFindPlain, false, true, false},
        JoinedCase{"WholeAllCells", kJoinedRow, kFindPlain, false, true, true},
        JoinedCase{"WildcardAcrossCells", "定时器*喝水", kFindWildcard, false, false, true},
        JoinedCase{"WildcardWholeRow", "定时器*notes", kFindWildcard, true, true, true},
        JoinedCase{"RegexAcrossCells", "\\d\\d:\\d\\d:00喝", kFindRegex, false, false, true},
        JoinedCase{"RegexWholeRowFails", "每天.*", kFindRegex, false, true, false}),
    [](const ::testing::TestParamInfo<JoinedCase>& info) { return std::string(info.param.name); });

// One matcher is reused across searches; a change of keyword, mode or option must
// take effect at once.
struct Step {
    std::string keyword;
    int engine;
    bool ignoreCase;
    bool wholeWord;
    std::string text;
    bool expected;
};

TEST(FindMatcherTest, ChangedModeOrOptionRebuildsTheMatcher)
{
    // Each step changes one thing from the step before, so a matcher still holding the previous
    // pattern or options would give a wrong answer. The plain step in the middle must leave the
    // regex state usable for the last step.
    const Step steps[] = {
        {"a.c", kFindRegex, false, false, "abc", true},
        {"a.c", kFindWildcard, false, false, "abc", false},  // the dot is literal now
        {"a.c", kFindWildcard, false, false, "xa.cx", true},
        {"a.c", kFindRegex, false, false, "abc", true},
        {"A.C", kFindRegex, false, false, "abc", false},
        {"A.C", kFindRegex, true, false, "abc", true},        // ignore case switched on
        {"A.C", kFindRegex, true, true, "abcd", false},       // whole text switched on
        {"A.C", kFindRegex, true, false, "abcd", true},       // and off again
        {"A.C", kFindPlain, true, false, "xa.cx", true},      // plain leaves the matcher alone
        {"A.C", kFindRegex, true, false, "abcd", true},
    };
    FindMatcher matcher;
    // Counts the steps so a failure message names the one that failed.
    int index = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(matcher.Matches(s.keyword, s.text, s.engine, s.ignoreCase, s.wholeWord), s.expected)
            << "step " << index;
        ++index;
    }
}

TEST(FindMatcherTest, UnknownEngineIsPlain)
{
    FindMatcher matcher;
    // 7 and -1 are outside the known engine values; both act as plain, so the dot is literal:
    // "a.c" is found in "xa.cx" but not in "abc".
    EXPECT_TRUE(matcher.Matches("a.c", "xa.cx", 7, false, false));
    EXPECT_FALSE(matcher.Matches("a.c", "abc", -1, false, false));
}

// A scan's test, prepared once for many rows, answers as Matches does, row
// after row, whatever was compiled before it.
struct ScanCase {
    const char* name;
    std::string keyword;
    int engine;
    bool ignoreCase;
    bool wholeWord;
    std::vector<std::pair<std::string, bool>> rows;  // text, expected
};

void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

class RowTestTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(RowTestTest, AnswersAsMatchesDoes)
{
    const ScanCase& c = GetParam();
    FindMatcher matcher;
    // Something else compiled first: the scan must not reuse it.
    matcher.Matches("zzz", "zzz", kFindRegex, false, false);
    // The RowTest is a callable given a row's text that returns whether it matches; it is built
    // once and called for each row.
    const FindMatcher::RowTest test =
        matcher.PrepareRowTest(c.keyword, c.engine, c.ignoreCase, c.wholeWord);
    // A separate matcher checks each row through Matches as well, so both paths must agree with
    // the same expected value.
    FindMatcher reference;
    for (const auto& [text, expected] : c.rows) {
        EXPECT_EQ(test(text), expected) << text;
        EXPECT_EQ(reference.Matches(c.keyword, text, c.engine, c.ignoreCase, c.wholeWord), expected) << text;
    }
}

// "a|abc" on "abc" first matches "a" from 0 to 1, short of the text, so it fails though "abc"
// would fit. "x*" fits empty text as a whole, but on "y" its first match is empty at 0. An empty
// regex and one that does not compile match no row, and stray bytes in a row do not stop the regex
// from matching.
INSTANTIATE_TEST_SUITE_P(Table, RowTestTest,
    ::testing::Values(
        ScanCase{"Plain", "任务", kFindPlain, false, false, {{"定时器任务", true}, {"定时器", false}, {"", false}}},
        ScanCase{"PlainFolded", "ab", kFindPlain, true, false, {{"xABx", true}, {"xAx", false}}},
        ScanCase{"PlainWhole", "ab", kFindPlain, true, true, {{"AB", true}, {"ABc", false}}},
        ScanCase{"PlainNotInsideACharacter", "\xBB", kFindPlain, false, false, {{"任", false}}},
        ScanCase{"UnknownEngineIsPlain", "a.c", 7, false, false, {{"xa.cx", true}, {"abc", false}}},
        ScanCase{"Regex", "\\d{2}:\\d{2}", kFindRegex, false, false,
                 {{"每天 08:30", true}, {"每天 8:3", false}, {"", false}}},
        ScanCase{"RegexFolded", "A.C", kFindRegex, true, false, {{"xabcx", true}, {"xab", false}}},
        ScanCase{"RegexWholeText", "a.c", kFindRegex, false, true,
                 {{"abc", true}, {"abcd", false}, {"xabc", false}}},
        // the first match must be the whole text, not any match
        ScanCase{"RegexWholeTextFirstMatchOnly", "a|abc", kFindRegex, false, true, {{"abc", false}, {"a", true}}},
        ScanCase{"RegexEmptyMatchWhole", "x*", kFindRegex, false, true, {{"", true}, {"y", false}}},
        ScanCase{"RegexThatDoesNotCompile", "(", kFindRegex, false, false, {{"(", false}, {"", false}}},
        ScanCase{"EmptyRegexNeverMatches", "", kFindRegex, false, false, {{"abc", false}, {"", false}}},
        ScanCase{"Wildcard", "定时器*喝水", kFindWildcard, false, false, {{"定时器是喝水", true}, {"喝水定时器", false}}},
        ScanCase{"WildcardWhole", "a?c", kFindWildcard, true, true, {{"ABC", true}, {"AC", true}, {"ABCD", false}}},
        ScanCase{"StrayBytesNeverFail", "b", kFindRegex, false, false,
                 {{"a\xFF\xFE" "b", true}, {"a\xFF", false}}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// A catastrophic pattern gives up on a row (no match) and goes on to the next.
TEST(RowTestTest, LimitHitIsNoMatchAndTheScanGoesOn)
{
    FindMatcher matcher;
    RegexOptions limits;
    // With a limit of 1000 steps, "(a+)+b" on forty a's and no b gives up; the RowTest reports
    // false and still matches "aab" afterwards.
    limits.matchLimit = 1000;
    matcher.SetLimits(limits);
    const FindMatcher::RowTest test = matcher.PrepareRowTest("(a+)+b", kFindRegex, false, false);
    EXPECT_FALSE(test(std::string(40, 'a')));
    EXPECT_TRUE(test("aab"));
}

}  // namespace
}  // namespace vornix
