/*
 * Pins down the UTF-8/GB18030 and UTF-8/UTF-16LE conversions and the GBK width helpers through
 * parameterised tables. GbkLength and GbkCut are held to what Utf8ToGb18030 really emits, so a
 * counted width or a cut never disagrees with the converted bytes. Round-trip tables fix exact
 * bytes in both directions, and invalid-input tables fix how broken bytes are replaced before the
 * conversion goes on. A brute-force test sends every scalar value through GB18030 and back.
 * AppendUtf8 and DecodeUtf8 are checked as inverses at each point where the UTF-8 length changes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/TextCodec.h"

namespace vornix {
namespace {

// gbkBytes is the expected GB18030 width of utf8. utf8 may hold broken bytes, which GbkLength must
// still count.
struct LengthCase {
    const char* label;
    std::string utf8;
    std::size_t gbkBytes;
};

// Only the label is printed, so gtest names the failing case instead of dumping the string fields.
std::ostream& operator<<(std::ostream& os, const LengthCase& c)
{
    return os << c.label;
}

class GbkLengthTable : public ::testing::TestWithParam<LengthCase> {};

TEST_P(GbkLengthTable, CountsGbkBytes)
{
    const LengthCase& c = GetParam();
    EXPECT_EQ(GbkLength(c.utf8), c.gbkBytes);
    // For valid text the count is what the conversion really produces.
    if (IsValidUtf8(c.utf8)) {
        EXPECT_EQ(Utf8ToGb18030(c.utf8).size(), c.gbkBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GbkLengthTable,
    ::testing::Values(LengthCase{"empty", "", 0}, LengthCase{"ascii", "abc 123", 7},
                      LengthCase{"chinese", "时间", 4}, LengthCase{"mixed", "a时b", 4},
                      LengthCase{"latin_in_gbk", "é·", 4},
                      LengthCase{"curly_quotes", "“休眠”", 8},
                      // Code page 936 keeps the euro sign in the single byte 0x80.
                      LengthCase{"euro", "a€b", 3},
                      // Only GB18030 holds these: four bytes each.
                      LengthCase{"latin_outside_gbk", "ÿ", 4},
                      LengthCase{"supplementary", "\xF0\xA0\x80\x80", 4},
                      LengthCase{"emoji_and_text", "a\xF0\x9F\x98\x80时", 7},
                      // Broken UTF-8 counts one byte per bad byte.
                      LengthCase{"lone_continuation", "\x80", 1},
                      LengthCase{"truncated_sequence", "\xE6\x97", 2},
                      LengthCase{"overlong_slash", "\xC0\xAF", 2},
                      LengthCase{"surrogate", "\xED\xA0\x80", 3}),
    [](const auto& info) { return std::string(info.param.label); });

// maxBytes is a budget in GB18030 bytes, not UTF-8 bytes. expected is the longest prefix made only
// of whole characters that fits the budget.
struct CutCase {
    const char* label;
    std::string utf8;
    std::size_t maxBytes;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const CutCase& c)
{
    return os << c.label;
}

class GbkCutTable : public ::testing::TestWithParam<CutCase> {};

TEST_P(GbkCutTable, NeverSplitsACharacter)
{
    const CutCase& c = GetParam();
    // Worked case inside_chinese: 时 takes 2 bytes and 间 would bring the total to 4, more than 3,
    // so the cut stops after 时 rather than splitting 间. For odd_after_ascii, a plus 时 is 3 bytes,
    // and 间 would make 5, more than 4.
    const std::string_view cut = GbkCut(c.utf8, c.maxBytes);
    EXPECT_EQ(cut, c.expected);
    // Whatever the table says, the cut itself must fit the budget when measured with the same
    // counter.
    EXPECT_LE(GbkLength(cut), c.maxBytes);
}

// In bad_byte_counts_one the stray byte costs one, so 时 plus that byte fills exactly 3 and the
// second 时 is left out. In inside_four_byte, a four-byte character after a would need 5 bytes in
// all, so it is dropped whole.
INSTANTIATE_TEST_SUITE_P(
    Texts, GbkCutTable,
    ::testing::Values(CutCase{"zero", "abc", 0, ""}, CutCase{"all_fits", "abc", 10, "abc"},
                      CutCase{"inside_chinese", "时间ab", 3, "时"},
                      CutCase{"after_chinese", "时间ab", 4, "时间"},
                      CutCase{"odd_after_ascii", "a时间", 4, "a时"},
                      CutCase{"inside_four_byte", "a\xF0\xA0\x80\x80", 4, "a"},
                      CutCase{"after_four_byte", "a\xF0\xA0\x80\x80" "b", 5, "a\xF0\xA0\x80\x80"},
                      CutCase{"bad_byte_counts_one", "时\x80时", 3, "时\x80"}),
    [](const auto& info) { return std::string(info.param.label); });

// Each gbk value is the one byte sequence the encoder may emit for utf8, and the decoder must turn
// those bytes back into exactly utf8.
struct RoundTripCase {
    const char* label;
    std::string utf8;
    std::string gbk;
};

std::ostream& operator<<(std::ostream& os, const RoundTripCase& c)
{
    return os << c.label;
}

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CodecRoundTrip, BothWays)
{
    const RoundTripCase& c = GetParam();
    EXPECT_EQ(Utf8ToGb18030(c.utf8), c.gbk);
    EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CodecRoundTrip,
    ::testing::Values(RoundTripCase{"empty", "", ""},
                      RoundTripCase{"ascii", "Vornix 1.2", "Vornix 1.2"},
                      RoundTripCase{"chinese", "时间", "\xCA\xB1\xBC\xE4"},
                      RoundTripCase{"quotes", "“休眠”", "\xA1\xB0\xD0\xDD\xC3\xDF\xA1\xB1"},
                      RoundTripCase{"latin", "é", "\xA8\xA6"},
                      RoundTripCase{"outside_gbk", "ÿ", "\x81\x30\x8B\x37"},
                      RoundTripCase{"supplementary", "\xF0\xA0\x80\x80", "\x95\x32\x82\x36"},
                      // Trail bytes in the ASCII range stay part of their character.
                      RoundTripCase{"ascii_trail", "丄乤", "\x81\x41\x81\x61"},
                      // Byte 0x80 is the euro sign both ways, as under code page 936.
                      RoundTripCase{"euro", "€", "\x80"},
                      RoundTripCase{"euro_among_chinese", "时€间€", "\xCA\xB1\x80\xBC\xE4\x80"},
                      // 0x80 as a trail byte belongs to its character.
                      RoundTripCase{"trail_0x80", "亐", "\x81\x80"},
                      // Characters that moved out of the private use area keep
                      // their two-byte codes; the private use code points they
                      // left take the four-byte codes the characters had before.
                      RoundTripCase{"vertical_comma", "\uFE10", "\xA6\xD9"},
                      RoundTripCase{"vertical_comma_private", "\uE78D", "\x84\x31\x82\x36"},
                      RoundTripCase{"vertical_ellipsis_private", "\uE796", "\x84\x31\x83\x35"},
                      RoundTripCase{"ideograph_9FB4", "\u9FB4", "\xFE\x59"},
                      RoundTripCase{"ideograph_9FB4_private", "\uE81E", "\x82\x35\x90\x37"},
                      RoundTripCase{"ideograph_9FBB_private", "\uE864", "\x82\x35\x91\x34"},
                      // Six private use characters keep their two-byte codes;
                      // the supplementary ideographs beside them have four.
                      RoundTripCase{"private_FE51", "\uE816", "\xFE\x51"},
                      RoundTripCase{"ideograph_20087", "\U00020087", "\x95\x32\x90\x31"},
                      RoundTripCase{"private_FE91", "\uE855", "\xFE\x91"},
                      RoundTripCase{"ideograph_241FE", "\U000241FE", "\x96\x35\xB6\x30"}),
    [](const auto& info) { return std::string(info.param.label); });

// Every Unicode character survives the way to GB18030 and back, and its
// counted width is what it takes there.
TEST(CodecRoundTrip, EveryCharacterSurvives)
{
    // Collects every scalar value from U+0080 upward into one string. The surrogate block
    // U+D800..U+DFFF is skipped because it has no UTF-8 form.
    std::string all;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF)
            AppendUtf8(all, c);
    }
    const std::string gb = Utf8ToGb18030(all);
    // A single large string checks the width counter against the real encoder for every character
    // at once.
    EXPECT_EQ(GbkLength(all), gb.size());
    const std::string back = GbkToUtf8(gb);
    // j walks through back in step with i over all. If back runs short, got stays 0, and the
    // ASSERT stops at the first wrong or missing code point, printed in hex.
    std::size_t j = 0;
    for (std::size_t i = 0; i < all.size();) {
        char32_t want, got = 0;
        i += DecodeUtf8(all, i, want);
        if (j < back.size())
            j += DecodeUtf8(back, j, got);
        ASSERT_EQ(got, want) << std::hex << "U+" << static_cast<unsigned>(want);
    }
    // back must be used up exactly, so the decoder produced nothing beyond the expected
    // characters.
    EXPECT_EQ(j, back.size());
}

struct InvalidCase {
    const char* label;
    std::string input;
    std::string expected;
    // true decodes input as GBK/GB18030 bytes; false encodes input as UTF-8.
    bool fromGbk;
};

std::ostream& operator<<(std::ostream& os, const InvalidCase& c)
{
    return os << c.label;
}

class CodecInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(CodecInvalid, ReplacesAndGoesOn)
{
    const InvalidCase& c = GetParam();
    EXPECT_EQ(c.fromGbk ? GbkToUtf8(c.input) : Utf8ToGb18030(c.input), c.expected);
}

// Each bad byte, or each byte left over from a truncated sequence, is replaced one by one and
// conversion goes on. In utf8_truncated, the two leftover bytes after 时 become two four-byte
// replacements. In gbk_euro_after_bad, the 0x80 after a bad byte is still read as the euro sign,
// not as a trail byte.
INSTANTIATE_TEST_SUITE_P(
    Bytes, CodecInvalid,
    ::testing::Values(
        InvalidCase{"gbk_truncated_lead", "ab\xCA", "ab\xEF\xBF\xBD", true},
        InvalidCase{"gbk_bad_byte", "a\xFF" "b", "a\xEF\xBF\xBD" "b", true},
        InvalidCase{"gbk_euro_after_bad", "\xFF\x80", "\xEF\xBF\xBD€", true},
        InvalidCase{"gbk_bad_then_good", "\xFF\xCA\xB1", "\xEF\xBF\xBD时", true},
        InvalidCase{"utf8_lone_continuation", "a\x80" "b", "a\x84\x31\xA4\x37" "b", false},
        InvalidCase{"utf8_truncated", "时\xE9\x97", "\xCA\xB1\x84\x31\xA4\x37\x84\x31\xA4\x37", false}),
    [](const auto& info) { return std::string(info.param.label); });

struct Utf8Case {
    const char* label;
    std::string bytes;
    bool valid;
};

std::ostream& operator<<(std::ostream& os, const Utf8Case& c)
{
    return os << c.label;
}

class Utf8Validity : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, Decides)
{
    EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid);
}

// Validity is strict: overlong forms, encoded surrogates, values above U+10FFFF and truncated
// sequences are rejected, while a literal U+FFFD is accepted.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8Validity,
    ::testing::Values(Utf8Case{"ascii", "abc", true}, Utf8Case{"chinese", "时间", true},
                      Utf8Case{"real_replacement_char", "\xEF\xBF\xBD", true},
                      Utf8Case{"four_byte", "\xF0\x9F\x98\x80", true},
                      Utf8Case{"gbk_bytes", "\xCA\xB1\xBC\xE4", false},
                      Utf8Case{"overlong", "\xC0\x80", false},
                      Utf8Case{"surrogate", "\xED\xB0\x80", false},
                      Utf8Case{"beyond_unicode", "\xF4\x90\x80\x80", false},
                      Utf8Case{"truncated", "\xE6\x97", false}),
    [](const auto& info) { return std::string(info.param.label); });

// UTF-16LE as Windows writes it (no byte-order mark here).
struct WideCase {
    const char* label;
    std::string utf8;
    // Raw little-endian bytes, two per unit.
    std::string utf16;
};

std::ostream& operator<<(std::ostream& os, const WideCase& c)
{
    return os << c.label;
}

class Utf16RoundTrip : public ::testing::TestWithParam<WideCase> {};

TEST_P(Utf16RoundTrip, BothWays)
{
    EXPECT_EQ(Utf8ToUtf16Le(GetParam().utf8), GetParam().utf16);
    EXPECT_EQ(Utf16LeToUtf8(GetParam().utf16), GetParam().utf8);
}

// Cases whose UTF-16 bytes contain zeros use std::string(pointer, length), because a plain literal
// would end at the first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16RoundTrip,
    ::testing::Values(WideCase{"empty", "", ""},
                      WideCase{"ascii", "k=v\r\n", std::string("k\0=\0v\0\r\0\n\0", 10)},
                      WideCase{"chinese", "时间", "\xF6\x65\xF4\x95"},
                      WideCase{"two_byte", "é", std::string("\xE9\0", 2)},
                      WideCase{"surrogate_pair", "\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)}),
    [](const auto& info) { return std::string(info.param.label); });

// What cannot be converted becomes U+FFFD, one per broken unit or byte; a
// UTF-16 text ends at its first zero character or its last whole unit.
struct BrokenWideCase {
    const char* label;
    std::string input;
    std::string expected;
    bool fromUtf16;
};

std::ostream& operator<<(std::ostream& os, const BrokenWideCase& c)
{
    return os << c.label;
}

class Utf16Broken : public ::testing::TestWithParam<BrokenWideCase> {};

TEST_P(Utf16Broken, Replaced)
{
    const BrokenWideCase& c = GetParam();
    EXPECT_EQ(c.fromUtf16 ? Utf16LeToUtf8(c.input) : Utf8ToUtf16Le(c.input), c.expected);
}

// odd_last_byte holds one whole unit plus a stray byte, and the stray byte is dropped. In
// high_then_zero, the lone high surrogate becomes U+FFFD and the zero unit then ends the text, so
// b is lost. In utf8_surrogate, each of the three bytes becomes its own replacement unit.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16Broken,
    ::testing::Values(
        BrokenWideCase{"lone_high", std::string("\x3D\xD8" "a\0", 4), "\xEF\xBF\xBD" "a", true},
        BrokenWideCase{"lone_low", std::string("\x00\xDE" "a\0", 4), "\xEF\xBF\xBD" "a", true},
        BrokenWideCase{"high_at_end", "\x3D\xD8", "\xEF\xBF\xBD", true},
        BrokenWideCase{"odd_last_byte", std::string("a\0b", 3), "a", true},
        BrokenWideCase{"ends_at_zero", std::string("a\0\0\0b\0", 6), "a", true},
        BrokenWideCase{"high_then_zero", std::string("\x3D\xD8\0\0b\0", 6), "\xEF\xBF\xBD", true},
        BrokenWideCase{"utf8_bad_byte", "a\xFF", std::string("a\0\xFD\xFF", 4), false},
        BrokenWideCase{"utf8_surrogate", "\xED\xA0\x80", "\xFD\xFF\xFD\xFF\xFD\xFF", false}),
    [](const auto& info) { return std::string(info.param.label); });

// One encoder for every code point the program writes as UTF-8.
struct EncodeCase {
    const char* label;
    char32_t c;
    std::string utf8;
};

std::ostream& operator<<(std::ostream& os, const EncodeCase& c)
{
    return os << c.label;
}

class Utf8Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Utf8Encode, MatchesTheDecoder)
{
    // Starting from a non-empty string shows that AppendUtf8 appends rather than overwrites.
    std::string out = "x";
    AppendUtf8(out, GetParam().c);
    EXPECT_EQ(out, "x" + GetParam().utf8);
    char32_t back = 0;
    // DecodeUtf8 returns how many bytes it consumed and writes the code point through its last
    // argument.
    EXPECT_EQ(DecodeUtf8(GetParam().utf8, 0, back), GetParam().utf8.size());
    // For the two non-characters, the expected utf8 is the encoding of U+FFFD, so decoding gives
    // 0xFFFD instead of the input value.
    EXPECT_EQ(back, GetParam().c == 0xD800 || GetParam().c > 0x10FFFF ? 0xFFFD : GetParam().c);
}

// The cases sit on each boundary where the UTF-8 length changes (0x7F/0x80, 0x7FF/0x800,
// 0xFFFF/0x10000) and at the top value 0x10FFFF.
INSTANTIATE_TEST_SUITE_P(
    CodePoints, Utf8Encode,
    ::testing::Values(EncodeCase{"ascii_top", 0x7F, "\x7F"}, EncodeCase{"two_low", 0x80, "\xC2\x80"},
                      EncodeCase{"two_high", 0x7FF, "\xDF\xBF"},
                      EncodeCase{"three_low", 0x800, "\xE0\xA0\x80"},
                      EncodeCase{"three_high", 0xFFFF, "\xEF\xBF\xBF"},
                      EncodeCase{"four_low", 0x10000, "\xF0\x90\x80\x80"},
                      EncodeCase{"four_high", 0x10FFFF, "\xF4\x8F\xBF\xBF"},
                      // Not characters: written as U+FFFD.
                      EncodeCase{"surrogate", 0xD800, "\xEF\xBF\xBD"},
                      EncodeCase{"beyond", 0x110000, "\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vornix
