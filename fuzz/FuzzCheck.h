#pragma once
// A property that must hold for every input; a failure is a finding.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__,      \
                         #condition);                                                      \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

namespace vornix::fuzz {

inline std::string_view AsText(const unsigned char* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// Splits off the part before the first `sep`; the rest stays in text.
inline std::string_view TakeUntil(std::string_view& text, char sep)
{
    const std::size_t at = text.find(sep);
    const std::string_view head = text.substr(0, at);
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
    return head;
}

// A message for a person: one line of UTF-8 with no control characters (so
// nothing from the input can move a terminal's cursor), and of a size that
// does not grow with the input.
inline bool PlainLine(std::string_view text, std::size_t maxBytes = 2048)
{
    if (text.size() > maxBytes)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            return false;
        // C1 controls, U+0080..U+009F.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return false;
    }
    return true;
}

}  // namespace vornix::fuzz
