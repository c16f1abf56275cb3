#pragma once
// The text rules of an iCalendar file: escaped TEXT values and content lines
// folded at 75 octets with CRLF line ends.
#include <string>
#include <string_view>

namespace vornix {

// A TEXT value: backslash, semicolon and comma escaped, every line break
// written as \n; other control characters become blanks, bytes that are not
// UTF-8 become U+FFFD.
std::string IcsEscapeText(std::string_view text);

// One content line, folded so no physical line exceeds 75 octets (never
// inside a UTF-8 character), each physical line ended by CRLF.
std::string IcsContentLine(std::string_view line);

}  // namespace vornix
