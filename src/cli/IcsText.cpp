/*
 * Text helpers for iCalendar lines. IcsEscapeText escapes a TEXT value, and IcsContentLine folds
 * one full line at 75 octets and ends it with CRLF. WriteCalendar escapes a value first, then
 * prefixes the property name, then folds the line.
 */
#include "cli/IcsText.h"

#include "platform/TextCodec.h"

namespace vornix {

namespace {

// The RFC 5545 line limit, counted in bytes and excluding the CRLF.
constexpr std::size_t kMaxOctets = 75;

}  // namespace

std::string IcsEscapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        // n is the encoded length of the character at i, and byte is its first byte.
        const std::size_t n = DecodeUtf8(text, i, c);
        const char byte = text[i];
        i += n;
        switch (c) {
        case U'\\': out += "\\\\"; break;
        case U';': out += "\\;"; break;
        case U',': out += "\\,"; break;
        case U'\r':
            // A CR LF pair, or a lone CR, becomes a single escaped "\n".
            if (i < text.size() && text[i] == '\n')
                ++i;
            out += "\\n";
            break;
        case U'\n': out += "\\n"; break;
        default:
            // Other control characters become a space; only a tab is kept as it is.
            if (c < 0x20 || c == 0x7F)
                out += (c == U'\t') ? '\t' : ' ';
            else if (n == 1 && static_cast<unsigned char>(byte) < 0x80)
                out += byte;
            else
                AppendUtf8(out, c);  // a bad byte arrives here as U+FFFD
        }
    }
    return out;
}

std::string IcsContentLine(std::string_view line)
{
    std::string out;
    std::size_t room = kMaxOctets;
    // For example, 200 ASCII bytes fold into a 75-byte line, then a blank plus 74 bytes, then a
    // blank plus the last 51.
    while (line.size() > room) {
        std::size_t cut = room;
        // Back up to the start of a character.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        // Because cut was moved back off any continuation byte, a multi-byte character is never
        // split across two lines.
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        room = kMaxOctets - 1;  // the leading blank counts
    }
    out.append(line);
    out += "\r\n";
    return out;
}

}  // namespace vornix
