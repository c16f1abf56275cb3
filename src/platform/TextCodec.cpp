#include "platform/TextCodec.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace vornix {
namespace {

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

    // Converts as much as possible; input that cannot be converted is replaced
    // by `replacement` and skipped: a whole character for UTF-8 input (unit 0),
    // else one unit of that many bytes.
    std::string Convert(std::string_view in, std::string_view replacement, std::size_t unit)
    {
        std::string out;
        out.reserve(in.size() * 2 + 4);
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
                out.append(replacement);
                std::size_t step = std::min(unit, srcLeft);
                if (unit == 0) {
                    char32_t ignored;
                    step = DecodeUtf8(std::string_view(src, srcLeft), 0, ignored);
                }
                src += step;
                srcLeft -= step;
                iconv(handle_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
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

Converter& FromUtf16Le()
{
    thread_local Converter c("UTF-8", "UTF-16LE");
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
    char utf8[4];
    std::size_t n;
    if (c < 0x800) {
        utf8[0] = static_cast<char>(0xC0 | (c >> 6));
        utf8[1] = static_cast<char>(0x80 | (c & 0x3F));
        n = 2;
    } else {
        utf8[0] = static_cast<char>(0xE0 | (c >> 12));
        utf8[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8[2] = static_cast<char>(0x80 | (c & 0x3F));
        n = 3;
    }
    std::size_t len = Utf8ToGb18030(std::string_view(utf8, n)).size();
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
    // U+FFFD in GB18030.
    return ToGb18030().Convert(utf8, "\x84\x31\xA4\x37", 0);
}

std::string GbkToUtf8(std::string_view gbk)
{
    return FromGb18030().Convert(gbk, "\xEF\xBF\xBD", 1);
}

std::string Utf16LeToUtf8(std::string_view bytes)
{
    std::size_t end = bytes.size() & ~std::size_t{1};
    for (std::size_t i = 0; i < end; i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) {
            end = i;
            break;
        }
    }
    return FromUtf16Le().Convert(bytes.substr(0, end), "\xEF\xBF\xBD", 2);
}

}  // namespace vornix
