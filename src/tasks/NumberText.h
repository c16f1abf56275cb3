#pragma once
// Numbers as the program writes and reads them.
#include <cstdint>
#include <string>
#include <string_view>

namespace vornix {

// At most 13 significant digits, no trailing zeros, no point for whole numbers ("%.13g").
std::string NumberText(double value);

// Truncation toward zero; NaN gives 0 and values beyond the range the nearer bound.
std::int64_t TruncateToInt64(double value);
std::int32_t TruncateToInt32(double value);

// Reads the leading decimal number of a text (blanks before it allowed, a sign,
// digits, a fraction, an exponent). A text without one reads as 0.
double ReadNumber(std::string_view text);

// Rounds to the given number of decimal places, halves away from zero.
double RoundHalfAway(double value, int decimals);

}  // namespace vornix
