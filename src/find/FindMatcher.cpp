/*
 * Decides whether a text matches a find keyword in one of three ways: plain byte search with
 * optional ASCII case folding, a wildcard turned into a regular expression, or a regular
 * expression. Matches and PrepareRowTest compile only when CompiledWith reports a different
 * keyword or option, so repeated calls reuse one compiled engine. CompilePattern and CreateRegExp
 * record the source and options, then hand the expression to Compile, which replaces the shared
 * engine. ExecuteMatches runs that engine and keeps the match texts that TestText and MatchValue
 * read. A RowTest holds its own pointer to the engine, so a later recompilation of the matcher
 * leaves it unchanged.
 */
#include "find/FindMatcher.h"

#include "platform/AsciiText.h"

namespace vornix {

namespace {

// A UTF-8 continuation byte has the top bits 10: for 0xA9, 0xA9 & 0xC0 is 0x80, so it cannot start
// a character.
bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Compares n bytes of each side after LowerAsciiChar; callers make sure both sides have at least n
// bytes.
bool EqualFolded(const char* a, const char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (LowerAsciiChar(a[i]) != LowerAsciiChar(b[i]))
            return false;
    }
    return true;
}

// Replaces each from byte with the whole of to and copies every other byte unchanged.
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

bool FindMatcher::PlainContains(std::string_view text, std::string_view keyword, bool ignoreCase)
{
    if (keyword.size() > text.size())
        return false;
    // This is checked after the size test, so an empty keyword matches any text, including an
    // empty one.
    if (keyword.empty())
        return true;
    // last is the final start that still leaves room for the keyword: a 5-byte text and a 2-byte
    // keyword give starts 0 to 3.
    const std::size_t last = text.size() - keyword.size();
    if (!ignoreCase) {
        for (std::size_t pos = text.find(keyword); pos != std::string_view::npos;
             pos = text.find(keyword, pos + 1)) {
            // A hit that starts inside a character is no hit.
            if (!IsContinuationByte(text[pos]))
                return true;
        }
        return false;
    }
    // The folded scan tries every start byte and skips those that fall inside a multibyte
    // character.
    for (std::size_t pos = 0; pos <= last; ++pos) {
        if (IsContinuationByte(text[pos]))
            continue;
        if (EqualFolded(text.data() + pos, keyword.data(), keyword.size()))
            return true;
    }
    return false;
}

bool FindMatcher::PlainEquals(std::string_view text, std::string_view keyword, bool ignoreCase)
{
    if (text.size() != keyword.size())
        return false;
    return ignoreCase ? EqualFolded(text.data(), keyword.data(), text.size()) : text == keyword;
}

std::string FindMatcher::WildcardToPattern(std::string_view text)
{
    // The dot is escaped first because the next two steps write dots that must stay wildcards:
    // a*.txt becomes a*\.txt, then a.*\.txt.
    std::string out = ReplaceAll(text, '.', "\\.");
    out = ReplaceAll(out, '*', ".*");
    return ReplaceAll(out, '?', ".?");
}

bool FindMatcher::Matches(std::string_view keyword, std::string_view text, int engine, bool ignoreCase,
                          bool wholeWord, bool invert)
{
    bool result = false;
    if (engine == kFindWildcard || engine == kFindRegex) {
        // compileOnly stays true here, so CompilePattern only compiles and its empty test text is
        // never tested.
        PatternOptions options;
        options.ignoreCase = ignoreCase;
        options.wholeText = wholeWord;
        options.wildcard = engine == kFindWildcard;
        // A changed mode or option takes effect at once, not only with a new keyword.
        if (!CompiledWith(keyword, options))
            CompilePattern(keyword, {}, options);
        result = TestText(text);
    } else if (wholeWord) {
        result = PlainEquals(text, keyword, ignoreCase);
    } else {
        result = PlainContains(text, keyword, ignoreCase);
    }
    // invert flips the outcome of every engine.
    return invert ? !result : result;
}

FindMatcher::RowTest FindMatcher::PrepareRowTest(std::string_view keyword, int engine, bool ignoreCase,
                                                 bool wholeWord)
{
    RowTest test;
    test.ignoreCase_ = ignoreCase;
    test.wholeText_ = wholeWord;
    // Wildcard and regex both go through the compiled engine; any other engine value is treated as
    // plain.
    test.regex_ = engine == kFindWildcard || engine == kFindRegex;
    if (!test.regex_) {
        test.keyword_ = std::string(keyword);
        return test;
    }
    PatternOptions options;
    options.ignoreCase = ignoreCase;
    options.wholeText = wholeWord;
    options.wildcard = engine == kFindWildcard;
    if (!CompiledWith(keyword, options))
        CompilePattern(keyword, {}, options);
    if (!sourcePattern_.empty())
        test.regexp_ = regexp_;  // an empty pattern matches nothing
    return test;
}

bool FindMatcher::RowTest::operator()(std::string_view text) const
{
    if (!regex_)
        return wholeText_ ? PlainEquals(text, keyword_, ignoreCase_) : PlainContains(text, keyword_, ignoreCase_);
    // Whole-text mode checks the span of the leftmost match rather than comparing its copied text,
    // as TestText does.
    RegexSpan span;
    if (!regexp_ || regexp_->Find(text, 0, span) != RegexStatus::Match)
        return false;
    // Whole text: the leftmost match must be all of it.
    return !wholeText_ || (span.begin == 0 && span.end == text.size());
}

bool FindMatcher::CompilePattern(std::string_view pattern, std::string_view testText,
                                 const PatternOptions& options)
{
    // The source and options are recorded before compiling, so CompiledWith is true even for a
    // pattern that failed, and Matches does not retry it on every call.
    sourcePattern_ = std::string(pattern);
    ignoreCase_ = options.ignoreCase;
    wholeText_ = options.wholeText;
    wildcard_ = options.wildcard;
    const std::string converted = options.wildcard ? WildcardToPattern(pattern) : std::string(pattern);
    const bool ok = Compile(converted, options.ignoreCase, options.multiline, options.global);
    if (options.compileOnly || !ok)
        return ok;
    // Reached only with compileOnly false and a valid expression; the test uses the wholeText_
    // just recorded.
    return TestText(testText, wholeText_);
}

bool FindMatcher::TestText(std::string_view text) const
{
    return TestText(text, wholeText_);
}

bool FindMatcher::TestText(std::string_view text, bool wholeText) const
{
    if (sourcePattern_.empty())
        return false;
    if (ExecuteMatches(text) == 0)
        return false;
    // Example: pattern ab on text abc finds ab, which differs from abc, so whole-text mode gives
    // false.
    if (wholeText)
        return MatchValue(1) == text;
    return true;
}

bool FindMatcher::CompiledWith(std::string_view pattern, const PatternOptions& options) const
{
    return sourcePattern_ == pattern && ignoreCase_ == options.ignoreCase
        && wholeText_ == options.wholeText && wildcard_ == options.wildcard;
}

// A later Matches in regex mode with the same pattern and ignoreCase and no whole word passes
// CompiledWith and reuses this compilation, including its multiline and global settings.
bool FindMatcher::CreateRegExp(std::string_view pattern, bool ignoreCase, bool multiline, bool global)
{
    // Whatever was compiled before is gone: the find test must not take this for it.
    sourcePattern_ = std::string(pattern);
    ignoreCase_ = ignoreCase;
    wholeText_ = false;
    wildcard_ = false;
    return Compile(pattern, ignoreCase, multiline, global);
}

bool FindMatcher::Compile(std::string_view expression, bool ignoreCase, bool multiline, bool global)
{
    // The old engine and its matches are dropped first, so a failed compile leaves no stale
    // results behind.
    regexp_.reset();
    matches_.clear();
    lastStatus_ = RegexStatus::NoMatch;
    // Starting from limits_ lets SetLimits apply; only case and multiline are overridden.
    RegexOptions options = limits_;
    options.ignoreCase = ignoreCase;
    options.multiline = multiline;
    auto engine = std::make_shared<const RegexEngine>(expression, options);
    global_ = global;
    const bool ok = engine->IsValid();
    // The engine is stored even when invalid; only the return value says whether it compiled.
    regexp_ = std::move(engine);
    return ok;
}

std::string FindMatcher::GetPattern() const
{
    return regexp_ ? regexp_->Pattern() : std::string();
}

int FindMatcher::ExecuteMatches(std::string_view text) const
{
    matches_.clear();
    if (!regexp_) {
        lastStatus_ = RegexStatus::Failed;
        return 0;
    }
    std::size_t start = 0;
    RegexSpan span;
    for (;;) {
        lastStatus_ = regexp_->Find(text, start, span);
        if (lastStatus_ != RegexStatus::Match)
            break;
        matches_.emplace_back(text.substr(span.begin, span.end - span.begin));
        if (!global_)
            break;
        // An empty match must not be found again at the same place.
        start = span.end > span.begin ? span.end : RegexEngine::NextCharStart(text, span.end);
        if (start > text.size())
            break;
    }
    // A global run that found hits ends on the Find that found no more, so a NoMatch after at
    // least one hit is reported as Match.
    if (lastStatus_ == RegexStatus::NoMatch && !matches_.empty())
        lastStatus_ = RegexStatus::Match;
    if (lastStatus_ == RegexStatus::LimitHit || lastStatus_ == RegexStatus::Failed)
        matches_.clear();  // a search that gave up found nothing
    return MatchCount();
}

std::string FindMatcher::MatchValue(int i) const
{
    // Match 1 is matches_[0]; 0, negative numbers and numbers past the count give empty text.
    if (i < 1 || i > MatchCount())
        return {};
    return matches_[static_cast<std::size_t>(i - 1)];
}

}  // namespace vornix
