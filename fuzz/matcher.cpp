// The find matcher with its three engines: plain, wildcard and regular
// expression. Input: an options byte (bits 0-1 engine, 2 ignore case, 3 whole
// text, 4 invert, 5 global), the keyword, a zero byte, the text.
// Every match runs under the engine's limits; fuzz/run.sh bounds the time of
// one input.
#include <string>

#include "FuzzCheck.h"
#include "find/FindMatcher.h"
#include "platform/TextCodec.h"

using namespace vornix;

namespace {

bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The keyword as a pattern that matches just itself: in PCRE2 a backslash
// before an ASCII character that is no letter or digit always means that character.
std::string Literal(std::string_view keyword)
{
    std::string out;
    for (char c : keyword) {
        if (static_cast<unsigned char>(c) < 0x80 && !IsAsciiAlnum(c))
            out += '\\';
        out += c;
    }
    return out;
}

// A wildcard keyword without '*' or '?' and without other pattern characters
// means the text itself.
bool PlainWildcard(std::string_view keyword)
{
    for (char c : keyword)
        if (static_cast<unsigned char>(c) < 0x80 && !IsAsciiAlnum(c) && c != '.' && c != ' ')
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned options = data[0];
    std::string_view in = fuzz::AsText(data + 1, size - 1);
    const std::string_view keyword = fuzz::TakeUntil(in, '\0');
    const std::string_view text = in;
    const int engine = static_cast<int>(options & 3);
    const bool ignoreCase = options & 4, whole = options & 8, invert = options & 16, global = options & 32;

    FindMatcher matcher;
    const bool result = matcher.Matches(keyword, text, engine, ignoreCase, whole, invert);
    // The same matcher again, compiled or not, answers the same.
    FUZZ_CHECK(matcher.Matches(keyword, text, engine, ignoreCase, whole, !invert) == !result);

    const bool valid = IsValidUtf8(keyword) && IsValidUtf8(text);
    const bool contains = text.find(keyword) != std::string_view::npos;
    if (valid && engine == kFindPlain && !ignoreCase)
        FUZZ_CHECK((result != invert) == (whole ? text == keyword : contains));

    FindMatcher object;
    if (object.CreateRegExp(keyword, ignoreCase, options & 64, global)) {
        const int count = object.ExecuteMatches(text);
        FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) <= text.size() + 1);
        FUZZ_CHECK(global || count <= 1);
        for (int i = 1; i <= count; ++i)
            FUZZ_CHECK(text.find(object.MatchValue(i)) != std::string_view::npos);
    }

    if (valid && !keyword.empty() && !ignoreCase) {
        FindMatcher literal;
        FUZZ_CHECK(literal.CreateRegExp(Literal(keyword), false, false, false));
        const int count = literal.ExecuteMatches(text);
        if (literal.LastStatus() != RegexStatus::LimitHit)
            FUZZ_CHECK((count > 0) == contains);
        if (PlainWildcard(keyword)) {
            FindMatcher wildcard;
            PatternOptions wildcardOptions;
            wildcardOptions.wildcard = true;
            if (wildcard.CompilePattern(keyword, {}, wildcardOptions))
                FUZZ_CHECK(wildcard.TestText(text) == contains);
        }
    }
    return 0;
}
