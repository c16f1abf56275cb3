/*
 * Decodes UTF-8 one character at a time, blanks control characters and re-encodes the rest, adding
 * up each character's GBK length to cut the output at kShownInputMaxBytes.
 */
#include "cli/ShownInput.h"

#include "platform/TextCodec.h"

namespace vornix {

bool IsControlCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string ShownInput(std::string_view text)
{
    std::string out;
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        i += DecodeUtf8(text, i, c);
        if (IsControlCharacter(c))
            c = U' ';
        width += GbkCharLength(c);
        // The character that crosses the limit is left out, and the "…" marker is not counted.
        if (width > kShownInputMaxBytes) {
            out += "…";
            break;
        }
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace vornix
