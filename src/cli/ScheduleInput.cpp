/*
 * Turns a schedule text typed outside the editor into the exact text the program stores, or into a
 * one-line error. ReadScheduleText splits the text at single spaces and picks a reader by the
 * first piece. Timer words go to ReadTimer, the system-timing word takes one clock, and the
 * fixed-point forms (every day, once, weekdays with an optional week limit, a 年月日 date) fill a
 * FixedPointSchedule that ComposeFixedPointTime writes back. ReadTimeOption puts an ISO date check
 * in front of that path. ReadDurationText is separate and sums number-unit pairs into seconds.
 * Every piece of user text in an error passes through ShownInput.
 */
#include "cli/ScheduleInput.h"

#include <cmath>
#include <limits>
#include <vector>

#include "cli/ShownInput.h"
#include "tasks/DateValue.h"
#include "tasks/NumberText.h"
#include "tasks/TaskRecord.h"

namespace vornix {

namespace {

// 2147483647 seconds: timer lengths and durations are both capped here so they fit the int32 that
// ComposeTimerTime and ReadDurationText hand on.
constexpr std::int64_t kMaxTimerSeconds = std::numeric_limits<std::int32_t>::max();

// Splits at every single space with no trimming: "a  b" gives three pieces with an empty middle
// one, and an empty text gives one empty piece, so piece[0] always exists for the callers.
std::vector<std::string_view> SplitSpaces(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(' ', start);
        // When no space is left, end is npos and substr(start, npos) takes the rest of the text.
        pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

// ASCII digits only; an empty text is refused so callers need no separate length check.
bool AllDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A small decimal without sign; at most 9 digits so it cannot overflow.
bool ReadSmall(std::string_view s, int& out)
{
    // Leading zeros pass: "007" reads as 7.
    if (!AllDigits(s) || s.size() > 9)
        return false;
    out = 0;
    for (char c : s)
        out = out * 10 + (c - '0');
    return true;
}

// Reads the characters of `set` (each at most once) that make up `text`.
bool ReadFlags(std::string_view text, const auto& set, bool* flags)
{
    while (!text.empty()) {
        bool found = false;
        for (std::size_t i = 0; i < set.size(); ++i) {
            if (text.starts_with(set[i])) {
                if (flags[i])
                    return false;
                flags[i] = true;
                text.remove_prefix(set[i].size());
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// Gregorian leap rule, years 100 to 9999 only: 2024-02-29 passes, 1900-02-29 fails because 1900 is
// divisible by 100 but not by 400.
bool DaysInMonthOk(int y, int m, int d)
{
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// "2027年1月5日" (leading zeros allowed).
bool ReadDatePart(std::string_view text, double& date)
{
    // Reads the digits before the first `word` and drops everything through it. For "2027年1月5日"
    // this gives y = 2027 with "1月5日" left, then m = 1 with "5日" left, then d = 5 with nothing
    // left.
    auto take = [&text](std::string_view word, int& value) {
        const std::size_t at = text.find(word);
        if (at == std::string_view::npos || !ReadSmall(text.substr(0, at), value))
            return false;
        text.remove_prefix(at + word.size());
        return true;
    };
    int y = 0, m = 0, d = 0;
    // The three words must come in this order with nothing after 日, and the date must exist in the
    // calendar.
    if (!take("年", y) || !take("月", m) || !take("日", d) || !text.empty() || !DaysInMonthOk(y, m, d))
        return false;
    date = DateValueOf(y, m, d);
    return true;
}

// The reading keeps its default ok = false, so callers only need to check ok.
ScheduleReading Fail(std::string error)
{
    ScheduleReading r;
    r.error = std::move(error);
    return r;
}

std::string Quoted(std::string_view text)
{
    // ShownInput comes before the quotes are added, so a control character or an overlong argument
    // cannot break the one-line message.
    return "“" + ShownInput(text) + "”";
}

// Appended to each "not the program's format" error so the user sees every accepted form.
const char kFormsHint[] =
    "（可用的格式：每天 08:30:00、仅一次 08:30:00、星期一三五 08:30:00 [周限一三]、"
    "2027年1月5日 09:00:00、系统计时 01:30:00、倒计时 5400、正计时 5400；--time 还可写 2027-01-05 09:00:00）";

// The caller has already matched piece[0] to one of the two timer words; any word other than the
// count-up word counts down.
ScheduleReading ReadTimer(const std::vector<std::string_view>& piece, std::string_view text)
{
    const bool countUp = piece[0] == kCountUpWord;
    if (piece.size() < 2)
        return Fail("计时缺少秒数：" + Quoted(text));
    std::string_view number = piece[1];
    // One leading minus is allowed; the digits after it are checked on their own.
    const bool negative = number.starts_with('-');
    if (negative)
        number.remove_prefix(1);
    if (!AllDigits(number))
        return Fail("计时长度" + Quoted(piece[1]) + "不是整数秒数");
    // Count without overflow: anything past the limit is refused anyway.
    std::int64_t n = 0;
    for (char c : number) {
        n = n * 10 + (c - '0');
        // n never grows past about ten times the limit, so int64 cannot overflow. For example,
        // with "99999999999" the loop stops after ten digits.
        if (n > kMaxTimerSeconds + 1)
            break;
    }
    if (negative)
        n = -n;
    // The accepted range is exactly int32: -2147483648 passes, because 2147483648 does not trigger
    // the break and its negation equals the lower bound.
    if (n > kMaxTimerSeconds || n < -kMaxTimerSeconds - 1)
        return Fail("计时长度 " + ShownInput(piece[1]) + " 秒超出范围（最多 2147483647 秒）");
    ScheduleReading r;
    r.ok = true;
    r.fixedPoint = false;
    r.text = ComposeTimerTime(countUp, static_cast<std::int32_t>(n));
    // The length in brackets is only for reading; if given it must agree.
    const std::string bare = std::string(piece[0]) + ' ' + std::string(piece[1]);
    if (text != bare && text != r.text)
        return Fail("计时文本" + Quoted(text) + "应写作" + Quoted(r.text));
    return r;
}

// "2027-01-05": four digits for the year, two each for month and day.
bool LooksLikeIsoDate(std::string_view text)
{
    return text.size() >= 5 && AllDigits(text.substr(0, 4)) && text[4] == '-';
}

bool ReadIsoDate(std::string_view text, double& date)
{
    int y = 0, m = 0, d = 0;
    // Exactly ten characters with '-' at indexes 4 and 7. ReadSmall refuses signs and blanks in
    // each part, and the day must exist: "2027-02-30" fails.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !ReadSmall(text.substr(0, 4), y) ||
        !ReadSmall(text.substr(5, 2), m) || !ReadSmall(text.substr(8, 2), d) || !DaysInMonthOk(y, m, d))
        return false;
    date = DateValueOf(y, m, d);
    return true;
}

}  // namespace

// A text whose first piece is not ISO-like is handed unchanged to ReadScheduleText, so --time
// accepts everything that reader does.
ScheduleReading ReadTimeOption(std::string_view text)
{
    const auto piece = SplitSpaces(text);
    if (!LooksLikeIsoDate(piece[0]))
        return ReadScheduleText(text);
    std::string_view date = piece[0];
    std::string_view clock;
    // "2027-01-05T10:00" must be a single piece. With a space, the form must be exactly two
    // pieces, date and clock.
    if (const std::size_t t = date.find('T'); t != std::string_view::npos) {
        clock = date.substr(t + 1);
        date = date.substr(0, t);
        if (piece.size() != 1)
            return Fail("时间文本" + Quoted(text) + "不是程序的格式" + kFormsHint);
    } else if (piece.size() == 2) {
        clock = piece[1];
    } else if (piece.size() == 1) {
        return Fail("日期" + Quoted(text) + "后请加上时刻，例如 " + ShownInput(text) + " 09:00");
    } else {
        return Fail("时间文本" + Quoted(text) + "不是程序的格式" + kFormsHint);
    }
    // Only the day, the date and the clock are set; the other schedule fields keep their defaults.
    // The date is checked before the clock, so a text with both wrong names the date.
    FixedPointSchedule s;
    s.day = FixedDay::GivenDate;
    if (!ReadIsoDate(date, s.date))
        return Fail("日期" + Quoted(date) + "不是有效的日期（年-月-日，100年至9999年）");
    if (!ReadClockText(clock, s.hour, s.minute, s.second))
        return Fail("时刻" + Quoted(clock) + "无效（时:分[:秒]，时 0-23，分、秒 0-59）");
    ScheduleReading r;
    r.ok = true;
    r.fixedPoint = true;
    r.text = ComposeFixedPointTime(s);
    return r;
}

// Hours take one or two digits, minutes exactly two, and seconds are optional but exactly two when
// present. A missing second reads as "0": "8:30" gives 8, 30, 0. "08:5" and "8:30:15:00" fail, and
// so does ":30", because ReadSmall refuses an empty hour.
bool ReadClockText(std::string_view text, int& hour, int& minute, int& second)
{
    const std::size_t c1 = text.find(':');
    if (c1 == std::string_view::npos)
        return false;
    const std::size_t c2 = text.find(':', c1 + 1);
    const std::string_view h = text.substr(0, c1);
    const std::string_view m =
        text.substr(c1 + 1, c2 == std::string_view::npos ? std::string_view::npos : c2 - c1 - 1);
    const std::string_view s = c2 == std::string_view::npos ? std::string_view("0") : text.substr(c2 + 1);
    if (h.size() > 2 || m.size() != 2 || (c2 != std::string_view::npos && s.size() != 2))
        return false;
    return ReadSmall(h, hour) && ReadSmall(m, minute) && ReadSmall(s, second) && hour <= 23 &&
           minute <= 59 && second <= 59;
}

ScheduleReading ReadScheduleText(std::string_view text)
{
    // Checked before splitting, since SplitSpaces would turn an empty text into one empty piece
    // and give a less useful message.
    if (text.empty())
        return Fail(std::string("时间文本是空的") + kFormsHint);
    const auto piece = SplitSpaces(text);
    if (piece[0] == kCountUpWord || piece[0] == kCountDownWord)
        return ReadTimer(piece, text);

    int hour = 0, minute = 0, second = 0;
    auto clock = [&](std::string_view c) { return ReadClockText(c, hour, minute, second); };
    if (piece[0] == kSystemTimingWord) {
        // Exactly two pieces, the word and a clock. fixedPoint stays false for this kind.
        if (piece.size() != 2 || !clock(piece[1]))
            return Fail("系统计时" + Quoted(text) + "应为“系统计时 时:分:秒”，时 0-23，分、秒 0-59");
        ScheduleReading r;
        r.ok = true;
        r.text = ComposeSystemTimingTime(hour, minute, second);
        return r;
    }

    FixedPointSchedule s;
    // The number of pieces the form must have: word and clock, or three when a weekday form also
    // has a week limit.
    std::size_t wanted = 2;
    if (piece[0] == kEveryDayWord) {
        s.day = FixedDay::EveryDay;
    } else if (piece[0] == kOnceWord) {
        s.day = FixedDay::Once;
    } else if (piece[0].starts_with(kWeekdayWord)) {
        s.day = FixedDay::Weekdays;
        if (!ReadFlags(piece[0].substr(kWeekdayWord.size()), kWeekdayChars, s.weekdays))
            return Fail("星期" + Quoted(piece[0]) + "只能由“星期”和一二三四五六日组成，每个字最多一次");
        // A third piece is read only for weekdays. For any other kind, three pieces fail the count
        // check below.
        if (piece.size() == 3) {
            if (!piece[2].starts_with(kWeekLimitWord) ||
                !ReadFlags(piece[2].substr(kWeekLimitWord.size()), kWeekChars, s.weeks))
                return Fail("周限" + Quoted(piece[2]) + "只能由“周限”和一二三四五组成，每个字最多一次");
            s.weekLimit = true;
            wanted = 3;
        }
    } else if (ReadDatePart(piece[0], s.date)) {
        s.day = FixedDay::GivenDate;
    } else if (piece[0].find("年") != std::string_view::npos) {
        return Fail("日期" + Quoted(piece[0]) + "不是有效的日期（100年至9999年）");
    } else {
        return Fail("时间文本" + Quoted(text) + "不是程序的格式" + kFormsHint);
    }
    // The count is checked before the clock, so extra pieces are reported as a format error.
    if (piece.size() != wanted)
        return Fail("时间文本" + Quoted(text) + "不是程序的格式" + kFormsHint);
    if (!clock(piece[1]))
        return Fail("时刻" + Quoted(piece[1]) + "无效（时:分[:秒]，时 0-23，分、秒 0-59）");
    // A non-null result is a message fragment, spliced in as the reason the weekday rules are
    // refused.
    if (s.day == FixedDay::Weekdays)
        if (const char* problem = WeekdayRulesProblem(s.weekdays, s.weekLimit, s.weeks))
            return Fail("时间文本" + Quoted(text) + problem + "，永远不会提醒");
    // The clock is stored only after every check has passed.
    s.hour = hour;
    s.minute = minute;
    s.second = second;
    ScheduleReading r;
    r.ok = true;
    r.fixedPoint = true;
    r.text = ComposeFixedPointTime(s);
    return r;
}

bool ReadDurationText(std::string_view text, std::int32_t& seconds, std::string& error)
{
    // Set before any parsing so every early false return carries this message; it is cleared on
    // success.
    error = "时长" + Quoted(text) + "应为数字加单位 s、m、h、d 或 w，例如 90m、1h30m、1.5h";
    if (text.empty())
        return false;
    double total = 0;
    bool first = true;
    while (!text.empty()) {
        std::size_t n = 0;
        bool point = false;
        // Each round reads a run of digits holding at most one '.' and then one unit letter.
        // "1h30m" gives 1 × 3600 + 30 × 60 = 5400, and "1.5h" also gives 5400. Units may repeat:
        // "1m1m" is 120.
        while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || (text[n] == '.' && !point))) {
            point = point || text[n] == '.';
            ++n;
        }
        // Refuses an empty number, a lone "." and runs longer than 15 characters. No sign is ever
        // read, so the total cannot be negative.
        if (n == 0 || n > 15 || (n == 1 && text[0] == '.'))
            return false;
        const double amount = ReadNumber(text.substr(0, n));
        text.remove_prefix(n);
        double factor = 1;
        // A number with no unit is accepted only as the whole text: "90" is 90 seconds.
        if (text.empty()) {
            if (!first)
                return false;  // "1h30": a bare number only on its own
        } else {
            switch (text.front()) {
            case 's': factor = 1; break;
            case 'm': factor = 60; break;
            case 'h': factor = 3600; break;
            case 'd': factor = 86400; break;
            case 'w': factor = 604800; break;
            default: return false;
            }
            text.remove_prefix(1);
        }
        total += amount * factor;
        first = false;
    }
    // Fractions of a second are dropped: "1.5s" gives 1.
    const double whole = std::trunc(total);
    // Written as a negated comparison so that a NaN total also fails.
    if (!(whole <= static_cast<double>(kMaxTimerSeconds))) {
        error = "计时长度 " + NumberText(whole) + " 秒超出范围（最多 2147483647 秒）";
        return false;
    }
    seconds = static_cast<std::int32_t>(whole);
    error.clear();
    return true;
}

}  // namespace vornix
