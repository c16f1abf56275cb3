#pragma once
// Whether a text matches the find keyword: plain, wildcard or regular
// expression. Holds the last compiled pattern and the matches of its last
// execution. It takes no lock: its users take turns (the find service
// serialises its scans), and the compiled pattern inside is immutable, so a
// pattern compiled on one thread is tested on any later one, and copies share
// it while keeping matches of their own.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegexEngine.h"

namespace vornix {

enum FindEngine : int { kFindPlain = 0, kFindWildcard = 1, kFindRegex = 2 };

struct PatternOptions {
    bool ignoreCase = false;
    // A text matches only when the first match is the whole text.
    bool wholeText = false;
    // Only compile; otherwise the result is the test of the test text.
    bool compileOnly = true;
    // The pattern is a wildcard (* any run, ? at most one character).
    bool wildcard = false;
    bool multiline = false;
    bool global = false;
};

class FindMatcher {
public:
    // Plain search: keyword occurs in text starting at a character start; with
    // ignoreCase only ASCII letters fold.
    static bool PlainContains(std::string_view text, std::string_view keyword, bool ignoreCase);
    // Whole-cell plain match: equal bytes, after ASCII lower-casing with ignoreCase.
    static bool PlainEquals(std::string_view text, std::string_view keyword, bool ignoreCase);
    // "." -> "\.", then "*" -> ".*", then "?" -> ".?", each over the whole text.
    static std::string WildcardToPattern(std::string_view text);

    // The find test: engine 1 or 2 compiles keyword when keyword, engine or an
    // option differs from the last compilation; any other engine is plain.
    bool Matches(std::string_view keyword, std::string_view text, int engine, bool ignoreCase,
                 bool wholeWord, bool invert = false);

    // The test of one scan over many rows with the same keyword and options.
    // It answers as Matches would, without the per-row checks and kept
    // matches, and holds its own share of the compiled pattern.
    class RowTest {
    public:
        bool operator()(std::string_view text) const;

    private:
        friend class FindMatcher;
        std::string keyword_;
        std::shared_ptr<const RegexEngine> regexp_;
        bool regex_ = false;
        bool ignoreCase_ = false;
        bool wholeText_ = false;
    };
    // Compiles as Matches does (only when something differs) and gives the test.
    RowTest PrepareRowTest(std::string_view keyword, int engine, bool ignoreCase, bool wholeWord);

    // Compiles pattern and remembers it as the source pattern, even when it
    // does not compile. Returns whether it compiled (compile only) or whether
    // testText matches.
    bool CompilePattern(std::string_view pattern, std::string_view testText,
                        const PatternOptions& options);
    // Whether text matches the last compiled pattern; false without one.
    bool TestText(std::string_view text) const;
    bool TestText(std::string_view text, bool wholeText) const;
    std::string SourcePattern() const { return sourcePattern_; }
    void ClearPattern() { sourcePattern_.clear(); }
    // True when the last compilation was of pattern with these options.
    bool CompiledWith(std::string_view pattern, const PatternOptions& options) const;
    // Limits applied to later compilations (tests lower them).
    void SetLimits(const RegexOptions& limits) { limits_ = limits; }

    // A regular expression as given (no wildcard, no whole text). False when
    // it does not compile; nothing matches then.
    bool CreateRegExp(std::string_view pattern, bool ignoreCase = true, bool multiline = true,
                      bool global = true);
    // The expression compiled; empty when there is none.
    std::string GetPattern() const;
    // Runs the expression over text and keeps the matches: the leftmost one
    // only, unless it is global. Returns the match count (0 on any failure).
    int ExecuteMatches(std::string_view text) const;
    int MatchCount() const { return static_cast<int>(matches_.size()); }
    // Text of match i, counted from 1; empty when there is no such match.
    std::string MatchValue(int i) const;
    // How the last execution ended (a limit hit counts as no match).
    RegexStatus LastStatus() const { return lastStatus_; }

private:
    bool Compile(std::string_view expression, bool ignoreCase, bool multiline, bool global);

    std::shared_ptr<const RegexEngine> regexp_;
    bool global_ = false;
    bool ignoreCase_ = false;
    bool wholeText_ = false;
    bool wildcard_ = false;
    std::string sourcePattern_;
    RegexOptions limits_;
    // The last execution's matches; a test of a text is a read of the matcher.
    mutable std::vector<std::string> matches_;
    mutable RegexStatus lastStatus_ = RegexStatus::NoMatch;
};

}  // namespace vornix
