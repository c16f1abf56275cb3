/*
 * Turns the find dialog's keyword into a compiled pattern and tests texts against it.
 * CompilePattern records the source pattern and the options that CompiledWith later compares. It
 * converts a wildcard into a regular expression and compiles it with the limits last given to
 * SetLimits; it can also test one text at once. TestText reuses that compiled object, and
 * TheRegexMatcher hands out the single program-wide instance.
 */
#include "find/RegexMatcher.h"

namespace vornix {

namespace {

// Byte-by-byte replacement of every occurrence of from by the string to.
std::string ReplaceAll(std::string_view text, char from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == from)
            out += to;
        else
            out += c;
    }
    return out;
}

}  // namespace

bool RegexMatcher::CompilePattern(std::string_view pattern, std::string_view testText,
                                  const PatternOptions& options)
{
    // The source is recorded before compiling, so a pattern that fails to compile still counts as
    // the last one for CompiledWith.
    sourcePattern_ = std::string(pattern);
    ignoreCase_ = options.ignoreCase;
    wholeText_ = options.wholeText;
    wildcard_ = options.wildcard;
    const std::string converted = options.wildcard ? WildcardToPattern(pattern) : std::string(pattern);
    const bool ok = engine_.CreateRegExp(converted, options.ignoreCase, options.multiline,
                                         options.global, limits_);
    if (options.compileOnly || !ok)
        return ok;
    return TestText(testText, wholeText_);
}

bool RegexMatcher::TestText(std::string_view text) const
{
    return TestText(text, wholeText_);
}

bool RegexMatcher::TestText(std::string_view text, bool wholeText) const
{
    // After ClearPattern, or with an empty keyword, nothing matches, even though the object may
    // still hold a compiled pattern.
    if (sourcePattern_.empty())
        return false;
    if (engine_.ExecuteMatches(text) == 0)
        return false;
    // Whole-text mode compares the first match with the entire text: pattern "ab" against "abc"
    // finds "ab", which differs, so the text does not match.
    if (wholeText)
        return engine_.MatchValue(1) == text;
    return true;
}

std::string RegexMatcher::SourcePattern() const
{
    return sourcePattern_;
}

void RegexMatcher::ClearPattern()
{
    sourcePattern_.clear();
}

bool RegexMatcher::CompiledWith(std::string_view pattern, const PatternOptions& options) const
{
    // multiline and global are not compared, so options that differ only in them count as the same
    // compilation.
    return sourcePattern_ == pattern && ignoreCase_ == options.ignoreCase
        && wholeText_ == options.wholeText && wildcard_ == options.wildcard;
}

std::string RegexMatcher::WildcardToPattern(std::string_view text)
{
    // Dots are escaped first, because escaping them later would also escape the dots that the next
    // two steps insert. Example: "a*.txt" becomes "a*\.txt", then "a.*\.txt".
    std::string out = ReplaceAll(text, '.', "\\.");
    out = ReplaceAll(out, '*', ".*");
    return ReplaceAll(out, '?', ".?");
}

RegexMatcher& TheRegexMatcher()
{
    static RegexMatcher matcher;
    return matcher;
}

void RegexMatcher::SetLimits(const RegexOptions& limits)
{
    limits_ = limits;
}

}  // namespace vornix
