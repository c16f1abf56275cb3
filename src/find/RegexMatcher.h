#pragma once
// Wildcard and regular-expression matching for the find dialog. One instance
// serves the whole program. It takes no lock: its users take turns (the list
// search serialises its scans), and the compiled pattern inside is immutable,
// so a pattern compiled on one thread is tested on any later one.
#include <string>
#include <string_view>

#include "find/RegExpObject.h"

namespace vornix {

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

class RegexMatcher {
public:
    RegexMatcher() = default;
    // A copy shares the compiled pattern and has matches of its own.
    RegexMatcher(const RegexMatcher&) = default;
    RegexMatcher& operator=(const RegexMatcher&) = default;

    // Compiles pattern and remembers it as the source pattern, even when it
    // does not compile. Returns whether it compiled (compile only) or whether
    // testText matches.
    bool CompilePattern(std::string_view pattern, std::string_view testText,
                        const PatternOptions& options);
    // Whether text matches the last compiled pattern; false without one.
    bool TestText(std::string_view text) const;
    bool TestText(std::string_view text, bool wholeText) const;

    std::string SourcePattern() const;
    void ClearPattern();
    // True when the last compilation was of pattern with these options.
    bool CompiledWith(std::string_view pattern, const PatternOptions& options) const;

    // "." -> "\.", then "*" -> ".*", then "?" -> ".?", each over the whole text.
    static std::string WildcardToPattern(std::string_view text);

    // Limits applied to later compilations (tests lower them).
    void SetLimits(const RegexOptions& limits);

private:
    // The last execution's matches live in the object, hence mutable.
    mutable RegExpObject engine_;
    bool ignoreCase_ = false;
    bool wholeText_ = false;
    bool wildcard_ = false;
    std::string sourcePattern_;
    RegexOptions limits_;
};

// The one matcher of the program, created on first use.
RegexMatcher& TheRegexMatcher();

}  // namespace vornix
