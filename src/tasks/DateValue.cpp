/*
 * Converts between calendar date-times and a day count from 1899-12-30, with the time of day as a
 * fraction, and reads and writes two text forms. For negative values the fraction still counts
 * forward from that day's midnight but carries the minus sign: 1899-12-29 06:00 is -1.25.
 * LocalTimeOf clamps and rounds to whole seconds, and DatePartOf, DateText and the weekday build
 * on it.
 */
#include "tasks/DateValue.h"

#include <cmath>
#include <cstdint>

namespace vornix {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, so a leap day falls at its end.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kEpochOffset = -25569;

// The month must be in 1 to 12, since it indexes the table.
int DaysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

bool ValidDate(int y, int m, int d)
{
    return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

bool ValidTime(int h, int mi, int s)
{
    return h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 59;
}

// Reads an unsigned decimal number at pos; false when there is none.
bool ReadNumber(std::string_view text, std::size_t& pos, int& out)
{
    std::size_t start = pos;
    long value = 0;
    // At most six digits are read, so the value fits an int; a seventh digit stays in the text and
    // fails the next check, as in "1234567年".
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 6) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == start)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, std::string_view word)
{
    if (text.substr(pos, word.size()) != word)
        return false;
    pos += word.size();
    return true;
}

}  // namespace

double ClampDateValue(double value)
{
    // The range is one of days: the first day's times lie below kMinDateValue
    // (their fraction counts forward from its midnight), the last day's above
    // kMaxDateValue.
    if (std::isnan(value))
        return kMinDateValue;
    // Values within one day below the minimum are kept, because they are times on the first day.
    if (value <= kMinDateValue - 1.0)
        return kMinDateValue;
    if (value >= kMaxDateValue + 1.0)
        return kMaxDateValue;
    return value;
}

double DateValueOf(int year, int month, int day, int hour, int minute, int second)
{
    const auto days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                                        static_cast<unsigned>(day)) - kEpochOffset);
    const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // A negative day count subtracts the fraction, keeping the time running forward from midnight:
    // day -1 at 06:00 is -1.25.
    return days < 0 ? days - fraction : days + fraction;
}

double DateValueOf(const LocalTime& t)
{
    return DateValueOf(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

LocalTime LocalTimeOf(double value)
{
    value = ClampDateValue(value);
    auto days = static_cast<std::int64_t>(std::trunc(value));
    // trunc moves toward zero, and the absolute value gives the time of day for negative values
    // too.
    double fraction = std::fabs(value - static_cast<double>(days));
    auto seconds = static_cast<std::int64_t>(std::llround(fraction * 86400.0));
    // Rounding can reach a full day: 0.999999 × 86400 rounds to 86400, which becomes 00:00:00 of
    // the next day, or 23:59:59 on the last one.
    if (seconds >= 86400) {
        if (days == static_cast<std::int64_t>(kMaxDateValue)) {
            // No day follows the last one.
            seconds = 86399;
        } else {
            // The time of day runs forward from midnight for negative values too,
            // so rounding up always reaches the next calendar day.
            seconds -= 86400;
            days += 1;
        }
    }
    LocalTime t;
    CivilFromDays(days + kEpochOffset, t.year, t.month, t.day);
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    // 30 December 1899 was a Saturday.
    const std::int64_t wd = ((days % 7) + 7 + 5) % 7;  // 0 = Monday
    t.weekday = static_cast<int>(wd) + 1;
    return t;
}

double DatePartOf(double value)
{
    // Midnight of the value's day, taken after clamping and rounding.
    const LocalTime t = LocalTimeOf(value);
    return DateValueOf(t.year, t.month, t.day);
}

std::string DateText(const LocalTime& t)
{
    std::string s = std::to_string(t.year) + "年" + std::to_string(t.month) + "月" +
                    std::to_string(t.day) + "日";
    if (t.hour == 0 && t.minute == 0 && t.second == 0)
        return s;
    s += std::to_string(t.hour) + "时";
    // Zero minutes are still written when seconds follow: 14:00:05 gives "14时0分5秒".
    if (t.second != 0)
        s += std::to_string(t.minute) + "分" + std::to_string(t.second) + "秒";
    else if (t.minute != 0)
        s += std::to_string(t.minute) + "分";
    return s;
}

std::string DateText(double value)
{
    return DateText(LocalTimeOf(value));
}

// Accepts Y年M月D日 with optional 时, 分 and 秒 parts, or Y-M-D or Y/M/D, optionally followed by a space
// or T and H:M[:S]. Only spaces are trimmed, and any other form, leftover text or invalid value
// gives kNoDateValue.
double ReadDateText(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);

    std::size_t pos = 0;
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!ReadNumber(text, pos, y))
        return kNoDateValue;

    if (Expect(text, pos, "年")) {
        if (!ReadNumber(text, pos, m) || !Expect(text, pos, "月") || !ReadNumber(text, pos, d) ||
            !Expect(text, pos, "日"))
            return kNoDateValue;
        if (pos < text.size()) {
            // 14时 / 14时3分 / 14时3分5秒
            if (!ReadNumber(text, pos, h) || !Expect(text, pos, "时"))
                return kNoDateValue;
            if (pos < text.size()) {
                if (!ReadNumber(text, pos, mi) || !Expect(text, pos, "分"))
                    return kNoDateValue;
                if (pos < text.size() &&
                    (!ReadNumber(text, pos, s) || !Expect(text, pos, "秒")))
                    return kNoDateValue;
            }
        }
    } else if (pos < text.size() && (text[pos] == '-' || text[pos] == '/')) {
        // Both separators must match, so "2024-5/6" is refused.
        const char sep = text[pos++];
        if (!ReadNumber(text, pos, m) || pos >= text.size() || text[pos++] != sep ||
            !ReadNumber(text, pos, d))
            return kNoDateValue;
        if (pos < text.size()) {
            if (text[pos] != ' ' && text[pos] != 'T')
                return kNoDateValue;
            ++pos;
            if (!ReadNumber(text, pos, h) || !Expect(text, pos, ":") ||
                !ReadNumber(text, pos, mi))
                return kNoDateValue;
            if (pos < text.size() && (!Expect(text, pos, ":") || !ReadNumber(text, pos, s)))
                return kNoDateValue;
        }
    } else {
        return kNoDateValue;
    }
    // The time parts default to 0, so a date alone is midnight.
    if (pos != text.size() || !ValidDate(y, m, d) || !ValidTime(h, mi, s))
        return kNoDateValue;
    return DateValueOf(y, m, d, h, mi, s);
}

}  // namespace vornix
