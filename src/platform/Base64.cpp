/*
 * Base64 encoding and strict decoding over OpenSSL's block functions; a decode is accepted only if
 * encoding its result gives back the same text.
 */
#include "platform/Base64.h"

#include <openssl/evp.h>

#include <limits>

namespace vornix {

std::string Base64Encode(std::string_view bytes)
{
    // Keeps the encoded length, four characters for every three bytes, within int, the length type
    // EVP_EncodeBlock takes and returns.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 4 * 3 - 3))
        return {};
    // Room for the padded output plus the NUL that EVP_EncodeBlock writes: 5 bytes need 4*2+1 = 9,
    // which is trimmed to 8 below.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/';
        // An = counts as padding only in the last two places, and nothing but more padding may
        // follow it: abc= and ab== pass, ab=c fails.
        if (c == '=' && i + 2 >= text.size()) {
            ++padding;
            continue;
        }
        if (!alphabet || padding > 0)
            return std::nullopt;
    }
    // EVP_DecodeBlock counts the padding as zero bytes; take them off again.
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0 || static_cast<std::size_t>(n) != out.size())
        return std::nullopt;
    // For example, QQ== decodes to three bytes, two of them from padding, and one byte is left.
    out.resize(out.size() - padding);
    // Only the canonical spelling counts: unused low bits must be zero.
    if (Base64Encode(out) != text)
        return std::nullopt;
    return out;
}

}  // namespace vornix
