/*
 * Formats and reads doubles with charconv, whose output does not depend on the C locale, and turns
 * doubles into clamped integers or rounded values. ReadNumber copies out only the decimal
 * characters it accepts, so from_chars never sees hex, inf or nan. It then reproduces strtod's
 * result on overflow and underflow itself.
 */
#include "tasks/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vornix {

// to_chars and from_chars keep the C conventions whatever the C library's
// locale (QCoreApplication sets it from the environment, and "%g" would then
// write a decimal comma).
std::string NumberText(double value)
{
    char buf[40];
    // General format with 13 significant digits drops trailing zeros: 0.1 + 0.2 writes "0.3". If
    // the conversion fails, the text is empty.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 13);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::int64_t TruncateToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // These are 2^63 and its negative. The top bound compares with >= because INT64_MAX has no
    // exact double, and casting 2^63 would be undefined.
    constexpr double lo = -9223372036854775808.0;
    constexpr double hi = 9223372036854775808.0;
    if (value <= lo)
        return std::numeric_limits<std::int64_t>::min();
    if (value >= hi)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

std::int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    // 2147483647 is exact as a double, so both limits can be tested directly before the cast.
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

double ReadNumber(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    // Only the decimal characters are copied: hex, inf and nan are no numbers here.
    std::string digits;
    std::size_t i = pos;
    // Blanks have already been skipped. A sign is kept only directly before the digits, so "- 5"
    // reads as 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        digits += text[i++];
    bool any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        digits += text[i++];
        any = true;
    }
    if (i < text.size() && text[i] == '.') {
        digits += text[i++];
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            digits += text[i++];
            any = true;
        }
    }
    // A lone sign or point, such as "+" or "-.", has no digit and reads 0.
    if (!any)
        return 0.0;
    // An exponent is kept only when it has digits, so "5e" and "5e+" read as 5.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::string exponent = "e";
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent += text[j++];
        bool expDigits = false;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            exponent += text[j++];
            expDigits = true;
        }
        if (expDigits)
            digits += exponent;
    }
    const char* first = digits.data();
    const char* last = first + digits.size();
    // from_chars accepts no leading plus, so both signs are stepped over and the minus is applied
    // at the end; "-0" gives negative zero.
    const bool negative = *first == '-';
    if (*first == '+' || negative)
        ++first;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // As strtod: too large is infinite, too small is zero.
        const auto e = digits.find_first_of("eE");
        // digits[e + 1] always exists because the exponent was appended only with a digit. For
        // example, 1e-400 becomes 0 and 1e400 becomes infinity.
        const bool tiny = e != std::string::npos && digits[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

double RoundHalfAway(double value, int decimals)
{
    // 1.25 with 1 decimal scales to 12.5, rounds away from zero to 13 and gives 1.3; -1.25 gives
    // -1.3. An overflowing scale returns the value unchanged.
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    if (!std::isfinite(scaled))
        return value;
    return std::round(scaled) / scale;
}

}  // namespace vornix
