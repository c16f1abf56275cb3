#pragma once
// Reading a schedule text typed outside the editor (command line, import
// file): only the forms the program itself writes are accepted, with clocks
// and numbers in range, so what is stored parses back to the kind intended.
#include <cstdint>
#include <string>
#include <string_view>

namespace vornix {

struct ScheduleReading {
    bool ok = false;
    bool fixedPoint = false;  // the record's 类型 for this text
    std::string text;         // the text as the program writes it
    std::string error;        // !ok: one line saying what is wrong
};

// "每天 08:30:00", "仅一次 8:30", "星期一三五 08:30:00 周限一三", "2027年1月5日 09:00:00",
// "系统计时 01:30:00", "倒计时 5400 (1.5 时)" or "倒计时 5400". Clocks may leave out
// leading zeros and the seconds; the stored text has them.
ScheduleReading ReadScheduleText(std::string_view text);

// What --time takes: the texts above, and a date and time as ISO 8601
// writes them ("2027-01-05 10:00:00", "2027-01-05T10:00"), stored as the
// program's date form. A date alone is refused: the time is not guessed.
ScheduleReading ReadTimeOption(std::string_view text);

// "08:30" or "8:30:15": hours 0-23, minutes and seconds 0-59.
bool ReadClockText(std::string_view text, int& hour, int& minute, int& second);

// A length for --in: one or more of <number><unit>, unit s, m, h, d or w
// (a bare number counts seconds), for example "90m", "1h30m", "1.5h".
// Fails for anything else, and for a total outside 0..2147483647 seconds.
bool ReadDurationText(std::string_view text, std::int32_t& seconds, std::string& error);

}  // namespace vornix
