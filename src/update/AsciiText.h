#pragma once
// Letter-case-blind matching for ASCII tags and header names inside UTF-8
// text. A match can never start inside a multi-byte character, because no
// UTF-8 continuation byte is ASCII.
#include <cstddef>
#include <string>
#include <string_view>

namespace vornix {

inline char LowerAsciiChar(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = LowerAsciiChar(c);
    return out;
}

inline bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (LowerAsciiChar(s[i]) != LowerAsciiChar(prefix[i]))
            return false;
    return true;
}

// Position of the first occurrence of needle at or after from; npos if none.
inline std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0)
{
    if (needle.size() > hay.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
        if (StartsWithNoCase(hay.substr(i), needle))
            return i;
    return std::string_view::npos;
}

}  // namespace vornix
