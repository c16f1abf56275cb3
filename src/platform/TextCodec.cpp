#include "platform/TextCodec.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace vornix {
namespace {

// Code page 936 holds the euro sign in the single byte 0x80, which GB18030
// gives to U+0080's four-byte form and never decodes alone.
constexpr std::string_view kEuroUtf8 = "\xE2\x82\xAC";

constexpr std::string_view kReplacementGb = "\x84\x31\xA4\x37";  // U+FFFD
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Codes the C library's GB18030 lacks, so that every character goes there and
// back. Eighteen characters that once had private use code points now have
// standard ones and keep their two-byte codes; the private use code points take
// the four-byte codes those characters had before. Six private use characters
// keep their two-byte codes, and the supplementary ideographs the library gives
// those codes get their own four-byte codes back.
struct ExtraCode {
    char32_t c;
    std::string_view bytes;
};
constexpr ExtraCode kExtraCodes[] = {
    {0xE78D, "\x84\x31\x82\x36"}, {0xE78E, "\x84\x31\x82\x38"}, {0xE78F, "\x84\x31\x82\x37"},
    {0xE790, "\x84\x31\x82\x39"}, {0xE791, "\x84\x31\x83\x30"}, {0xE792, "\x84\x31\x83\x31"},
    {0xE793, "\x84\x31\x83\x32"}, {0xE794, "\x84\x31\x83\x33"}, {0xE795, "\x84\x31\x83\x34"},
    {0xE796, "\x84\x31\x83\x35"}, {0xE81E, "\x82\x35\x90\x37"}, {0xE826, "\x82\x35\x90\x38"},
    {0xE82B, "\x82\x35\x90\x39"}, {0xE82C, "\x82\x35\x91\x30"}, {0xE832, "\x82\x35\x91\x31"},
    {0xE843, "\x82\x35\x91\x32"}, {0xE854, "\x82\x35\x91\x33"}, {0xE864, "\x82\x35\x91\x34"},
    {0xE816, "\xFE\x51"},           {0xE817, "\xFE\x52"},           {0xE818, "\xFE\x53"},
    {0xE831, "\xFE\x6C"},           {0xE83B, "\xFE\x76"},           {0xE855, "\xFE\x91"},
    {0x20087, "\x95\x32\x90\x31"}, {0x20089, "\x95\x32\x90\x33"}, {0x200CC, "\x95\x32\x97\x30"},
    {0x215D7, "\x95\x36\xB9\x37"}, {0x2298F, "\x96\x30\xBA\x35"}, {0x241FE, "\x96\x35\xB6\x30"},
};

std::string_view ExtraBytesOf(char32_t c)
{
    if (c < 0xE78D)
        return {};
    for (const ExtraCode& e : kExtraCodes)
        if (e.c == c)
            return e.bytes;
    return {};
}

// The character of a two- or four-byte code from the table above, else 0.
char32_t ExtraCharOf(std::string_view bytes)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead != 0xFE && lead != 0x82 && lead != 0x84 && lead != 0x95 && lead != 0x96)
        return 0;
    for (const ExtraCode& e : kExtraCodes)
        if (e.bytes == bytes)
            return e.c;
    return 0;
}

// Bytes of the GB18030 character at pos by the shape of its code; 1 for a
// single byte or for bytes that form no code.
std::size_t GbCodeLength(std::string_view s, std::size_t pos)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[pos + k]); };
    if (byte(0) < 0x81 || byte(0) == 0xFF || pos + 1 >= s.size())
        return 1;
    if (byte(1) >= 0x30 && byte(1) <= 0x39) {
        const bool four = pos + 3 < s.size() && byte(2) >= 0x81 && byte(2) <= 0xFE &&
                          byte(3) >= 0x30 && byte(3) <= 0x39;
        return four ? 4 : 1;
    }
    return byte(1) >= 0x40 && byte(1) != 0x7F && byte(1) != 0xFF ? 2 : 1;
}

class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from))
    {
        if (handle_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv_open failed");
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as possible onto out; input that cannot be converted is
    // replaced by `replacement` and skipped (a whole character for UTF-8 input,
    // else one byte, a lone 0x80 being the euro sign).
    void Convert(std::string_view in, std::string_view replacement, bool utf8Input, std::string& out)
    {
        out.reserve(out.size() + in.size() * 2 + 4);
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        std::array<char, 4096> buf{};
        while (srcLeft > 0) {
            char* dst = buf.data();
            std::size_t dstLeft = buf.size();
            std::size_t rc = iconv(handle_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf.data(), buf.size() - dstLeft);
            if (rc == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                // EILSEQ or EINVAL (truncated tail): replace and step over.
                std::size_t step = 1;
                if (!utf8Input && *src == '\x80')
                    out.append(kEuroUtf8);
                else
                    out.append(replacement);
                if (utf8Input) {
                    char32_t ignored;
                    step = DecodeUtf8(std::string_view(src, srcLeft), 0, ignored);
                }
                src += step;
                srcLeft -= step;
                iconv(handle_, nullptr, nullptr, nullptr, nullptr);
            }
        }
    }

private:
    iconv_t handle_;
};

// iconv handles are not thread-safe; one per thread.
Converter& ToGb18030()
{
    thread_local Converter c("GB18030", "UTF-8");
    return c;
}

Converter& FromGb18030()
{
    thread_local Converter c("UTF-8", "GB18030");
    return c;
}

}  // namespace

std::size_t DecodeUtf8(std::string_view s, std::size_t pos, char32_t& out)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        out = 0xFFFD;
        return 1;
    }
    if (pos + len > s.size()) {
        out = 0xFFFD;
        return 1;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            out = 0xFFFD;
            return 1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out = 0xFFFD;
        return 1;
    }
    out = cp;
    return len;
}

bool IsValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c;
        std::size_t n = DecodeUtf8(bytes, i, c);
        if (c == 0xFFFD && !(n == 3 && bytes.substr(i, 3) == "\xEF\xBF\xBD"))
            return false;
        i += n;
    }
    return true;
}

std::size_t GbkCharLength(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (c > 0xFFFF)
        return 4;
    // Most BMP characters are two bytes; ask the codec once per character and
    // remember the answer for the whole BMP.
    static std::vector<unsigned char> cache(0x10000, 0);
    static std::mutex mutex;
    {
        std::lock_guard lock(mutex);
        if (cache[c] != 0)
            return cache[c];
    }
    std::string utf8;
    AppendUtf8(utf8, c);
    std::size_t len = Utf8ToGb18030(utf8).size();
    if (len == 0 || len > 4)
        len = 4;
    std::lock_guard lock(mutex);
    cache[c] = static_cast<unsigned char>(len);
    return len;
}

std::size_t GbkLength(std::string_view utf8)
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++total;
            ++i;
            continue;
        }
        char32_t c;
        std::size_t n = DecodeUtf8(utf8, i, c);
        total += (n == 1 && c == 0xFFFD) ? 1 : GbkCharLength(c);
        i += n;
    }
    return total;
}

std::string_view GbkCut(std::string_view utf8, std::size_t maxBytes)
{
    std::size_t total = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c;
        std::size_t n = DecodeUtf8(utf8, i, c);
        std::size_t w = (n == 1 && c == 0xFFFD) ? 1 : GbkCharLength(c);
        if (total + w > maxBytes)
            break;
        total += w;
        i += n;
    }
    return utf8.substr(0, i);
}

std::string Utf8ToGb18030(std::string_view utf8)
{
    std::string out;
    std::size_t run = 0;  // start of the text not yet converted
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        const std::size_t n = DecodeUtf8(utf8, i, c);
        const std::string_view own = c == 0x20AC ? std::string_view("\x80") : ExtraBytesOf(c);
        if (!own.empty()) {
            ToGb18030().Convert(utf8.substr(run, i - run), kReplacementGb, true, out);
            out += own;
            run = i + n;
        }
        i += n;
    }
    ToGb18030().Convert(utf8.substr(run), kReplacementGb, true, out);
    return out;
}

std::string GbkToUtf8(std::string_view gbk)
{
    std::string out;
    std::size_t run = 0;  // start of the bytes not yet converted
    for (std::size_t i = 0; i < gbk.size();) {
        const std::size_t n = GbCodeLength(gbk, i);
        if (n > 1) {
            if (const char32_t c = ExtraCharOf(gbk.substr(i, n))) {
                FromGb18030().Convert(gbk.substr(run, i - run), kReplacementUtf8, false, out);
                AppendUtf8(out, c);
                run = i + n;
            }
        }
        i += n;
    }
    FromGb18030().Convert(gbk.substr(run), kReplacementUtf8, false, out);
    return out;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf16LeToUtf8(std::string_view bytes)
{
    auto unit = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c == 0)
            break;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, c);  // an unpaired surrogate becomes U+FFFD there
    }
    return out;
}

std::string Utf8ToUtf16Le(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size() * 2);
    auto put = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c;
        i += DecodeUtf8(utf8, i, c);
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

}  // namespace vornix
