#pragma once
// ASCII-only text helpers: blanks trimmed, letter case ignored. They work on
// UTF-8 text, where no byte of a multi-byte character is ASCII, so a match can
// never start or end inside a character.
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

inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAsciiChar(a[i]) != LowerAsciiChar(b[i]))
            return false;
    return true;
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

// s without the given characters at either end.
inline std::string_view TrimAscii(std::string_view s, std::string_view blanks = " \t\r\n")
{
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace vornix
