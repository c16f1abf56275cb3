#pragma once
// Text from outside (an argument, a key in an import file) inside a one-line
// message: it can neither break the line nor steer the terminal it is printed
// on, and a long one is cut.
#include <string>
#include <string_view>

namespace vornix {

// Control characters (C0, DEL, C1) become blanks, bytes that are not UTF-8
// U+FFFD; past kShownInputMaxBytes (GBK bytes) the rest is left out, marked "…".
inline constexpr std::size_t kShownInputMaxBytes = 100;
std::string ShownInput(std::string_view text);

// Control characters as above, for the checks of stored texts.
bool IsControlCharacter(char32_t c);

}  // namespace vornix
