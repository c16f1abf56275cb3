#include <gtest/gtest.h>

#include <string>

#include "platform/TextCodec.h"

namespace vornix {
namespace {

struct LengthCase {
    const char* label;
    std::string utf8;
    std::size_t gbkBytes;
};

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
    const std::string_view cut = GbkCut(c.utf8, c.maxBytes);
    EXPECT_EQ(cut, c.expected);
    EXPECT_LE(GbkLength(cut), c.maxBytes);
}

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
                      RoundTripCase{"ascii_trail", "丄乤", "\x81\x41\x81\x61"}),
    [](const auto& info) { return std::string(info.param.label); });

struct InvalidCase {
    const char* label;
    std::string input;
    std::string expected;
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

INSTANTIATE_TEST_SUITE_P(
    Bytes, CodecInvalid,
    ::testing::Values(
        InvalidCase{"gbk_truncated_lead", "ab\xCA", "ab\xEF\xBF\xBD", true},
        InvalidCase{"gbk_bad_byte", "a\xFF" "b", "a\xEF\xBF\xBD" "b", true},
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

}  // namespace
}  // namespace vornix
