#pragma once
// Standard base64 (RFC 4648, with padding) for keys and signatures written
// into settings files and release pages.
#include <optional>
#include <string>
#include <string_view>

namespace vornix {

std::string Base64Encode(std::string_view bytes);

// Blanks around the text are ignored; anything else that is not canonical
// base64 (wrong length, stray characters, misplaced padding) gives nothing.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace vornix
