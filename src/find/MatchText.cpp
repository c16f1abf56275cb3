/*
 * Tests a text against a find keyword through a caller-supplied RegexMatcher, with byte-level
 * plain search beside it. MatchText compiles the keyword into the matcher only when CompiledWith
 * reports a different keyword or option, then tests the text. The plain modes compare bytes with
 * optional ASCII folding and never start a hit inside a multibyte UTF-8 character.
 */
#include "find/MatchText.h"

#include <algorithm>
#include <cstring>

#include "platform/AsciiText.h"

namespace vornix {

namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 character and cannot start a hit.
bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool EqualFolded(const char* a, const char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (LowerAsciiChar(a[i]) != LowerAsciiChar(b[i]))
            return false;
    }
    return true;
}

}  // namespace

bool PlainContains(std::string_view text, std::string_view keyword, bool ignoreCase)
{
    if (keyword.size() > text.size())
        return false;
    if (keyword.empty())
        return true;
    const std::size_t last = text.size() - keyword.size();
    if (!ignoreCase) {
        // After a hit inside a character, the search resumes one byte later, so a valid hit
        // further on is still found.
        for (std::size_t pos = text.find(keyword); pos != std::string_view::npos;
             pos = text.find(keyword, pos + 1)) {
            // A hit that starts inside a character is no hit.
            if (!IsContinuationByte(text[pos]))
                return true;
        }
        return false;
    }
    for (std::size_t pos = 0; pos <= last; ++pos) {
        if (IsContinuationByte(text[pos]))
            continue;
        if (EqualFolded(text.data() + pos, keyword.data(), keyword.size()))
            return true;
    }
    return false;
}

bool PlainEquals(std::string_view text, std::string_view keyword, bool ignoreCase)
{
    // Equal length is checked first, so EqualFolded never reads past either side.
    if (text.size() != keyword.size())
        return false;
    return ignoreCase ? EqualFolded(text.data(), keyword.data(), text.size()) : text == keyword;
}

bool MatchText(RegexMatcher& matcher, std::string_view keyword, std::string_view text, int engine,
               bool ignoreCase, bool wholeWord, bool invert)
{
    bool result = false;
    if (engine == kFindWildcard || engine == kFindRegex) {
        // This leaves the keyword's compilation and the text's matches in the matcher for its
        // later users.
        PatternOptions options;
        options.ignoreCase = ignoreCase;
        options.wholeText = wholeWord;
        options.wildcard = engine == kFindWildcard;
        // A changed mode or option takes effect at once, not only with a new keyword.
        if (!matcher.CompiledWith(keyword, options))
            matcher.CompilePattern(keyword, {}, options);
        result = matcher.TestText(text);
    } else if (wholeWord) {
        result = PlainEquals(text, keyword, ignoreCase);
    } else {
        result = PlainContains(text, keyword, ignoreCase);
    }
    // invert flips the result of every mode.
    return invert ? !result : result;
}

}  // namespace vornix
