// The date text reader: whatever it reads lies in the date range, and what
// it reads is written and read back to the same second.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "tasks/DateValue.h"

using namespace vornix;

namespace {

bool ValidLocalTime(const LocalTime& t)
{
    return t.year >= 100 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= 31 && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
           t.second >= 0 && t.second <= 59 && t.weekday >= 1 && t.weekday <= 7;
}

bool SameTime(const LocalTime& a, const LocalTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.weekday == b.weekday;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const double value = ReadDateText(fuzz::AsText(data, size));
    FUZZ_CHECK(!std::isnan(value));
    FUZZ_CHECK(ClampDateValue(value) == value);
    const LocalTime t = LocalTimeOf(value);
    FUZZ_CHECK(ValidLocalTime(t));
    const std::string text = DateText(value);
    FUZZ_CHECK(std::fabs(ReadDateText(text) - value) < 0.5 / 86400);
    FUZZ_CHECK(DateText(t) == text);

    // Any eight bytes as a value: clamped, broken down and written without a fault.
    if (size >= sizeof(double)) {
        double raw;
        std::memcpy(&raw, data, sizeof raw);
        const double clamped = ClampDateValue(raw);
        FUZZ_CHECK(ClampDateValue(clamped) == clamped);
        const LocalTime rt = LocalTimeOf(raw);
        FUZZ_CHECK(ValidLocalTime(rt));
        const double back = ReadDateText(DateText(raw));
        FUZZ_CHECK(SameTime(LocalTimeOf(back), rt));
        FUZZ_CHECK(DatePartOf(raw) == DateValueOf(rt.year, rt.month, rt.day));
    }
    return 0;
}
