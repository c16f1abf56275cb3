#pragma once
// Texts are UTF-8 inside the program. Field widths, truncations and pixel
// measures count the bytes the text would take in GBK (GB18030 for the few
// characters GBK lacks), so every such count goes through these helpers.
#include <cstddef>
#include <string>
#include <string_view>

namespace vornix {

// Bytes of one UTF-8 encoded character in GBK/GB18030: 1 for ASCII, 2 for a
// GBK character, 4 for anything only GB18030 can hold.
std::size_t GbkCharLength(char32_t c);

// GBK byte length of a UTF-8 text. Invalid UTF-8 bytes count as one byte each.
std::size_t GbkLength(std::string_view utf8);

// Longest prefix of utf8 whose GBK length is at most maxBytes; never splits a character.
std::string_view GbkCut(std::string_view utf8, std::size_t maxBytes);

// Decodes one UTF-8 character at pos; returns its length (1 for an invalid byte,
// which decodes to U+FFFD).
std::size_t DecodeUtf8(std::string_view s, std::size_t pos, char32_t& out);

bool IsValidUtf8(std::string_view bytes);

// UTF-8 -> GB18030 bytes (identical to GBK for every GBK character).
std::string Utf8ToGb18030(std::string_view utf8);

// GBK/GB18030 bytes -> UTF-8. Undecodable bytes become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// UTF-16LE bytes -> UTF-8, up to the first zero character; an odd last byte
// is dropped and unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace vornix
