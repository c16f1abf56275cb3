/*
 * Table-driven tests for the number helpers: NumberText writes up to 13 significant digits, the
 * truncations go toward zero and clamp to the integer range, ReadNumber reads only a leading
 * decimal number, and RoundHalfAway rounds halves away from zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tasks/NumberText.h"

namespace vornix {
namespace {

struct TextCase {
    double value;
    const char* text;
};

class NumberTextTable : public ::testing::TestWithParam<TextCase> {};

// Thirteen significant digits: 1.0/3 gives thirteen threes, and 0.1 + 0.2, stored as
// 0.30000000000000004, shows as 0.3. 1234567890123 has 13 digits and stays plain, while
// 12345678901234 has 14 and switches to exponent form.
TEST_P(NumberTextTable, ThirteenSignificantDigits)
{
    EXPECT_EQ(NumberText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, NumberTextTable,
    ::testing::Values(TextCase{0, "0"}, TextCase{100, "100"}, TextCase{1.5, "1.5"},
                      TextCase{-2.5, "-2.5"}, TextCase{1.0 / 3, "0.3333333333333"},
                      TextCase{0.1 + 0.2, "0.3"}, TextCase{2147483647, "2147483647"},
                      TextCase{1234567890123.0, "1234567890123"},
                      TextCase{12345678901234.0, "1.234567890123e+13"},
                      TextCase{1e-5, "1e-05"}, TextCase{1.66666667, "1.66666667"}));

struct TruncCase {
    double value;
    std::int64_t as64;
    std::int32_t as32;
};

class Truncation : public ::testing::TestWithParam<TruncCase> {};

// -2.9 gives -2 and -0.5 gives 0. 2147483648 fits int64 but clamps to the int32 maximum. 1e300 and
// infinity clamp to the int64 maximum, and NaN gives 0 for both widths.
TEST_P(Truncation, TowardZeroAndClamped)
{
    EXPECT_EQ(TruncateToInt64(GetParam().value), GetParam().as64);
    EXPECT_EQ(TruncateToInt32(GetParam().value), GetParam().as32);
}

constexpr auto kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr auto kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr auto kMax32 = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Values, Truncation,
    ::testing::Values(TruncCase{2.9, 2, 2}, TruncCase{-2.9, -2, -2}, TruncCase{-0.5, 0, 0},
                      TruncCase{std::nan(""), 0, 0},
                      TruncCase{2147483647.9, 2147483647, kMax32},
                      TruncCase{2147483648.0, 2147483648, kMax32},
                      TruncCase{-2147483649.0, -2147483649, kMin32},
                      TruncCase{1e300, kMax64, kMax32}, TruncCase{-1e300, kMin64, kMin32},
                      TruncCase{INFINITY, kMax64, kMax32}));

struct ReadCase {
    const char* text;
    double value;
};

class ReadNumberTable : public ::testing::TestWithParam<ReadCase> {};

// The read skips leading blanks, takes an optional sign, digits with an optional point, and an
// exponent only if digits follow it: "1e" and "1e+" read 1. It stops at the first other character,
// so "08:30:00" gives 8. A sign separated by a space, a lone point or sign, hex, inf, nan and
// full-width digits all give 0.
TEST_P(ReadNumberTable, LeadingDecimalNumber)
{
    EXPECT_DOUBLE_EQ(ReadNumber(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadNumberTable,
    ::testing::Values(ReadCase{"42", 42}, ReadCase{"  42abc", 42}, ReadCase{"\t-3.5", -3.5},
                      ReadCase{"+7", 7}, ReadCase{".5", 0.5}, ReadCase{"5.", 5},
                      ReadCase{"2.9", 2.9}, ReadCase{"1e3", 1000}, ReadCase{"1.5E-1x", 0.15},
                      ReadCase{"1e", 1}, ReadCase{"1e+", 1}, ReadCase{"08:30:00", 8},
                      ReadCase{"1,000", 1}, ReadCase{"", 0}, ReadCase{"abc", 0},
                      ReadCase{"- 5", 0}, ReadCase{".", 0}, ReadCase{"+", 0},
                      ReadCase{"0x1A", 0}, ReadCase{"inf", 0}, ReadCase{"nan", 0},
                      ReadCase{"１２", 0}, ReadCase{"真", 0}));

struct RoundCase {
    double value;
    int decimals;
    double expected;
};

class RoundHalfAwayTable : public ::testing::TestWithParam<RoundCase> {};

// 0.125 is exact in binary, so the half really is a half and goes to 0.13, and -0.125 goes to
// -0.13. 100/60 = 1.666666666... rounds at 8 places to 1.66666667. 1e300 comes back unchanged.
TEST_P(RoundHalfAwayTable, HalvesAwayFromZero)
{
    EXPECT_DOUBLE_EQ(RoundHalfAway(GetParam().value, GetParam().decimals), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RoundHalfAwayTable,
    ::testing::Values(RoundCase{2.5, 0, 3}, RoundCase{-2.5, 0, -3}, RoundCase{0.125, 2, 0.13},
                      RoundCase{-0.125, 2, -0.13}, RoundCase{100.0 / 60, 8, 1.66666667},
                      RoundCase{3630.0 / 3600, 8, 1.00833333}, RoundCase{1e300, 8, 1e300}));

}  // namespace
}  // namespace vornix
