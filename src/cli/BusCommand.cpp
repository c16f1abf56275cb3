/*
 * Turns D-Bus method arguments into the command lines the task command runner reads, and turns its
 * results back into bus replies. AddArguments checks each dictionary entry against the known text
 * and flag keys and writes one argument per entry, while RowArguments pairs a command word with
 * decimal row numbers. ReadListRows parses the tab-separated lines that --list prints, and
 * BusErrorOf maps a nonzero exit code to an error name. The Check functions refuse oversized input
 * before any argument text is built from it.
 */
#include "cli/BusCommand.h"

#include <charconv>
#include <string_view>

#include "cli/ShownInput.h"
#include "cli/TaskJson.h"

namespace vornix {

namespace {

// Keys are compared byte for byte and are case-sensitive; each of these becomes "--key=value".
constexpr const char* kTextKeys[] = {"time", "in", "every-day", "popup", "audio", "open", "visit", "close", "notes"};
// A flag that is true becomes a bare "--key"; a flag that is false adds nothing.
constexpr const char* kFlagKeys[] = {"forced", "loop", "stopped"};

// A plain linear scan, which is enough for lists of a few keys.
bool IsOneOf(const std::string& key, std::span<const char* const> keys)
{
    for (const char* k : keys)
        if (key == k)
            return true;
    return false;
}

std::string UnknownKey(const std::string& key)
{
    std::string known;
    // The message lists the text keys first and then the flags, in array order, joined by the
    // separator.
    for (const auto keys : {std::span<const char* const>(kTextKeys), std::span<const char* const>(kFlagKeys)})
        for (const char* k : keys)
            known += (known.empty() ? "" : "、") + std::string(k);
    return "未知的键“" + ShownInput(key) + "”（可用的键：" + known + "）";
}

// Each argument as a later start carries it: its length, then its bytes.
std::size_t ArgumentBytes(std::size_t size)
{
    // The 4 bytes are the length prefix, so "--remove" costs 4 + 8 = 12 bytes.
    return 4 + size;
}

}  // namespace

// The first bad entry refuses the whole call: arguments already pushed are dropped, and the result
// holds only the error.
BusArguments AddArguments(const std::vector<BusOption>& options)
{
    BusArguments r;
    r.arguments.push_back("--add");
    // Keys are the option names alone: one that could carry a value or a
    // second option of its own ("time=x", "in --loop") never reaches the parser.
    for (const BusOption& o : options) {
        const bool isFlag = IsOneOf(o.key, kFlagKeys);
        // A key that is neither a flag nor a text key is refused with the full list of usable
        // keys.
        if (!isFlag && !IsOneOf(o.key, kTextKeys))
            return {{}, UnknownKey(o.key)};
        if (isFlag) {
            // A flag key given a text instead of a boolean is refused rather than converted.
            if (!o.flag)
                return {{}, o.key + " 的值应为真假值"};
            if (*o.flag)
                r.arguments.push_back("--" + o.key);
        } else {
            // A text key given a boolean is refused.
            if (!o.text)
                return {{}, o.key + " 的值应为文字"};
            // Inline, so a value that looks like an option stays a value.
            r.arguments.push_back("--" + o.key + "=" + *o.text);
        }
    }
    return r;
}

std::vector<std::string> RowArguments(const std::string& command, const std::vector<std::uint32_t>& rows)
{
    // Rows are written as plain decimal without checks, e.g. ("--stop", {2, 10}) gives {"--stop",
    // "2", "10"}.
    std::vector<std::string> args{command};
    for (std::uint32_t row : rows)
        args.push_back(std::to_string(row));
    return args;
}

// A line without three tabs, or whose first field is not wholly a number, is skipped silently, so
// the result may hold fewer rows than there are lines.
std::vector<BusRow> ReadListRows(const std::string& out)
{
    std::vector<BusRow> rows;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        // A last line without a newline is still read; a trailing newline ends the loop, because
        // start then equals the size.
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        // row \t started \t time \t popup; the texts hold no tab or line break.
        const std::size_t a = line.find('\t');
        // npos carries through, so one missing tab makes c npos and the line is skipped.
        const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        const std::size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
        if (c == std::string::npos)
            continue;
        BusRow row;
        // The number must fill the whole first field: "3x" stops short of the tab, and an empty
        // field fails, so both lines are skipped.
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + a, row.row);
        if (ec != std::errc() || ptr != line.data() + a)
            continue;
        // Only exactly "1" counts as started; any other text reads as stopped.
        row.started = line.substr(a + 1, b - a - 1) == "1";
        row.time = line.substr(b + 1, c - b - 1);
        // The popup is everything after the third tab, e.g. "3\t1\t08:00\thi" gives row 3,
        // started, "08:00" and "hi".
        row.popup = line.substr(c + 1);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<BusError> BusErrorOf(const CommandOutcome& outcome)
{
    // Exit code 0 is the only success; its stderr text is ignored.
    if (outcome.exitCode == 0)
        return std::nullopt;
    std::string message = outcome.err;
    // Trailing line breaks are stripped so the message stays one line, e.g. "bad\r\n" becomes
    // "bad".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    // Exit code 2 maps to the usage error; every other nonzero code maps to the general failure.
    return BusError{outcome.exitCode == 2 ? kBusErrorUsage : kBusErrorFailed, message};
}

std::optional<BusError> CheckImportSize(std::size_t bytes)
{
    // A size exactly at the limit is accepted.
    if (bytes <= kMaxImportBytes)
        return std::nullopt;
    return BusError{kBusErrorFailed, "标准输入太大（最多 " + std::to_string(kMaxImportBytes) + " 字节）"};
}

std::optional<BusError> CheckArgumentSize(std::size_t bytes)
{
    if (bytes <= kMaxBusArgumentBytes)
        return std::nullopt;
    return BusError{kBusErrorFailed, "参数太长（最多 " + std::to_string(kMaxBusArgumentBytes) + " 字节）"};
}

std::optional<BusError> CheckRowArguments(std::string_view method, std::span<const std::uint32_t> rows)
{
    // An empty row list is refused here, before any arguments are built.
    if (rows.empty())
        return BusError{kBusErrorFailed, std::string(method) + " 需要至少一个行号"};
    // The command word, then each row.
    std::size_t bytes = ArgumentBytes(std::string_view("--remove").size());
    // The count starts from "--remove", the longest of the three command words, so one bound
    // covers all of them.
    for (std::uint32_t row : rows) {
        std::size_t digits = 1;
        // This counts decimal digits, e.g. row 1234 has 4 digits and costs 8 bytes.
        for (std::uint32_t r = row; r >= 10; r /= 10)
            ++digits;
        bytes += ArgumentBytes(digits);
        // Returns at the first overflow without walking the rest; the total is already over the
        // limit, so CheckArgumentSize yields its refusal.
        if (bytes > kMaxBusArgumentBytes)
            return CheckArgumentSize(bytes);
    }
    return std::nullopt;
}

}  // namespace vornix
