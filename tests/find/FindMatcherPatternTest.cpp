/*
 * Tests the pattern side of FindMatcher and the RegexEngine below it: wildcard-to-pattern
 * conversion, matching under the ignore-case, whole-text and wildcard options, the backtracking,
 * depth and memory limits that turn runaway searches into LimitHit, error reports for patterns
 * that do not compile, match collection through CreateRegExp and ExecuteMatches, and use from
 * several threads. Table tests pair a case struct with a PrintTo overload so gtest shows each case
 * by its wildcard or name. FindMatcher is driven two ways: CompilePattern then TestText, or
 * CompilePattern given the text with compileOnly cleared, whose result is then the match itself.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "find/FindMatcher.h"
#include "platform/RegexEngine.h"

namespace vornix {
namespace {

// One row of the conversion table: a wildcard and the exact pattern text WildcardToPattern must
// return for it.
struct WildcardCase {
    std::string wildcard;
    std::string pattern;
};

// gtest finds this overload by argument lookup to print a parameter; showing only the wildcard
// keeps failure messages short.
void PrintTo(const WildcardCase& c, std::ostream* os)
{
    *os << c.wildcard;
}

class WildcardToPatternTest : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardToPatternTest, Converts)
{
    EXPECT_EQ(FindMatcher::WildcardToPattern(GetParam().wildcard), GetParam().pattern);
}

// Per this table, a literal dot becomes \\., * becomes .* and ? becomes .?, so ? means zero or one
// character: "a?c" gives "a.?c", which is why "ac" matches below. Multibyte characters pass
// through unchanged.
INSTANTIATE_TEST_SUITE_P(Table, WildcardToPatternTest,
    ::testing::Values(WildcardCase{"file.*", "file\\..*"},
                      WildcardCase{"a?c", "a.?c"},
                      WildcardCase{"", ""},
                      // the dots written for * and ? stay unescaped
                      WildcardCase{"*.?", ".*\\..?"},
                      WildcardCase{"a.b*c?d..", "a\\.b.*c.?d\\.\\."},
                      // other regular-expression characters keep their meaning
                      WildcardCase{"[ab]+", "[ab]+"},
                      WildcardCase{"任务*.txt", "任务.*\\.txt"}));

// name is also the gtest case name through CaseName, so each must be unique in the table and made
// only of letters and digits.
struct MatchCase {
    const char* name;
    std::string pattern;
    bool wildcard;
    bool ignoreCase;
    bool wholeText;
    std::string text;
    bool expected;
};

void PrintTo(const MatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class RegexMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatchTest, Matches)
{
    const MatchCase& c = GetParam();
    FindMatcher matcher;
    PatternOptions options;
    options.ignoreCase = c.ignoreCase;
    options.wholeText = c.wholeText;
    options.wildcard = c.wildcard;
    // The empty second argument gives no text to test, so this call only compiles; the answer is
    // read back through TestText, which uses the stored wholeText option.
    matcher.CompilePattern(c.pattern, {}, options);
    EXPECT_EQ(matcher.TestText(c.text), c.expected);

    // Compiling with the test text gives the same answer.
    options.compileOnly = false;
    FindMatcher direct;
    // A second, fresh matcher takes the text at compile time; its return value must equal the same
    // expected answer, invalid patterns included.
    EXPECT_EQ(direct.CompilePattern(c.pattern, c.text, options), c.expected);
}

// gtest appends this to the test name, so a case shows as
// Table/RegexMatchTest.Matches/WildDotStarFileTxt.
std::string CaseName(const ::testing::TestParamInfo<MatchCase>& info)
{
    return info.param.name;
}

// Under whole text a pattern passes only if its first match spans the text: "b+" fails on "abb"
// because its match runs from 1 to 3, and "a|ab" fails on "ab" because the match is 0 to 1. An
// empty pattern matches nothing, not even empty text, and patterns that do not compile give false
// instead of an error.
INSTANTIATE_TEST_SUITE_P(Table, RegexMatchTest,
    ::testing::Values(
        MatchCase{"WildDotStarFileTxt", "file.*", true, false, false, "file.txt", true},
        MatchCase{"WildDotIsLiteral", "file.*", true, false, false, "fileAtxt", false},
        MatchCase{"WildQuestionNone", "a?c", true, false, false, "ac", true},
        MatchCase{"WildQuestionOne", "a?c", true, false, false, "abc", true},
        MatchCase{"WildUnanchored", "a?c", true, false, false, "xxabcxx", true},
        MatchCase{"WildQuestionNotTwo", "a?c", true, false, false, "abbc", false},
        MatchCase{"WildStarInside", "a*b", true, false, false, "xxaYYbzz", true},
        MatchCase{"WildStarWholeText", "a*b", true, false, true, "xxaYYbzz", false},
        MatchCase{"WildStarWholeTextExact", "a*b", true, false, true, "aYYb", true},
        MatchCase{"WholeTextFirstMatchShort", "b+", false, false, true, "abb", false},
        MatchCase{"WholeTextFirstMatchAll", "b+", false, false, true, "bbb", true},
        MatchCase{"PartOfText", "b+", false, false, false, "abb", true},
        // the leftmost match is the first alternative that fits, not the longest
        MatchCase{"FirstAlternativeNotLongest", "a|ab", false, false, true, "ab", false},
        MatchCase{"EmptyPatternEmptyText", "", false, false, false, "", false},
        MatchCase{"EmptyPatternText", "", false, false, false, "abc", false},
        MatchCase{"EmptyWildcard", "", true, false, true, "", false},
        MatchCase{"CaseMatters", "ABC", false, false, false, "xabcx", false},
        MatchCase{"IgnoreCaseAscii", "ABC", false, true, false, "xabcx", true},
        MatchCase{"IgnoreCaseWholeText", "ABC", false, true, true, "abc", true},
        MatchCase{"IgnoreCaseBeyondAscii", "ÄÖ", false, true, false, "xäöx", true},
        MatchCase{"IgnoreCaseWildcard", "FILE.*", true, true, false, "file.TXT", true},
        MatchCase{"ChineseRun", "任务.*提示", false, false, false, "定时器任务类型弹出提示", true},
        MatchCase{"ChineseDotIsOneCharacter", "^..$", false, false, false, "任务", true},
        MatchCase{"ChineseWholeText", "任务+", false, false, true, "任务务", true},
        MatchCase{"UnicodeEscape", "\\u4EFB务", false, false, false, "任务", true},
        MatchCase{"HexEscape", "\\x41", false, false, false, "A", true},
        MatchCase{"EmptyClassNeverMatches", "a[]", false, false, false, "a]", false},
        MatchCase{"NegatedEmptyClassMatchesAnything", "a[^]b", false, false, false, "a\nb", true},
        MatchCase{"UnsetBackReferenceIsEmpty", "(x)?\\1y", false, false, true, "y", true},
        MatchCase{"DollarOnlyAtEnd", "a$", false, false, false, "a\n", false},
        MatchCase{"DotSkipsNewline", "a.b", false, false, false, "a\nb", false},
        MatchCase{"StrayByteInText", "b", false, false, false, "a\xff" "b", true},
        MatchCase{"InvalidOpenGroup", "(", false, false, false, "(", false},
        MatchCase{"InvalidOpenClass", "a[", false, false, false, "a[", false},
        MatchCase{"InvalidNothingToRepeat", "*abc", false, false, false, "*abc", false},
        MatchCase{"InvalidWildcardStillNoCrash", "(*", true, false, false, "(x", false}),
    CaseName);

// An invalid pattern is still kept as SourcePattern yet matches nothing. CompiledWith compares
// both the source and the options, so the same "x.*" with default options counts as different;
// ClearPattern empties the source and stops all matching.
TEST(FindMatcherPatternTest, KeepsSourcePatternOfInvalidAndWildcardPatterns)
{
    FindMatcher matcher;
    EXPECT_FALSE(matcher.CompilePattern("a(", {}, PatternOptions{}));
    EXPECT_EQ(matcher.SourcePattern(), "a(");
    EXPECT_FALSE(matcher.TestText("a("));

    PatternOptions wildcard;
    wildcard.wildcard = true;
    EXPECT_TRUE(matcher.CompilePattern("x.*", {}, wildcard));
    EXPECT_EQ(matcher.SourcePattern(), "x.*");
    EXPECT_TRUE(matcher.CompiledWith("x.*", wildcard));
    EXPECT_FALSE(matcher.CompiledWith("x.*", PatternOptions{}));

    matcher.ClearPattern();
    EXPECT_EQ(matcher.SourcePattern(), "");
    EXPECT_FALSE(matcher.TestText("x.y"));
}

// The explicit second argument to TestText replaces the stored wholeText option for that call
// only: stored false, passed true, so "abb" fails and "bb" passes.
TEST(FindMatcherPatternTest, WholeTextArgumentOverridesStoredOption)
{
    FindMatcher matcher;
    matcher.CompilePattern("b+", {}, PatternOptions{});
    EXPECT_TRUE(matcher.TestText("abb"));
    EXPECT_FALSE(matcher.TestText("abb", true));
    EXPECT_TRUE(matcher.TestText("bb", true));
}

// Exponential backtracking: without a limit this runs for ages.
const std::string kCatastrophicPattern = "(a+)+$";
// Sixty a's and a closing !: the ! keeps $ from ever matching, so the nested + must try every way
// of splitting the a's.
std::string CatastrophicText()
{
    return std::string(60, 'a') + "!";
}

TEST(RegexEngineTest, CatastrophicPatternGivesUp)
{
    RegexEngine engine(kCatastrophicPattern, RegexOptions{});
    ASSERT_TRUE(engine.IsValid());
    RegexSpan span;
    // Default RegexOptions already carry a limit, so this search stops with LimitHit rather than
    // NoMatch.
    EXPECT_EQ(engine.Find(CatastrophicText(), 0, span), RegexStatus::LimitHit);
    // The same pattern still matches where it can.
    EXPECT_EQ(engine.Find("aaa", 0, span), RegexStatus::Match);
    // span holds byte offsets of the match; here all of "aaa", begin 0 and end 3.
    EXPECT_EQ(span.begin, 0u);
    EXPECT_EQ(span.end, 3u);
}

TEST(RegexEngineTest, DeepRepetitionNeverCrashes)
{
    // Each repetition of a capturing group nests one level deeper.
    RegexOptions options;
    // Twenty thousand a's would need that many nested levels; with a depth limit of 50 the search
    // must return, and because the closing x rules out any match, either NoMatch or LimitHit is
    // accepted.
    options.depthLimit = 50;
    RegexEngine engine("^(?:(a)|b)*c$", options);
    ASSERT_TRUE(engine.IsValid());
    RegexSpan span;
    const std::string text = std::string(20000, 'a') + "x";
    const RegexStatus status = engine.Find(text, 0, span);
    EXPECT_TRUE(status == RegexStatus::NoMatch || status == RegexStatus::LimitHit);
}

// "^(?:()()...()a|b)*c$": every group is a backtracking frame holding room for
// all groups, so memory grows with the square of the group count.
std::string ManyGroups(int groups)
{
    std::string pattern;
    for (int i = 0; i < groups; ++i)
        pattern += "()";
    // ManyGroups(2) gives "^(?:()()a|b)*c$"; the group count drives the memory each frame needs.
    return "^(?:" + pattern + "a|b)*c$";
}

TEST(RegexEngineTest, ManyGroupsStayWithinMemory)
{
    RegexSpan span;
    RegexOptions small;
    // 8 * 1024 KiB is an 8 MiB heap limit, enough for 300 groups on short text but not necessarily
    // on 5000 repetitions, hence both results allowed.
    small.heapLimitKiB = 8 * 1024;
    const RegexEngine moderate(ManyGroups(300), small);
    ASSERT_TRUE(moderate.IsValid()) << moderate.Error();
    EXPECT_EQ(moderate.Find("aabc", 0, span), RegexStatus::Match);
    const RegexStatus deep = moderate.Find(std::string(5000, 'a') + "x", 0, span);
    EXPECT_TRUE(deep == RegexStatus::NoMatch || deep == RegexStatus::LimitHit);

    // Even the shortest text needs well over 100 MB here: refused, not allocated.
    const RegexEngine huge(ManyGroups(3000), RegexOptions{});
    ASSERT_TRUE(huge.IsValid()) << huge.Error();
    // 3000 groups still compile; the refusal comes at Find, and even "c", which needs no
    // repetition at all, is refused.
    EXPECT_EQ(huge.Find("c", 0, span), RegexStatus::LimitHit);
}

TEST(RegexEngineTest, ReportsWhyAPatternFailed)
{
    RegexEngine engine("ab(", RegexOptions{});
    EXPECT_FALSE(engine.IsValid());
    EXPECT_FALSE(engine.Error().empty());
    // The offset is 3, the length of "ab(": the error is reported at the pattern's end, where the
    // group is still open.
    EXPECT_EQ(engine.ErrorOffset(), 3u);
    RegexSpan span;
    // Find on a pattern that failed to compile reports Failed, kept apart from NoMatch and
    // LimitHit.
    EXPECT_EQ(engine.Find("ab(", 0, span), RegexStatus::Failed);
}

TEST(FindMatcherPatternTest, CatastrophicPatternMatchesNothing)
{
    FindMatcher matcher;
    matcher.CompilePattern(kCatastrophicPattern, {}, PatternOptions{});
    // FindMatcher turns LimitHit into false, with and without whole text, while the same compiled
    // pattern still answers true for "aaaa".
    EXPECT_FALSE(matcher.TestText(CatastrophicText()));
    EXPECT_FALSE(matcher.TestText(CatastrophicText(), true));
    EXPECT_TRUE(matcher.TestText("aaaa", true));
}

TEST(FindMatcherPatternTest, LimitsApplyToLaterCompilations)
{
    // Every split of the a's is tried and fails before the b is found.
    const std::string pattern = "(a|aa)+x|b";
    // Twenty a's and a b: with default limits the search gets through every failed split and finds
    // the b at the end.
    const std::string text = std::string(20, 'a') + "b";
    FindMatcher matcher;
    matcher.CompilePattern(pattern, {}, PatternOptions{});
    EXPECT_TRUE(matcher.TestText(text));

    RegexOptions tight;
    tight.matchLimit = 50;
    matcher.SetLimits(tight);
    EXPECT_TRUE(matcher.TestText(text));  // the compiled pattern keeps its limits
    // Recompiling picks up the match limit of 50, which the long text runs past, so it now fails;
    // "b" alone fails the first alternative at once and matches.
    matcher.CompilePattern(pattern, {}, PatternOptions{});
    EXPECT_FALSE(matcher.TestText(text));
    EXPECT_TRUE(matcher.TestText("b"));
}

// matches lists the expected texts in order; MatchValue counts from 1, and 0 or one past the count
// must give an empty string.
struct ExecuteCase {
    const char* name;
    std::string pattern;
    bool global;
    std::string text;
    std::vector<std::string> matches;
};

void PrintTo(const ExecuteCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExecuteMatchesTest : public ::testing::TestWithParam<ExecuteCase> {};

TEST_P(ExecuteMatchesTest, CollectsMatches)
{
    const ExecuteCase& c = GetParam();
    FindMatcher object;
    // Only the last flag changes between cases: set, ExecuteMatches collects every match; clear,
    // only the first.
    ASSERT_TRUE(object.CreateRegExp(c.pattern, false, false, c.global));
    EXPECT_EQ(object.GetPattern(), c.pattern);
    ASSERT_EQ(object.ExecuteMatches(c.text), static_cast<int>(c.matches.size()));
    for (std::size_t i = 0; i < c.matches.size(); ++i)
        EXPECT_EQ(object.MatchValue(static_cast<int>(i + 1)), c.matches[i]);
    EXPECT_EQ(object.MatchValue(0), "");
    EXPECT_EQ(object.MatchValue(static_cast<int>(c.matches.size()) + 1), "");
}

// Empty matches step ahead one whole character: "x*" on "ab" matches empty at 0, 1 and 2, three in
// all, and on the two Chinese characters also three, not one per byte. "a*" on "baa" gives empty
// at 0, "aa" from 1 to 3, then empty at 3.
INSTANTIATE_TEST_SUITE_P(Table, ExecuteMatchesTest,
    ::testing::Values(
        ExecuteCase{"FirstOnly", "\\d+", false, "a1b22c333", {"1"}},
        ExecuteCase{"Global", "\\d+", true, "a1b22c333", {"1", "22", "333"}},
        ExecuteCase{"GlobalEmptyMatchesAdvance", "x*", true, "ab", {"", "", ""}},
        ExecuteCase{"GlobalEmptyMatchesStepWholeCharacters", "x*", true, "任务", {"", "", ""}},
        ExecuteCase{"GlobalMixed", "a*", true, "baa", {"", "aa", ""}},
        ExecuteCase{"NoMatch", "z", true, "abc", {}}),
    [](const ::testing::TestParamInfo<ExecuteCase>& info) { return std::string(info.param.name); });

// A fresh FindMatcher has no pattern; after a failed CreateRegExp it still has none and
// ExecuteMatches returns 0.
TEST(FindMatcherExpressionTest, NoObjectMatchesNothing)
{
    FindMatcher object;
    EXPECT_EQ(object.GetPattern(), "");
    EXPECT_EQ(object.ExecuteMatches("abc"), 0);
    EXPECT_FALSE(object.CreateRegExp("a)", false, false, false));
    EXPECT_EQ(object.ExecuteMatches("a)"), 0);
}

TEST(FindMatcherExpressionTest, CopiesShareTheCompiledPatternButNotMatches)
{
    FindMatcher object;
    object.CreateRegExp("b+", false, false, false);
    ASSERT_EQ(object.ExecuteMatches("abbc"), 1);
    // The copy starts with the original's matches; running ExecuteMatches on the copy replaces
    // only its own, so the original keeps "bb".
    FindMatcher copy = object;
    EXPECT_EQ(copy.MatchValue(1), "bb");
    EXPECT_EQ(copy.ExecuteMatches("b"), 1);
    EXPECT_EQ(copy.MatchValue(1), "b");
    EXPECT_EQ(object.MatchValue(1), "bb");
}

TEST(FindMatcherPatternTest, CompiledOnOneThreadUsedOnLaterThreads)
{
    FindMatcher matcher;
    // The compiling thread is joined before any test, and each probe runs on its own joined
    // thread, so this checks hand-off between threads, not use at the same time.
    std::thread([&] {
        PatternOptions options;
        options.ignoreCase = true;
        options.wholeText = true;
        matcher.CompilePattern("任务\\d+", {}, options);
    }).join();

    struct Probe {
        std::string text;
        bool expected;
    };
    // Whole text with ignore case: "任务" lacks the digits, and "x任务1" fails because its match does
    // not start at 0.
    const std::vector<Probe> probes = {{"任务12", true}, {"任务", false}, {"x任务1", false}};
    for (const Probe& p : probes) {
        // Starts as the wrong answer so a probe whose thread never stores a result fails.
        bool result = !p.expected;
        std::thread([&] { result = matcher.TestText(p.text); }).join();
        EXPECT_EQ(result, p.expected) << p.text;
    }
}

TEST(FindMatcherPatternTest, CopiesTestOnTheirOwnThreadsAtOnce)
{
    FindMatcher shared;
    shared.CompilePattern("b+", {}, PatternOptions{});
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        // Each thread captures its own copy of the matcher by value; the four copies then test at
        // the same moment.
        threads.emplace_back([&, t, copy = shared] {
            const std::string text = std::string(static_cast<std::size_t>(t) + 1, 'b');
            for (int round = 0; round < 500; ++round) {
                // text is t + 1 b's: whole text must pass on it and fail once an a is put in
                // front.
                if (!copy.TestText(text, true) || copy.TestText("a" + text, true))
                    ++wrong[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(RegexEngineTest, OneEngineMatchesOnManyThreadsAtOnce)
{
    // One const engine is shared by four threads with no copies at all, so Find must keep no
    // per-call state in the engine.
    const RegexEngine engine("(\\d+)-(\\d+)", RegexOptions{});
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Prefixes of 0, 3, 6 or 9 x's move the expected span: for t = 2 the text is six x's
            // plus "12-345", so begin 6 and end 12.
            const std::string prefix(static_cast<std::size_t>(t) * 3, 'x');
            const std::string text = prefix + "12-345";
            for (int round = 0; round < 500; ++round) {
                RegexSpan span;
                if (engine.Find(text, 0, span) != RegexStatus::Match || span.begin != prefix.size()
                    || span.end != text.size())
                    ++wrong[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace vornix
